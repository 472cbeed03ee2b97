/*
 * Hands out a statement's rows one at a time from a single message buffer that each fetch
 * overwrites. next() moves to a row and getString() then points into the buffer, so a value lasts
 * until the following fetch. A cursor reads either an open result set or one row that was already
 * delivered with the execution. Releasing it closes the result set and ends the statement's
 * transaction; after that the object is freed or parked in the CursorSpare, from where reopen()
 * puts it to work on the same statement again.
 */
#include "FirebirdCursor.h"

#include <utility>

namespace fbdriver {

using sqldriver::TResult;

FirebirdCursor::FirebirdCursor(std::shared_ptr<FirebirdClient> client,
                               std::shared_ptr<FirebirdSession> session, StatementTransaction scope,
                               Ref<Firebird::IStatement> statement,
                               Ref<Firebird::IResultSet> resultSet,
                               std::shared_ptr<const FirebirdMessageLayout> columns,
                               std::shared_ptr<CursorSpare> spare)
    : FirebirdObject(std::move(client))
    , m_session(std::move(session))
    , m_scope(std::move(scope))
    , m_statement(std::move(statement))
    , m_resultSet(std::move(resultSet))
    , m_spare(std::move(spare))
    , m_row(std::move(columns))
{ }

// With no result set behind it, the first next() gives the row already in the message and the
// second gives NoMoreData. There is no spare either, so release() frees this cursor.
FirebirdCursor::FirebirdCursor(std::shared_ptr<FirebirdClient> client,
                               std::shared_ptr<FirebirdSession> session, FirebirdMessage row)
    : FirebirdObject(std::move(client))
    , m_session(std::move(session))
    , m_row(std::move(row))
    , m_rowPending(true)
{ }

FirebirdCursor::~FirebirdCursor()
{
    finish();
}

void FirebirdCursor::finish() noexcept
{
    // The result set is closed before the transaction it reads in is ended. On a lost link there
    // is no server to tell, so the reset at the end lets go of the interface.
    if (m_resultSet && !m_session->isLinkLost()) {
        CheckingStatus status(*m_client);
        m_resultSet->close(&status);
        // Firebird gives the result set back itself only when closing succeeds.
        if (!status.failed())
            m_resultSet.forget();
    }
    // release() cannot report: a failed commit of the statement's transaction rolls it back,
    // which loses nothing, since the rows have been read.
    try {
        m_session->statementDone(m_scope, true);
    } catch (...) { }
    m_resultSet.reset();
}

void FirebirdCursor::release()
{
    // The command takes the cursor back while it keeps its statement and has none in hand.
    const std::shared_ptr<CursorSpare> spare = std::move(m_spare);
    // The spare has left the member by now, so a parked cursor does not hold a share: the
    // command's use count falls from 2 to 1 and its cursorOpen() turns false. Deleting goes
    // through finish() in the destructor.
    if (!spare || !spare->kept || spare->cursor || m_session->isLinkLost()) {
        delete this;
        return;
    }
    // Finished before it is parked, so that the transaction ends at release and does not wait for
    // the command's next execution.
    finish();
    m_onRow = false;
    m_atEnd = false;
    // From here the cursor is the command's, to be reopened or freed with destroy().
    spare->cursor = this;
}

// Takes what changes from one execution to the next; the statement, the columns and the row buffer
// stay. The cursor must have been through release(), which put it back before the first row.
void FirebirdCursor::reopen(StatementTransaction scope, Ref<Firebird::IResultSet> resultSet,
                            std::shared_ptr<CursorSpare> spare)
{
    m_scope = std::move(scope);
    m_resultSet = std::move(resultSet);
    m_spare = std::move(spare);
}

TResult FirebirdCursor::getColumnCount(std::uint16_t *count)
{
    if (!count)
        return fail(sqldriver::InvalidParameter, "No place for the column count");
    *count = static_cast<std::uint16_t>(m_row.layout().count());
    return sqldriver::Success;
}

TResult FirebirdCursor::getColumnName(std::uint16_t column, const char **name)
{
    return guard(sqldriver::SqlError, [&] {
        if (!name)
            throw DriverFailure {sqldriver::InvalidParameter, "No place for the column name"};
        // Columns count from 1 and the layout from 0, so column 1 is entry 0. The name points into
        // the layout and is not a copy.
        requireColumn(column);
        *name = m_row.layout().name(column - 1).c_str();
        return sqldriver::Success;
    });
}

TResult FirebirdCursor::next()
{
    return guard(sqldriver::SqlError, [&] {
        // Cleared before fetching, so that after the end or a failed fetch getString() refuses
        // instead of showing an old row.
        m_onRow = false;
        if (!fetch())
            return sqldriver::NoMoreData;
        m_onRow = true;
        return sqldriver::Success;
    });
}

bool FirebirdCursor::fetch()
{
    // True just once, for the row that came with the execution.
    if (std::exchange(m_rowPending, false))
        return true;
    // Firebird does not promise what a fetch after the end gives.
    if (m_atEnd || !m_resultSet) {
        m_atEnd = true;
        return false;
    }
    m_session->requireAttached();
    ThrowingStatus status(*m_client);
    try {
        if (m_resultSet->fetchNext(&status, m_row.buffer()) == Firebird::IStatus::RESULT_NO_DATA) {
            m_atEnd = true;
            return false;
        }
    } catch (const Firebird::FbException &failure) {
        // The client opens the cursor with the first fetch.
        m_session->explainCursorRefusal(failure);
        // Reached when explainCursorRefusal() returns without throwing: the original failure goes
        // on unchanged.
        throw;
    }
    return true;
}

TResult FirebirdCursor::getString(std::uint16_t column, const char **value, std::int32_t *length,
                                  bool *isNull)
{
    return guard(sqldriver::SqlError, [&] {
        if (!value || !length || !isNull)
            throw DriverFailure {sqldriver::InvalidParameter, "No place for the value"};
        requireColumn(column);
        if (!m_onRow)
            throw DriverFailure {sqldriver::EndOfResultSet, "The cursor is not on a row"};
        // Read where the row arrived: no copy, valid until the next fetch overwrites it.
        const FirebirdMessageLayout &layout = m_row.layout();
        const unsigned index = column - 1u;
        *isNull = layout.isNull(m_row.buffer(), index);
        // SQL null comes out as "" with length 0, the same as an empty string; isNull tells them
        // apart.
        std::string_view text = *isNull ? std::string_view() : layout.text(m_row.buffer(), index);
        if (m_session->options().trimChar && layout.isFixedLength(index)) {
            // Blanks are cut by shortening the view: "ab   " has its last other character at 1 and
            // becomes length 2, and a value of blanks alone becomes length 0. The blanks stay in
            // the buffer behind the text, so the caller must go by the length.
            const auto end = text.find_last_not_of(' ');
            text = text.substr(0, end == std::string_view::npos ? 0 : end + 1);
        }
        *value = text.empty() ? "" : text.data();
        *length = static_cast<std::int32_t>(text.size());
        return sqldriver::Success;
    });
}

void FirebirdCursor::requireColumn(std::uint16_t column) const
{
    // Refusing 0 also keeps column - 1 from wrapping round in the callers.
    if (column < 1 || column > m_row.layout().count())
        throw DriverFailure {sqldriver::OutOfRange,
                             "Column " + std::to_string(column) + " is out of range (1 to "
                                 + std::to_string(m_row.layout().count()) + ")"};
}

} // namespace fbdriver
