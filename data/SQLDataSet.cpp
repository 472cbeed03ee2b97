/*
 * Runs a query and steps through its rows, keeping the prepared statement and column names across
 * close() for the next open(). The cursor doubles as the open flag: isActive() is true exactly
 * while one is held. Cursors are released before their statement, and the statement before the
 * dataset leaves its connection. A client failure during a fetch may close the connection, which
 * calls back into connectionClosing().
 */
#include "SQLDataSet.h"

#include "core/Failure.h"

using namespace sqldriver;

TSQLDataSet::TSQLDataSet(QObject *parent)
    : QObject(parent)
{ }

TSQLDataSet::~TSQLDataSet()
{
    m_cursor.reset();
    m_statement.release();
    if (m_connection)
        m_connection->removeDependent(this);
}

// The old connection is left only after the cursor and statement obtained from it are gone.
void TSQLDataSet::setSQLConnection(TSQLConnection *connection)
{
    if (connection == m_connection)
        return;
    close();
    releaseStatement();
    if (m_connection)
        m_connection->removeDependent(this);
    m_connection = connection;
    if (m_connection)
        m_connection->addDependent(this);
}

// New text discards the parameter values set so far, so they must be assigned after this call.
void TSQLDataSet::setCommandText(const QString &text)
{
    if (text == m_sql.text())
        return;
    close();
    releaseStatement();
    m_sql = TSqlText(text);
    m_params = m_sql.params();
}

TSQLConnection &TSQLDataSet::requireConnection()
{
    if (!m_connection)
        throw TDatabaseFailure(TFailure::fromComponent(
            objectName(), QStringLiteral("Missing SQLConnection property")));
    return *m_connection;
}

void TSQLDataSet::open()
{
    if (isActive())
        return;
    TSQLConnection &connection = requireConnection();
    // Comes before the isPrepared() test: a closed connection has released the statement, which is
    // then prepared again.
    connection.open();
    if (!m_statement.isPrepared())
        m_statement.prepare(connection, m_sql);
    m_statement.bind(connection, m_sql, m_params);
    TClientCursor cursor = m_statement.execute(connection);
    if (!cursor)
        throw TDatabaseFailure(TFailure::fromComponent(
            objectName(), QStringLiteral("Cursor not returned from Query")));

    // Stored before the names and first row are read, because both helpers work on the member.
    m_cursor = std::move(cursor);
    m_eof = false;
    try {
        if (m_fieldNames.isEmpty())
            readFieldNames(connection);
        fetch();
    } catch (...) {
        close();
        throw;
    }
}

void TSQLDataSet::readFieldNames(TSQLConnection &connection)
{
    std::uint16_t count = 0;
    m_statement.check(connection, m_cursor->getColumnCount(&count), m_cursor.get());
    QStringList names;
    // The client counts columns from 1, whereas fieldValue() counts from 0.
    for (std::uint16_t column = 1; column <= count; ++column) {
        const char *name = nullptr;
        m_statement.check(connection, m_cursor->getColumnName(column, &name), m_cursor.get());
        names.append(QString::fromUtf8(name));
    }
    // Assigned only when complete, so a failure midway leaves the list empty and the next open()
    // reads it again.
    m_fieldNames = names;
}

void TSQLDataSet::close()
{
    if (!isActive())
        return;
    // Reset before dependentClosed(), which asks this object whether it is still active.
    m_cursor.reset();
    m_eof = true;
    if (m_connection)
        m_connection->dependentClosed();
}

void TSQLDataSet::next()
{
    if (!isActive())
        failClosed();
    if (!m_eof)
        fetch();
}

void TSQLDataSet::fetch()
{
    const TResult result = m_cursor->next();
    // Running out of rows is not a failure; the cursor stays held until close().
    if (result == NoMoreData)
        m_eof = true;
    else
        m_statement.check(*m_connection, result, m_cursor.get());
}

TSQLDataSet::Value TSQLDataSet::fieldValue(int index)
{
    if (!isActive())
        failClosed();
    if (index < 0 || index >= m_fieldNames.size())
        throw TDatabaseFailure(QStringLiteral("List index out of bounds (%1)").arg(index));
    const char *text = nullptr;
    std::int32_t length = 0;
    bool isNull = false;
    m_statement.check(
        *m_connection,
        m_cursor->getString(static_cast<std::uint16_t>(index + 1), &text, &length, &isNull),
        m_cursor.get());
    // The view refers to the client's own buffer without copying it.
    return {QByteArrayView(text, length), isNull};
}

void TSQLDataSet::failClosed() const
{
    throw TDatabaseFailure(TFailure::fromComponent(
        objectName(), QStringLiteral("Cannot perform this operation on a closed dataset")));
}

// Does not go through close(), whose dependentClosed() call could start closing the connection a
// second time.
void TSQLDataSet::connectionClosing()
{
    m_cursor.reset();
    m_eof = true;
    releaseStatement();
}

// The names are cleared too, since open() reads them only when the list is empty.
void TSQLDataSet::releaseStatement()
{
    m_statement.release();
    m_fieldNames.clear();
}
