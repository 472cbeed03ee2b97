#pragma once

#include "SqlParams.h"
#include "sqldriver/Ref.h"
#include "sqldriver/SqlDriver.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class TSQLConnection;

using TClientCursor = sqldriver::Ref<sqldriver::ISQLCursor>;

// One statement on the database client, shared by the query object and the statement object:
// prepared on a client command of its own, bound, executed. Every client failure is raised
// through the connection, worded with this statement's own last failure text.
//
// The owner releases it when the connection closes (TConnectionDependent); a failure that
// drops the connection has done so by the time it is raised.
class TSQLStatement
{
public:
    bool isPrepared() const { return bool(m_command); }

    // Prepares the text on a new client command that fetches the connection's RowsetSize rows at
    // a time; an empty text is "Missing query, table name or procedure name". On failure the
    // statement is left unprepared. Needs the connection open.
    void prepare(TSQLConnection &connection, const TSqlText &sql);
    // Binds each "?" of the text, the first at position 1; raises "No value for parameter '%s'"
    // for a parameter without a value.
    void bind(TSQLConnection &connection, const TSqlText &sql, const TParams &params);
    // Runs the statement once: the cursor over its rows, or null for a statement without rows.
    TClientCursor execute(TSQLConnection &connection);
    // Rows changed by the last execution, as the database reports them.
    qint64 rowsAffected(TSQLConnection &connection);
    // Forgets the prepared statement and gives the client command back.
    void release();

    // Raises a non-zero result of a client object this statement uses.
    void check(TSQLConnection &connection, sqldriver::TResult result,
               sqldriver::ISQLObject *failing);

private:
    // The text's bytes in UTF-8, as QString::toUtf8() gives them, valid until the next call. Codes
    // are ASCII nearly always: those are copied into the buffer kept from value to value, so that
    // binding them allocates nothing.
    QByteArrayView utf8Of(const QString &text);

    sqldriver::Ref<sqldriver::ISQLCommand> m_command;
    QString m_lastFailureText;
    QByteArray m_utf8;
};
