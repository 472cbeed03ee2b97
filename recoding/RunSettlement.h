#pragma once

#include "Journal.h"

#include <QList>

#include <optional>

class TSQLConnection;
struct TJournalRun;

// Settles the outcome of a run the journal cannot tell (its commit's answer never came, or the
// program ended before the outcome was written) from what the database holds: kept when any of
// its lines carries a version its transaction wrote; failed, having kept nothing, when every
// line still carries the version the run found. Anything else leaves it unknown.
class TRunSettlement
{
public:
    TRunSettlement(TSQLConnection &connection, const TJournal &journal)
        : m_connection(connection)
        , m_journal(journal)
    { }

    // None when the database cannot tell, or is not the run's database. Raises TFailure when the
    // database cannot be read.
    std::optional<TRunOutcome> settle(const TJournalRun &run);
    // Settles each run of the list the journal cannot tell, records what the database shows in
    // the journal and puts it into the list, an undo it shows kept included. Raises TFailure
    // when the database or the journal cannot be reached.
    void settleUnknown(QList<TJournalRun> &runs);

private:
    TSQLConnection &m_connection;
    const TJournal &m_journal;
};
