#pragma once

#include "data/DataComponents.h"

#include <QString>

#include <functional>

class TJournal;

// Puts back the ledger lines a recorded run changed, each to the code and name it carried
// before, in one recorded transaction on SQLConnection1.
//
// A line is the run's when the version of it the database holds was written by the run's own
// transaction, or by a kept undo that put back the code and name the run wrote (so that undoing
// a later run and then this one works); no other column is compared, and a line restored from a
// backup, or a key given to a new line, can never pass. When any line fails that test, nothing
// is changed and the failure names every such line by its key and what it holds now. A run that
// failed, one undone already and an undo itself are refused from the journal alone, as is a run
// on another database than the one the connection names now, or on a database made since (a
// restore from a backup). A run whose outcome the journal cannot tell is settled against the
// database first.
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

    explicit TRunUndo(const TDataComponents &data)
        : m_data(data)
    { }

    // Raises TFailure with the reason when the undo is refused or fails. `from` names the front
    // end in the undo's own record.
    Result undo(const QString &typedRunId, const TJournal &journal, const QString &from,
                const Hooks &hooks);

private:
    TDataComponents m_data;
};
