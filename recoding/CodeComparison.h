#pragma once

#include <QList>
#include <QStringList>

class TSQLConnection;

// Which codes the database holds to be one code, as it compares them with ACC_MAST.ACC_NO: in
// the column's character set and collation, trailing blanks not counted. The codes go to the
// database as bound values, a few dozen at a time.
class TCodeComparison
{
public:
    explicit TCodeComparison(TSQLConnection &connection)
        : m_connection(connection)
    { }

    // For each code, the index of the first code the database holds equal to it (its own index
    // when there is none before it). Raises TFailure with the database's words when it cannot
    // compare them, a code longer than the column among them.
    QList<qsizetype> firstEqual(const QStringList &codes);

private:
    TSQLConnection &m_connection;
};
