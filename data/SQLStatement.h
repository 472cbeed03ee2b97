#pragma once

#include "SqlDriver.h"
#include "SqlParams.h"

#include <QString>

#include <memory>

class TSQLConnection;

// Gives a client object back to the driver that made it.
struct TClientReleaser
{
    void operator()(sqldriver::ISQLObject *object) const { object->release(); }
};
using TClientCursor = std::unique_ptr<sqldriver::ISQLCursor, TClientReleaser>;

// One statement on the database client, shared by the query object and the statement object:
// prepared on a client command of its own, bound, executed. Every client failure is raised
// through the connection, worded with this statement's own last failure text.
//
// The owner releases it when the connection closes (TConnectionDependent); a failure that
// drops the connection has done so by the time it is raised.
class TSQLStatement
{
public:
    TSQLStatement() = default;
    ~TSQLStatement() { release(); }
    TSQLStatement(const TSQLStatement &) = delete;
    TSQLStatement &operator=(const TSQLStatement &) = delete;

    bool isPrepared() const { return m_command != nullptr; }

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
    sqldriver::ISQLCommand *m_command = nullptr;
    QString m_lastFailureText;
};
