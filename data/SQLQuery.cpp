/*
 * Ties editable statement lines to a prepared client statement and a row count that is fetched
 * late. Each edit of the lines calls back into textChanged(), which rebuilds the text and its
 * parameters; execSql() then opens, prepares if needed, binds and executes. An executed statement
 * whose count is still unread moves to m_counted when the text changes, so rowsAffected() can
 * still ask it.
 */
#include "SQLQuery.h"

#include "core/Failure.h"

void TSqlLines::clear()
{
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
    m_counted.release();
    if (m_connection)
        m_connection->removeDependent(this);
}

void TSQLQuery::setSQLConnection(TSQLConnection *connection)
{
    if (connection == m_connection)
        return;
    m_statement.release();
    m_counted.release();
    if (m_connection)
        m_connection->removeDependent(this);
    m_connection = connection;
    if (m_connection)
        m_connection->addDependent(this);
}

void TSQLQuery::textChanged()
{
    // clear() and each add() land here in turn. The first change after an execution moves the
    // statement away; the following ones find nothing prepared and so leave m_counted alone.
    if (!m_rowsAffected && m_statement.isPrepared())
        m_counted = std::move(m_statement);
    m_statement.release();
    m_sql = TSqlText(m_lines.text());
    m_params = m_sql.params();
}

TRowsChanged::operator qint64() const
{
    return m_query.rowsAffected();
}

TRowsChanged TSQLQuery::execSql()
{
    if (!m_connection)
        throw TDatabaseFailure(TFailure::fromComponent(
            objectName(), QStringLiteral("Missing SQLConnection property")));
    TSQLConnection &connection = *m_connection;
    connection.open();
    if (!m_statement.isPrepared())
        m_statement.prepare(connection, m_sql);
    m_statement.bind(connection, m_sql, m_params);
    // Dropped only once binding has worked: a parameter without a value leaves the previous count
    // readable.
    m_counted.release();
    m_rowsAffected.reset();
    try {
        // A statement that gives values back (RETURNING) hands over a cursor; nothing reads it.
        m_statement.execute(connection).reset();
    } catch (...) {
        m_rowsAffected = 0;
        throw;
    }
    return TRowsChanged(*this);
}

qint64 TSQLQuery::rowsAffected()
{
    if (!m_rowsAffected) {
        // m_counted comes first because m_statement may by then be prepared for a newer text that
        // has not run.
        TSQLStatement &executed = m_counted.isPrepared() ? m_counted : m_statement;
        if (!m_connection || !executed.isPrepared())
            throw TDatabaseFailure(QStringLiteral("Rows changed not known: the connection closed"));
        m_rowsAffected = executed.rowsAffected(*m_connection);
        m_counted.release();
    }
    return *m_rowsAffected;
}

void TSQLQuery::connectionClosing()
{
    m_statement.release();
    m_counted.release();
}
