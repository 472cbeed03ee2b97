#pragma once

#include "data/DataComponents.h"

#include <QString>

#include <functional>

class TJournal;

// Puts back the ledger lines a recorded run changed, each to the code and name it carried
// before, in one transaction on SQLConnection1, and records itself as a run.
//
// Each line is found by its key and changed only while it carries exactly what the run wrote
// (its code and name) and the other columns the run found; lines that came under the new code
// in any other way are never looked at. When any line fails that test, nothing is changed and
// the failure names every such line. A run that failed, one undone already and an undo itself
// are refused from the journal alone, as is a run made on another database than the one the
// connection names now.
class TRunUndo
{
public:
    struct Result
    {
        QString run;
        qint64 lineCount = 0;
    };

    explicit TRunUndo(const TDataComponents &data)
        : m_data(data)
    { }

    // `progress` is told the lines done and the lines in all as it goes. Raises TFailure with
    // the reason when the undo is refused or fails.
    Result undo(const QString &typedRunId, TJournal &journal,
                const std::function<void(qint64, qint64)> &progress);

private:
    TDataComponents m_data;
};
