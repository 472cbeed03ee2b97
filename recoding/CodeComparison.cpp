/*
 * Groups codes that the database compares as equal. The codes are joined with each other chunk by
 * chunk, and each equal pair found merges two groups in a table of parent indexes, where the
 * lowest index of a group is its root.
 */
#include "CodeComparison.h"

#include "data/SQLDataSet.h"

#include <numeric>

namespace {

// Codes a side of one query: each is a derived table of its own to the database, which allows a
// statement some 250 of them.
constexpr qsizetype codesPerChunk = 50;

// "select 0 as I, cast(:A0 as type of column ACC_MAST.ACC_NO) as C from RDB$DATABASE union all
// ...", one row a code.
QString codesTable(QChar side, qsizetype count)
{
    // The cast gives each untyped parameter the column's type, so the join compares as the column
    // would.
    QStringList rows;
    for (qsizetype i = 0; i < count; ++i)
        rows.append(QStringLiteral("select %1 as I, cast(:%2%1 as type of column ACC_MAST.ACC_NO)"
                                   " as C from RDB$DATABASE")
                        .arg(QString::number(i), QString(side)));
    return rows.join(QStringLiteral(" union all "));
}

// Follows parents to the group's root and shortens the path on the way: with 3→2→1→0, entry 3 is
// set to 1, then the walk goes on from there to 0.
qsizetype root(QList<qsizetype> &first, qsizetype i)
{
    while (first[i] != i)
        i = first[i] = first[first[i]];
    return i;
}

} // namespace

QList<qsizetype> TCodeComparison::firstEqual(const QStringList &codes)
{
    QList<qsizetype> first(codes.size());
    std::iota(first.begin(), first.end(), 0);
    TSQLDataSet equal;
    equal.setSQLConnection(&m_connection);
    for (qsizetype a = 0; a < codes.size(); a += codesPerChunk) {
        // Starting at a leaves out mirrored chunk pairs: 120 codes make chunks at 0, 50 and 100
        // and six queries, not nine.
        for (qsizetype b = a; b < codes.size(); b += codesPerChunk) {
            const qsizetype aCount = std::min(codesPerChunk, codes.size() - a);
            const qsizetype bCount = std::min(codesPerChunk, codes.size() - b);
            equal.setCommandText(
                QStringLiteral("select A.I, B.I from (%1) A join (%2) B on A.C = B.C%3")
                    .arg(codesTable(u'A', aCount), codesTable(u'B', bCount),
                         a == b ? QStringLiteral(" and A.I < B.I") : QString()));
            for (qsizetype i = 0; i < aCount; ++i)
                equal.params().setValue(QStringLiteral("A%1").arg(i), codes[a + i]);
            for (qsizetype i = 0; i < bCount; ++i)
                equal.params().setValue(QStringLiteral("B%1").arg(i), codes[b + i]);
            equal.open();
            for (; !equal.eof(); equal.next()) {
                const qsizetype x
                    = root(first, a + QByteArrayView(equal.fieldValue(0).utf8).toLongLong());
                const qsizetype y
                    = root(first, b + QByteArrayView(equal.fieldValue(1).utf8).toLongLong());
                // The smaller root wins, which keeps each root the first code of its group.
                first[std::max(x, y)] = std::min(x, y);
            }
            equal.close();
        }
    }
    for (qsizetype i = 0; i < first.size(); ++i)
        first[i] = root(first, i);
    return first;
}
