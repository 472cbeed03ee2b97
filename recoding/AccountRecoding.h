#pragma once

#include "data/DataComponents.h"

#include <QList>
#include <QString>

#include <functional>

class TJournalSession;
class TRunLinesWriter;
struct TJournalPair;
struct TRunPart;

// One account to re-code: the ledger lines under the old code take the new code and name.
struct TRecodingPair
{
    QString oldCode;
    QString newCode;
    QString newName;
};

// The re-coding run over the five data components, shared by the window and the command line:
// the code lookup into ClientDataSet1, and the passes of the two statements through SQLQuery1,
// one pass per row of the new code's lookup, in one transaction recorded in the journal.
//
//     TAccountRecoding recoding(data);
//     recoding.openCodeLookup(newCode);
//     if (data.ClientDataSet1->recordCount() > 0)
//         recoding.run({{oldCode, newCode, newName}}, *journal.open(), "window", {});
//
// Inside the transaction each pair's lines under the old code are read first, each with its key,
// the version the run finds and the code and name it carries, into the run's lines file; the
// transaction is a snapshot, so the statements change exactly those lines (TRecordedTransaction).
class TAccountRecoding
{
public:
    struct Hooks
    {
        // Before a pair's lines are read; leaves ClientDataSet1 on the rows whose walk makes the
        // pair's passes. Without it, the walk goes on from where ClientDataSet1 stands.
        std::function<void(const TRecodingPair &)> beforePair;
        // Before each pass, the first one after the pair's lines are read.
        std::function<void()> beforePass;
        // With the run's record on the disk, just before the commit.
        std::function<void()> beforeCommit;
    };

    struct Result
    {
        // Empty for a dry run.
        QString run;
        // The lines changed under each pair, in the pairs' order.
        QList<qint64> lineCounts;
    };

    // The operator's warnings when the run refuses a code.
    static const QString OldCodeMissing;
    static const QString NewCodeBlank;
    static const QString NewCodeMissing;

    explicit TAccountRecoding(const TDataComponents &data)
        : m_data(data)
    { }

    // Blank means nothing but spaces and control characters; a full-width space is not blank.
    static bool isBlank(const QString &code);

    // Closes ClientDataSet1, gives it the code lookup query with the code bound, and opens it.
    void openCodeLookup(const QString &code);

    // Re-codes the pairs in one transaction on SQLConnection1, recorded through the session as
    // run from `from`. A failure rolls everything back, is recorded, and travels on.
    Result run(const QList<TRecodingPair> &pairs, TJournalSession &session, const QString &from,
               const Hooks &hooks);
    // Does all of the run, the database's own checks included, and rolls it back: nothing
    // changes and nothing is recorded.
    Result dryRun(const QList<TRecodingPair> &pairs, const Hooks &hooks);

    // The work of a run, in the transaction running on SQLConnection1: each pair's lines read
    // into `lines` (none for a dry run), then its passes; `share` takes the pairs with their
    // counts. A run over several databases does this in each (TGroupRecoding).
    void recode(const QList<TRecodingPair> &pairs, const Hooks &hooks, TRunPart &share,
                TRunLinesWriter *lines);

private:
    void recodePair(const TRecodingPair &pair, const Hooks &hooks, TJournalPair &recorded,
                    TRunLinesWriter *lines);
    void executeStatement(const QString &statement, const QString &value, const QString &oldCode);

    TDataComponents m_data;
};
