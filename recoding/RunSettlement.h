#pragma once

#include "Journal.h"

#include <QList>

class TSQLConnection;
struct TJournalRun;

// Settles the outcome of a run the journal cannot tell (its commit's answer never came, or the
// program ended before the outcome was written) from what the database shows to be final: kept
// when any of its lines holds what the run left there (TRunProof); kept nothing when the run's
// transaction has ended and every line still carries the version the run found; and while the
// transaction has not ended (its commit may still be under way on the server), not yet.
// Anything else leaves it unknown. The record and its lines file must prove each other first.
class TRunSettlement
{
public:
    enum class Finding { Kept, KeptNothing, CommitUnderWay, CannotTell };

    TRunSettlement(TSQLConnection &connection, const TJournal &journal)
        : m_connection(connection)
        , m_journal(journal)
    { }

    // What the database shows of the run's share `part` (the connection names its database), in
    // a transaction of its own on the connection, which must have none running. Raises TFailure
    // when the database cannot be read.
    Finding settle(const TJournalRun &run, qsizetype part = 0);
    // Settles each run of the list the journal cannot tell, records what the database shows in
    // the journal and puts it into the list, an undo it shows kept included, and a commit that
    // may still be under way. Raises TFailure when the database or the journal cannot be
    // reached. `waiting` is called once when another program of the user holds the journal.
    void settleUnknown(QList<TJournalRun> &runs, const std::function<void()> &waiting = {});

private:
    Finding settleInTransaction(const TJournalRun &run, qsizetype part);

    TSQLConnection &m_connection;
    const TJournal &m_journal;
};
