/*
 * Takes one statement through the client: prepare() obtains a command, bind() fills its markers,
 * execute() runs it and rowsAffected() questions it afterwards, in that order. The last three need
 * the command that prepare() left in m_command. Each client result goes through check(), which has
 * the connection raise a failure.
 */
#include "SQLStatement.h"

#include "SQLConnection.h"
#include "core/Failure.h"

#include <algorithm>
#include <limits>

using namespace sqldriver;

// Returns only on Success, since reportClientFailure() never returns. Code after a check() can
// therefore count on the call having worked.
void TSQLStatement::check(TSQLConnection &connection, TResult result, ISQLObject *failing)
{
    if (result != Success)
        connection.reportClientFailure(result, failing, m_lastFailureText);
}

QByteArrayView TSQLStatement::utf8Of(const QString &text)
{
    // Below 0x80 one UTF-16 unit is exactly one UTF-8 byte, so "AB12" needs 4 bytes and
    // text.size() is the right length. A single "é" already needs 2, hence the full conversion.
    const bool ascii
        = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii) {
        m_utf8 = text.toUtf8();
        return m_utf8;
    }
    // Resizing within what the buffer holds allocates nothing, unless another array shares it.
    m_utf8.resize(text.size());
    char *out = m_utf8.data();
    for (const QChar c : text)
        *out++ = static_cast<char>(c.unicode());
    return m_utf8;
}

void TSQLStatement::prepare(TSQLConnection &connection, const TSqlText &sql)
{
    release();
    if (sql.text().isEmpty())
        throw TDatabaseFailure(QStringLiteral("Missing query, table name or procedure name"));
    // 65535 markers still pass; 65536 would become 0 in the 16-bit cast below.
    try {
        // The client counts parameters in 16 bits; preparation gives up without a word of its
        // own.
        if (sql.markerNames().size() > std::numeric_limits<std::uint16_t>::max())
            throw TDatabaseFailure(QStringLiteral("Unable to execute Query"));
        check(connection, connection.sqlConnection()->getSQLCommand(m_command.receive()),
              connection.sqlConnection());
        check(connection, m_command->setOption(CommandOption::RowsetSize, connection.rowsetSize()),
              m_command.get());
        check(connection,
              m_command->prepare(sql.clientText().constData(),
                                 static_cast<std::uint16_t>(sql.markerNames().size())),
              m_command.get());
    } catch (...) {
        // Leaves isPrepared() false, so that the owner prepares again instead of running a
        // half-prepared command.
        release();
        throw;
    }
}

void TSQLStatement::bind(TSQLConnection &connection, const TSqlText &sql, const TParams &params)
{
    const QStringList &names = sql.markerNames();
    // With markers A, B, A and parameters A, B, the first two match by index; the third lies past
    // the end of the list and is found by name.
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Where no name stands twice, the parameters are in the markers' order.
        const TParam *param = i < params.count() && params.at(i).name() == names[i]
            ? &params.at(i)
            : params.find(names[i]);
        if (!param || !param->hasValue())
            throw TDatabaseFailure(QStringLiteral("No value for parameter '%1'").arg(names[i]));
        const auto position = static_cast<std::uint16_t>(i + 1);
        if (param->isNull()) {
            check(connection, m_command->setParameter(position, nullptr, 0), m_command.get());
            continue;
        }
        // Null and empty stay apart: a null went out above as a null pointer, an empty text goes
        // out as length 0 with a non-null one.
        const QByteArrayView value
            = param->isBytes() ? QByteArrayView(param->bytes()) : utf8Of(param->text());
        // An empty view still points at a text ending in a zero byte, never at null.
        check(connection,
              m_command->setParameter(position, value.isNull() ? "" : value.data(),
                                      static_cast<std::int32_t>(value.size())),
              m_command.get());
    }
}

TClientCursor TSQLStatement::execute(TSQLConnection &connection)
{
    // Asked last, so a refusal set from another thread during preparing or binding still stops the
    // statement.
    connection.checkStatementAllowed();
    TClientCursor cursor;
    check(connection, m_command->execute(cursor.receive()), m_command.get());
    return cursor;
}

qint64 TSQLStatement::rowsAffected(TSQLConnection &connection)
{
    std::int64_t rows = 0;
    check(connection, m_command->getRowsAffected(&rows), m_command.get());
    return rows;
}

void TSQLStatement::release()
{
    m_command.reset();
}
