#pragma once

#include "FirebirdMessage.h"
#include "FirebirdObject.h"
#include "FirebirdSession.h"

#include <memory>
#include <string>
#include <vector>

namespace fbdriver {

class FirebirdCursor;

// Where a command keeps the cursor it handed out last, once the program has released it, for the
// next execution of its statement: making a cursor and freeing it again costs a good part of a
// short query. Shared by the command and the cursors reading its statement, so that a cursor
// released after its command has gone frees itself.
struct CursorSpare
{
    FirebirdCursor *cursor = nullptr;
    // False once the command no longer keeps one: it has gone, or its statement with it.
    bool kept = true;
};

// The rows of one executed statement, read forward one at a time as UTF-8 text. Holds the
// statement's transaction until it is released, when an auto-commit transaction commits.
class FirebirdCursor final : public FirebirdObject<sqldriver::ISQLCursor>
{
public:
    // Reads the rows of an open result set; `spare` tells the command that the statement is
    // being read while the cursor reads it, and takes the cursor back once it is released.
    FirebirdCursor(std::shared_ptr<FirebirdClient> client, std::shared_ptr<FirebirdSession> session,
                   StatementTransaction scope, Ref<Firebird::IStatement> statement,
                   Ref<Firebird::IResultSet> resultSet,
                   std::shared_ptr<const FirebirdMessageLayout> columns,
                   std::shared_ptr<CursorSpare> spare);
    // Gives the one row a statement has already put into the message.
    FirebirdCursor(std::shared_ptr<FirebirdClient> client, std::shared_ptr<FirebirdSession> session,
                   FirebirdMessage row);

    sqldriver::TResult getColumnCount(std::uint16_t *count) override;
    sqldriver::TResult getColumnName(std::uint16_t column, const char **name) override;
    sqldriver::TResult next() override;
    sqldriver::TResult getString(std::uint16_t column, const char **value, std::int32_t *length,
                                 bool *isNull) override;
    void release() override;

    // A cursor the command kept, reading the next result set of the same statement.
    void reopen(StatementTransaction scope, Ref<Firebird::IResultSet> resultSet,
                std::shared_ptr<CursorSpare> spare);
    // Frees a cursor the command kept.
    void destroy() { delete this; }

private:
    ~FirebirdCursor();

    // Closes the result set and ends the statement's transaction.
    void finish() noexcept;

    void linkLost() noexcept override { m_session->linkLost(); }
    bool fetch();
    void requireColumn(std::uint16_t column) const;

    const std::shared_ptr<FirebirdSession> m_session;
    StatementTransaction m_scope;
    // Kept so that the result set outlives a command that is closed or released first.
    Ref<Firebird::IStatement> m_statement;
    Ref<Firebird::IResultSet> m_resultSet;
    std::shared_ptr<CursorSpare> m_spare;
    FirebirdMessage m_row;
    bool m_rowPending = false;
    bool m_onRow = false;
    bool m_atEnd = false;
};

} // namespace fbdriver
