#pragma once

#include "Journal.h"

#include <QList>

#include <functional>

class TSQLConnection;

// One change over several databases, each on a connection of its own, in one transaction kept in
// all of them or in none: Firebird's own two-phase commit (TDistributedTransaction), with the
// journal as the record of its decision.
//
// Each database is changed as a run of one database changes its own (TRecordedTransaction): a
// snapshot, with its witness read first. Then the lines and the record are on the disk; phase one
// prepares every database; the decision to commit goes into the journal and onto the disk; phase
// two commits each database. Whatever fails before the decision is on the disk rolls every
// database back, so a record without a decision after it never was kept anywhere; once it is
// there, the run is kept, also in a database that phase two could not reach: the transaction
// waits there in limbo until the next look at the journal settles it (TGroupSettlement).
class TRecordedGroupTransaction
{
public:
    // The points between the phases, for a test to stop the program at.
    enum class Step { BeforePrepare, AfterPrepare, AfterDecision };

    // The connections in the order of the record's shares.
    explicit TRecordedGroupTransaction(const QList<TSQLConnection *> &connections)
        : m_connections(connections)
    { }

    // Runs `work` for each share in turn, after the share's connection, database and witness are
    // filled in; the work fills in its pairs and writes the session's lines of the share. A
    // failure in a database travels on as runproblem::PartFailed naming its connection; the
    // outcome is recorded as TRecordedTransaction records it. `atStep` is called at each step.
    void run(TJournalSession &session, TJournalRecord &record,
             const std::function<void(qsizetype)> &work,
             const std::function<void(Step)> &atStep = {});
    // Does all of `work` in one transaction over the databases and rolls it back; nothing is
    // recorded.
    void dryRun(const std::function<void(qsizetype)> &work);

private:
    QList<TSQLConnection *> m_connections;
};
