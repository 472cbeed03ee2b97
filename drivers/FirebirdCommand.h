#pragma once

#include "FirebirdCursor.h"
#include "FirebirdMessage.h"
#include "FirebirdObject.h"
#include "FirebirdSession.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fbdriver {

// One statement: prepared with "?" markers, given its parameters as text, and run in the
// transaction the session picks for it. The prepared statement goes back to the session when
// the command lets go of it, so that preparing the same text again costs nothing.
class FirebirdCommand final : public FirebirdObject<sqldriver::ISQLCommand>
{
public:
    FirebirdCommand(std::shared_ptr<FirebirdClient> client,
                    std::shared_ptr<FirebirdSession> session);

    sqldriver::TResult setOption(sqldriver::CommandOption option, std::int32_t value) override;
    sqldriver::TResult prepare(const char *sql, std::uint16_t parameterCount) override;
    sqldriver::TResult setParameter(std::uint16_t position, const char *value,
                                    std::int32_t length) override;
    sqldriver::TResult execute(sqldriver::ISQLCursor **cursor) override;
    sqldriver::TResult getRowsAffected(std::int64_t *rows) override;
    void release() override;

private:
    ~FirebirdCommand() = default;

    void linkLost() noexcept override { m_session->linkLost(); }
    // Gives the prepared statement back to the session, unless a cursor still reads it.
    void unprepare();
    bool cursorOpen() const { return m_spare.use_count() > 1; }
    // Frees the cursor kept for the next execution, which reads the statement no more.
    void dropSpareCursor();
    void requirePrepared() const;
    FirebirdMessage &parameterMessage();
    // Runs a statement that opens a cursor; the cursor ends the transaction when released.
    sqldriver::ISQLCursor *openCursor(const StatementTransaction &scope,
                                      FirebirdMessage &parameters);
    // Runs any other statement; a statement that gives back values (a procedure, RETURNING)
    // gets a cursor over its one row.
    sqldriver::ISQLCursor *run(StatementTransaction &scope, FirebirdMessage &parameters);

    const std::shared_ptr<FirebirdSession> m_session;
    std::string m_sql;
    Ref<Firebird::IStatement> m_statement;
    Ref<Firebird::IMessageMetadata> m_parameterDescription;
    // The last execution's parameters, laid out.
    std::optional<FirebirdMessage> m_parameterMessage;
    // Null for a statement without output.
    std::shared_ptr<const FirebirdMessageLayout> m_columns;
    Work m_work = Work::Write;
    bool m_hasCursor = false;
    // Shared with the cursor over this statement while it reads it; holds the cursor kept.
    std::shared_ptr<CursorSpare> m_spare = std::make_shared<CursorSpare>();
    // The parameters' values, SQL null as an empty optional, and whether each has been given.
    std::vector<std::optional<std::string>> m_values;
    std::vector<bool> m_bound;
    // Asked of the database only when wanted: it costs a round trip.
    std::optional<std::int64_t> m_rowsAffected;
    bool m_executed = false;
};

} // namespace fbdriver
