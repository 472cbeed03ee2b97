/*
 * Runs one re-coding per database inside a shared group transaction, which calls back with a
 * database's index. That index ties together the connection list, the pairs, the journal parts and
 * the caller's hooks. A real run reads its counts from the journal record, a dry run from
 * throwaway parts.
 */
#include "GroupRecoding.h"

#include "Journal.h"

TGroupRecoding::Result TGroupRecoding::run(TJournalSession &session, const QString &from,
                                           const Hooks &hooks)
{
    TJournalRecord record;
    record.from = from;
    TRecordedGroupTransaction(connections())
        .run(
            session, record,
            [&](qsizetype index) {
                const Database &database = m_databases[index];
                // The number of databases shapes the lines file's name: of two, index 0 writes to
                // "-1" and index 1 to "-2".
                TAccountRecoding(database.data)
                    .recode(database.pairs, hooksOf(index, hooks), record.parts[index],
                            &session.lines(index, m_databases.size()));
            },
            hooks.atStep);
    Result result {session.run(), {}};
    for (const TRunPart &part : std::as_const(record.parts)) {
        QList<qint64> &counts = result.lineCounts.emplaceBack();
        for (const TJournalPair &pair : part.pairs)
            counts.append(pair.lineCount);
    }
    return result;
}

TGroupRecoding::Result TGroupRecoding::dryRun(const Hooks &hooks)
{
    Result result;
    TRecordedGroupTransaction(connections()).dryRun([&](qsizetype index) {
        const Database &database = m_databases[index];
        TRunPart counted;
        TAccountRecoding(database.data)
            .recode(database.pairs, hooksOf(index, hooks), counted, nullptr);
        // Appended as each callback ends, so the counts line up with m_databases only if the
        // callbacks come in index order.
        QList<qint64> &counts = result.lineCounts.emplaceBack();
        for (const TJournalPair &pair : std::as_const(counted.pairs))
            counts.append(pair.lineCount);
    });
    return result;
}

// In the order of m_databases, since the callbacks use their index to look up the database there.
QList<TSQLConnection *> TGroupRecoding::connections() const
{
    QList<TSQLConnection *> connections;
    for (const Database &database : m_databases)
        connections.append(database.data.SQLConnection1);
    return connections;
}

TAccountRecoding::Hooks TGroupRecoding::hooksOf(qsizetype index, const Hooks &hooks) const
{
    TAccountRecoding::Hooks each;
    // Wrapped only when set, as calling an empty std::function throws. The wrapper refers to the
    // caller's hooks, which must outlive it.
    if (hooks.beforePair)
        each.beforePair
            = [&hooks, index](const TRecodingPair &pair) { hooks.beforePair(index, pair); };
    each.beforePass = hooks.beforePass;
    return each;
}
