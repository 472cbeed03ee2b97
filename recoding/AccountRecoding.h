#pragma once

#include "data/DataComponents.h"

#include <QList>
#include <QString>

#include <functional>

class TJournal;
struct TJournalPair;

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
//         recoding.run({{oldCode, newCode, newName}}, journal, "window", {});
//
// Inside the transaction each pair's lines under the old code are read first, key and every
// column, through a query of the run's own (ClientDataSet1 keeps the lookup it walks); the
// record is written from them. Every statement must change exactly those lines: a line that
// another user moved under the old code or away from it meanwhile would otherwise be changed
// without a record, or recorded unchanged, so the run then fails and changes nothing.
class TAccountRecoding
{
public:
    struct Hooks
    {
        // Before a pair's lines are read; leaves ClientDataSet1 on the rows whose walk makes the
        // pair's passes. Without it, the walk goes on from where ClientDataSet1 stands.
        std::function<void(const TRecodingPair &)> beforePair;
        // Before each pass.
        std::function<void()> beforePass;
    };

    struct Result
    {
        // Empty for a dry run.
        QString run;
        // The lines changed under each pair, in the pairs' order.
        QList<qint64> lineCounts;
    };

    // The operator's warnings when the run refuses its new code.
    static const QString NewCodeBlank;
    static const QString NewCodeMissing;

    explicit TAccountRecoding(const TDataComponents &data)
        : m_data(data)
    { }

    // Blank means nothing but spaces and control characters; a full-width space is not blank.
    static bool isBlank(const QString &code);

    // Closes ClientDataSet1, gives it the code lookup query with the code bound, and opens it.
    void openCodeLookup(const QString &code);

    // Re-codes the pairs in one transaction on SQLConnection1, recorded in the journal as run
    // from `from`. A failure rolls everything back and travels on. A dry run does all of it but
    // the record, then rolls back.
    Result run(const QList<TRecodingPair> &pairs, TJournal &journal, const QString &from,
               const Hooks &hooks, bool dryRun = false);

private:
    void recodePair(const TRecodingPair &pair, const Hooks &hooks, TJournalPair &recorded);
    qint64 executeStatement(const QString &statement, const QString &value, const QString &oldCode);

    TDataComponents m_data;
};
