/*
 * Sends SQL straight to the driver's command and cursor objects, over a connection that can close
 * under it. The object registers with the connection, which calls connectionClosing() so that
 * command and cursor are let go in time. run() then makes a new command when it is next called.
 */
#include "RawCommand.h"

using namespace sqldriver;

TRawCommand::TRawCommand(TSQLConnection &connection)
    : m_connection(&connection)
{
    connection.addDependent(this);
}

TRawCommand::~TRawCommand()
{
    releaseClientObjects();
    // The pointer is null if the connection was destroyed first.
    if (m_connection)
        m_connection->removeDependent(this);
}

void TRawCommand::connectionClosing()
{
    ++m_closingCalls;
    // Noted before the release below.
    m_connectionPresentWhenClosing = m_connection && m_connection->sqlConnection();
    releaseClientObjects();
}

void TRawCommand::releaseClientObjects()
{
    // The cursor came from the command, so it goes first.
    m_cursor.reset();
    m_command.reset();
}

void TRawCommand::check(TResult result, ISQLObject *failing)
{
    if (result != Success)
        m_connection->reportClientFailure(result, failing, m_lastFailureText);
}

QList<QStringList> TRawCommand::run(const QString &sql, const QStringList &parameters)
{
    // A cursor left by a run that failed midway must be gone before the command is prepared again.
    m_cursor.reset();
    m_connection->open();
    if (!m_command) {
        check(m_connection->sqlConnection()->getSQLCommand(m_command.receive()),
              m_connection->sqlConnection());
        m_command->setOption(CommandOption::RowsetSize, m_connection->rowsetSize());
    }
    check(m_command->prepare(sql.toUtf8().constData(), std::uint16_t(parameters.size())),
          m_command.get());
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        const QByteArray value = parameters[i].toUtf8();
        // Parameters count from 1 in the driver, from 0 in the list.
        check(m_command->setParameter(std::uint16_t(i + 1), value.constData(),
                                      std::int32_t(value.size())),
              m_command.get());
    }
    check(m_command->execute(m_cursor.receive()), m_command.get());
    QList<QStringList> rows;
    if (!m_cursor)
        return rows;
    std::uint16_t columns = 0;
    check(m_cursor->getColumnCount(&columns), m_cursor.get());
    // The end of the rows is a result code too, so it is tested before check() could report it as
    // a failure.
    for (TResult result = m_cursor->next(); result != NoMoreData; result = m_cursor->next()) {
        check(result, m_cursor.get());
        QStringList row;
        for (std::uint16_t column = 1; column <= columns; ++column) {
            const char *value = nullptr;
            std::int32_t length = 0;
            bool isNull = false;
            check(m_cursor->getString(column, &value, &length, &isNull), m_cursor.get());
            row.append(QString::fromUtf8(value, length));
        }
        rows.append(row);
    }
    m_cursor.reset();
    return rows;
}
