#pragma once

#include "AccountRecoding.h"
#include "RecordedGroupTransaction.h"

#include <QList>
#include <QString>

#include <functional>

class TJournalSession;

// One re-coding over several databases, kept in all of them or in none: in each, the lines read
// and the two statements run exactly as a run of one database does them (TAccountRecoding), all
// in one transaction over the databases (TRecordedGroupTransaction).
//
//     TGroupRecoding group({{north, northPairs}, {south, southPairs}});
//     group.run(*journal.open(), "command line", hooks);
class TGroupRecoding
{
public:
    // A database of the group with its pairs: each new name is the one its own chart lists.
    struct Database
    {
        TDataComponents data;
        QList<TRecodingPair> pairs;
    };

    struct Hooks
    {
        // Before a pair's lines are read in database `index`; leaves its ClientDataSet1 on the
        // rows whose walk makes the pair's passes, as TAccountRecoding::Hooks::beforePair does.
        std::function<void(qsizetype index, const TRecodingPair &)> beforePair;
        std::function<void()> beforePass;
        // At each point between the phases.
        std::function<void(TRecordedGroupTransaction::Step)> atStep;
    };

    struct Result
    {
        // Empty for a dry run.
        QString run;
        // By database, the lines changed under each pair, in the pairs' order.
        QList<QList<qint64>> lineCounts;
    };

    explicit TGroupRecoding(const QList<Database> &databases)
        : m_databases(databases)
    { }

    // A failure rolls every database back, is recorded, and travels on.
    Result run(TJournalSession &session, const QString &from, const Hooks &hooks);
    // Does all of the run in every database and rolls it back: nothing changes and nothing is
    // recorded.
    Result dryRun(const Hooks &hooks);

private:
    QList<TSQLConnection *> connections() const;
    TAccountRecoding::Hooks hooksOf(qsizetype index, const Hooks &hooks) const;

    QList<Database> m_databases;
};
