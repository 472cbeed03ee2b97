#pragma once

#include <QList>
#include <QStringList>

#include <functional>

class TSQLConnection;

// Which codes the database holds to be one code, as it compares them with ACC_MAST.ACC_NO: in
// the column's character set and collation, trailing blanks not counted. The codes go to the
// database as bound values, some hundred at a time; the cost grows with the codes, not with
// their square.
//
// The database puts codes into classes a couple of hundred at a time (a window function
// partitioned by the code), so a long list is first cut into buckets that equal codes cannot
// straddle: each code's bucket is the number of a hundred chosen codes (splitters) below it or
// equal to it, as the database orders them, which equal codes share.
class TCodeComparison
{
public:
    // Told the codes settled so far and the codes in all.
    using Progress = std::function<void(qint64 settled, qint64 total)>;

    explicit TCodeComparison(TSQLConnection &connection)
        : m_connection(connection)
    { }

    // For each code, the index of the first code the database holds equal to it (its own index
    // when there is none before it). Raises TFailure with the database's words when it cannot
    // compare them, a code longer than the column among them.
    QList<qsizetype> firstEqual(const QStringList &codes, const Progress &progress = {});

private:
    // Each step tells the progress of the codes it settles when `counted`.
    void settle(const QList<qsizetype> &members, bool counted = true);
    // The database's classes of at most a statement's worth of codes.
    void group(const QList<qsizetype> &members, bool counted);
    // For codes the splitters cannot part.
    void collapse(const QList<qsizetype> &members, bool counted);
    // For each member, how many of the splitters lie below it or are equal to it.
    QList<qsizetype> ranks(const QList<qsizetype> &members, const QList<qsizetype> &splitters);
    // Every member against every other, the last way out.
    void compareEach(const QList<qsizetype> &members, bool counted);
    void join(qsizetype a, qsizetype b);
    qsizetype root(qsizetype i);
    void settled(qsizetype count);

    TSQLConnection &m_connection;
    const QStringList *m_codes = nullptr;
    QList<qsizetype> m_first;
    Progress m_progress;
    qint64 m_settled = 0;
};
