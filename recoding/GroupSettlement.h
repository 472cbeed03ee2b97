#pragma once

#include "JournalReader.h"

#include <optional>

class TConnections;

// Settles a run over several databases whose outcome the journal cannot tell, as the two-phase
// commit prescribes: where the journal holds the decision to commit, or any database shows the
// run kept (its transaction committed there, or a line carrying what the run wrote), every
// database still holding the run's transaction in limbo commits it; otherwise every one rolls it
// back. A database that cannot be reached is named and the run stays unsettled until it can be;
// the others are settled meanwhile. What was done in each database goes into the journal.
class TGroupSettlement
{
public:
    TGroupSettlement(TConnections &connections, const TJournal &journal)
        : m_connections(connections)
        , m_journal(journal)
    { }

    // With the journal held by `session`, so that no program of the user's is still at the run;
    // `run` is read from the journal again first, and takes what the settlement found. Gives the
    // first database that could not be settled, if any.
    std::optional<runproblem::PartUnsettled> settle(TJournalRun &run, TJournalSession &session);

private:
    TConnections &m_connections;
    const TJournal &m_journal;
};
