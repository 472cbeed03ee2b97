#include "CodeComparison.h"

#include "data/SQLDataSet.h"

#include <numeric>

namespace {

// Each code is a derived table of its own to the database, which allows a statement 256 of
// them: a class query takes this many codes, a bucket query this many against as many
// splitters. Slots left over are bound to null, which equals nothing, so that each query keeps
// one text and is prepared once.
constexpr qsizetype classSize = 200;
constexpr qsizetype rankSize = 100;

// One row a code: "select 0 as I, cast(:A0 as type of column ACC_MAST.ACC_NO) as C from
// RDB$DATABASE union all ...", with the columns given after C; unnumbered, I is null.
QString codesTable(QChar side, qsizetype count, bool numbered = true, const QString &columns = {})
{
    QStringList rows;
    for (qsizetype i = 0; i < count; ++i)
        rows.append(QStringLiteral("select %1 as I, cast(:%2%3 as type of column ACC_MAST.ACC_NO)"
                                   " as C%4 from RDB$DATABASE")
                        .arg(numbered ? QString::number(i) : QStringLiteral("null"), QString(side),
                             QString::number(i), columns));
    return rows.join(QStringLiteral(" union all "));
}

// Each code's class: the first of the codes the database holds equal to it.
const QString ClassQuery = QStringLiteral("select A.I, min(A.I) over (partition by A.C) from (%1) A"
                                          " where A.C is not null")
                               .arg(codesTable(u'A', classSize));
// Each code's bucket: how many splitters lie below it or are equal to it, from one sort of the
// codes and the splitters together (a count over an ordered window takes in the rows equal to
// the current one). The splitters are the rows whose I is null.
const QString RankQuery
    = QStringLiteral("select R.I, R.BELOW from (select A.I, count(A.S) over (order by A.C) as BELOW"
                     " from (%1 union all %2) A where A.C is not null) R where R.I is not null")
          .arg(codesTable(u'A', rankSize, true, QStringLiteral(", cast(null as integer) as S")),
               codesTable(u'B', rankSize, false, QStringLiteral(", 1 as S")));

// Binds the codes of the members from `from` on to the side's slots, null past them.
void bind(TSQLDataSet &query, QChar side, const QStringList &codes, const QList<qsizetype> &members,
          qsizetype from, qsizetype slotCount)
{
    for (qsizetype slot = 0; slot < slotCount; ++slot) {
        const QString name = side + QString::number(slot);
        if (from + slot < members.size())
            query.params().setValue(name, codes[members[from + slot]]);
        else
            query.params().setNull(name);
    }
}

qsizetype number(const TSQLDataSet::Value &value)
{
    return QByteArrayView(value.utf8).toLongLong();
}

} // namespace

QList<qsizetype> TCodeComparison::firstEqual(const QStringList &codes, const Progress &progress)
{
    m_codes = &codes;
    m_first.resize(codes.size());
    std::iota(m_first.begin(), m_first.end(), 0);
    m_progress = progress;
    m_settled = 0;
    QList<qsizetype> all(codes.size());
    std::iota(all.begin(), all.end(), 0);
    settle(all);
    for (qsizetype i = 0; i < m_first.size(); ++i)
        m_first[i] = root(i);
    return m_first;
}

void TCodeComparison::settle(const QList<qsizetype> &members, bool counted)
{
    if (members.size() <= classSize) {
        group(members, counted);
        return;
    }
    // Splitters spread over the members as they stand; a sorted list gives even buckets.
    QList<qsizetype> splitters;
    for (qsizetype i = 0; i < rankSize; ++i)
        splitters.append(members[i * members.size() / rankSize]);
    const QList<qsizetype> rank = ranks(members, splitters);
    QList<QList<qsizetype>> buckets(rankSize + 1);
    for (qsizetype i = 0; i < members.size(); ++i)
        buckets[rank[i]].append(members[i]);
    for (const QList<qsizetype> &bucket : std::as_const(buckets)) {
        if (bucket.size() == members.size())
            collapse(bucket, counted);
        else
            settle(bucket, counted);
    }
}

// Codes the splitters cannot part are one code, or nearly (many old codes mapped to one new
// one): classes a statement's worth at a time, then the first code of each class settled
// again, until they are few enough for one statement.
void TCodeComparison::collapse(const QList<qsizetype> &members, bool counted)
{
    QList<qsizetype> firsts;
    for (qsizetype from = 0; from < members.size(); from += classSize) {
        const QList<qsizetype> part = members.mid(from, classSize);
        group(part, counted);
        for (const qsizetype member : part) {
            if (root(member) == member)
                firsts.append(member);
        }
    }
    // The codes were counted with their parts.
    if (firsts.size() < members.size())
        settle(firsts, false);
    else
        compareEach(members, false);
}

void TCodeComparison::group(const QList<qsizetype> &members, bool counted)
{
    TSQLDataSet classes;
    classes.setSQLConnection(&m_connection);
    classes.setCommandText(ClassQuery);
    bind(classes, u'A', *m_codes, members, 0, classSize);
    classes.open();
    for (; !classes.eof(); classes.next())
        join(members[number(classes.fieldValue(0))], members[number(classes.fieldValue(1))]);
    classes.close();
    if (counted)
        settled(members.size());
}

QList<qsizetype> TCodeComparison::ranks(const QList<qsizetype> &members,
                                        const QList<qsizetype> &splitters)
{
    QList<qsizetype> rank(members.size(), 0);
    TSQLDataSet below;
    below.setSQLConnection(&m_connection);
    below.setCommandText(RankQuery);
    bind(below, u'B', *m_codes, splitters, 0, rankSize);
    for (qsizetype from = 0; from < members.size(); from += rankSize) {
        bind(below, u'A', *m_codes, members, from, rankSize);
        below.open();
        for (; !below.eof(); below.next())
            rank[from + number(below.fieldValue(0))] = number(below.fieldValue(1));
        below.close();
    }
    return rank;
}

void TCodeComparison::compareEach(const QList<qsizetype> &members, bool counted)
{
    // Half a class query's codes on either side.
    constexpr qsizetype side = classSize / 2;
    TSQLDataSet equal;
    equal.setSQLConnection(&m_connection);
    equal.setCommandText(QStringLiteral("select A.I, B.I from (%1) A join (%2) B on A.C = B.C")
                             .arg(codesTable(u'A', side), codesTable(u'B', side)));
    for (qsizetype a = 0; a < members.size(); a += side) {
        bind(equal, u'A', *m_codes, members, a, side);
        for (qsizetype b = a; b < members.size(); b += side) {
            bind(equal, u'B', *m_codes, members, b, side);
            equal.open();
            for (; !equal.eof(); equal.next())
                join(members[a + number(equal.fieldValue(0))],
                     members[b + number(equal.fieldValue(1))]);
            equal.close();
        }
    }
    if (counted)
        settled(members.size());
}

void TCodeComparison::join(qsizetype a, qsizetype b)
{
    const qsizetype x = root(a);
    const qsizetype y = root(b);
    m_first[std::max(x, y)] = std::min(x, y);
}

qsizetype TCodeComparison::root(qsizetype i)
{
    while (m_first[i] != i)
        i = m_first[i] = m_first[m_first[i]];
    return i;
}

void TCodeComparison::settled(qsizetype count)
{
    m_settled += count;
    if (m_progress)
        m_progress(m_settled, m_codes->size());
}
