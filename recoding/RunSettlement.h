#pragma once

#include "Journal.h"

#include <QList>

class TConnections;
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

    TRunSettlement(TConnections &connections, const TJournal &journal)
        : m_connections(connections)
        , m_journal(journal)
    { }

    // What the database of the run's share `part` shows of it, through the named connection the
    // share ran on, in a transaction of its own on the connection, which must have none running.
    // Raises TFailure when the database cannot be read.
    Finding settle(const TJournalRun &run, qsizetype part = 0);
    // Settles each run of the list the journal cannot tell, a run over several databases as
    // TGroupSettlement does, records what the databases show in the journal and puts it into
    // the list, an undo it shows kept included, and a commit that may still be under way.
    // Raises TFailure when a database of a run of one database, or the journal, cannot be
    // reached; gives each database of a group run that could not be settled. `waiting` is called
    // once when another program of the user holds the journal.
    QList<runproblem::PartUnsettled> settleUnknown(QList<TJournalRun> &runs,
                                                   const std::function<void()> &waiting = {});

    // Whether the list holds a run whose outcome the database may tell.
    static bool anyToSettle(const QList<TJournalRun> &runs);

private:
    Finding settleInTransaction(TSQLConnection &connection, const TJournalRun &run, qsizetype part);

    TConnections &m_connections;
    const TJournal &m_journal;
};
