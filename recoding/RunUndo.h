#pragma once

#include <QString>

#include <functional>

class TConnections;
class TJournal;
struct TJournalRun;

// Puts back the ledger lines a recorded run changed, each to the code and name it carried
// before, in one recorded transaction on SQLConnection1.
//
// A line is the run's where its key, the version of it the database holds and the code and name
// it carries all agree with the run (TRunProof): the version written by the run's own
// transaction, or by a kept undo that put back what the run wrote (so that undoing a later run
// and then this one works), and byte for byte what the run wrote there. No other column is
// compared; a line restored from a backup, or a key given to a new line, can never pass. When any
// line fails, nothing is changed and the refusal names every such line by its key and what it
// holds now. The record and its lines file must prove each other (the count and the digest the
// record keeps) before anything changes, so that no damage to the journal makes an undo partial.
// A run that failed, one undone already and an undo itself are refused from the journal alone, as
// is a run on another database than the one the connection names now, or on a database made
// since (a restore from a backup). A run whose outcome the journal cannot tell is settled against
// the database first; while its transaction has not ended, the undo is refused.
//
// Each database is reached through the named connection its share ran on. A run over several
// databases is put back over the same databases in one transaction, all or none
// (TRecordedGroupTransaction): a refusal in any of them refuses it everywhere.
class TRunUndo
{
public:
    struct Hooks
    {
        // Called once when another program of the user holds the journal, before waiting.
        std::function<void()> waiting;
        // Told the lines done and the lines in all as the undo goes.
        std::function<void(qint64, qint64)> progress;
    };

    struct Result
    {
        QString run;
        qint64 lineCount = 0;
    };

    explicit TRunUndo(TConnections &connections)
        : m_connections(connections)
    { }

    // Raises TRunFailure with the refusal as data when the undo is refused, TFailure when the
    // database fails it. `from` names the front end in the undo's own record.
    Result undo(const QString &typedRunId, const TJournal &journal, const QString &from,
                const Hooks &hooks);

private:
    Result undoOne(const TJournalRun &run, const TJournal &journal, const QString &from,
                   const Hooks &hooks);
    Result undoGroup(TJournalRun run, const TJournal &journal, const QString &from,
                     const Hooks &hooks);

    TConnections &m_connections;
};
