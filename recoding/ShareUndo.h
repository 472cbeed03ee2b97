#pragma once

#include "JournalReader.h"

#include <functional>

class TRunLinesWriter;
class TSQLConnection;

// Puts back one database's share of a recorded run, in the transaction running on that
// database's connection: each line to the code and name it carried before, where its key, its
// version and what it carries prove it the run's (TRunProof), or where it carries what a kept
// undo put back of the run's. What it puts back goes to the undo's own lines file. When any line
// fails, it raises runproblem::LinesInTheWay naming the lines, and the caller's transaction must
// be rolled back; so does a lines file that no longer agrees with its record.
//
//     TShareUndo(connection, journal, run, 0).undo(session.lines(), record.parts[0], progress);
class TShareUndo
{
public:
    // Told the lines done and the lines in all, counted over every share of the run.
    struct Progress
    {
        std::function<void(qint64, qint64)> report;
        qint64 done = 0;
        qint64 total = 0;
    };

    TShareUndo(TSQLConnection &connection, const TJournal &journal, const TJournalRun &run,
               qsizetype part);

    // The undo's own share of its database: a pair for each of the run's, new and old codes
    // swapped, counted as the lines come back.
    void undo(TRunLinesWriter &undoLines, TRunPart &undoShare, Progress &progress);

private:
    TSQLConnection &m_connection;
    const TJournal &m_journal;
    const TJournalRun &m_run;
    qsizetype m_part;
};
