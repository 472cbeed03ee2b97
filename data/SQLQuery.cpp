/*
 * Carries a statement from edited lines to execution. Edits through TSqlLines call back into
 * textChanged(), which drops the prepared statement and rebuilds the client text and the parameter
 * list, so values have to be set after the last edit. execSql() then opens the connection,
 * prepares if needed, binds and runs.
 */
#include "SQLQuery.h"

#include "core/Failure.h"

void TSqlLines::clear()
{
    // An already empty list reports no change, so the parameters and their values stay as they
    // are.
    if (m_lines.isEmpty())
        return;
    m_lines.clear();
    m_changed();
}

void TSqlLines::add(const QString &line)
{
    m_lines.append(line);
    m_changed();
}

QString TSqlLines::text() const
{
    QString text;
    for (const QString &line : m_lines)
        text += line + QLatin1String("\r\n");
    return text;
}

TSQLQuery::TSQLQuery(QObject *parent)
    : QObject(parent)
    , m_lines([this] { textChanged(); })
{ }

TSQLQuery::~TSQLQuery()
{
    m_statement.release();
    // The QPointer reads null once the connection is destroyed, so a query that outlives it skips
    // this call.
    if (m_connection)
        m_connection->removeDependent(this);
}

void TSQLQuery::setSQLConnection(TSQLConnection *connection)
{
    if (connection == m_connection)
        return;
    m_statement.release();
    if (m_connection)
        m_connection->removeDependent(this);
    m_connection = connection;
    if (m_connection)
        m_connection->addDependent(this);
}

void TSQLQuery::textChanged()
{
    m_statement.release();
    m_sql = TSqlText(m_lines.text());
    m_params = m_sql.params();
}

qint64 TSQLQuery::execSql()
{
    if (!m_connection)
        throw TDatabaseFailure(TFailure::fromComponent(
            objectName(), QStringLiteral("Missing SQLConnection property")));
    TSQLConnection &connection = *m_connection;
    connection.open();
    // Unchanged text is run again with new values on the same command; connectionClosing()
    // releases it, so a reopened connection gets a fresh one.
    if (!m_statement.isPrepared())
        m_statement.prepare(connection, m_sql);
    m_statement.bind(connection, m_sql, m_params);
    // A statement that gives values back (RETURNING) hands over a cursor; nothing reads it.
    m_statement.execute(connection).reset();
    m_rowsAffected = m_statement.rowsAffected(connection);
    return m_rowsAffected;
}
