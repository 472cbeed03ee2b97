/*
 * Carries one SQL statement through prepare, binding, execution and the count of changed rows.
 * prepare() must succeed before setParameter() or execute(), and every parameter must be bound
 * before execute(), which either opens a cursor on a result set or runs the statement at once.
 * Values stay bound between executions, so a caller may change just some of them. The session
 * supplies attachment, transactions and statements prepared earlier; a spare cursor is shared with
 * the cursors so that a later execution can reopen it.
 */
#include "FirebirdCommand.h"

#include "FirebirdCursor.h"

#include <cstring>
#include <utility>

namespace fbdriver {

using sqldriver::TResult;

FirebirdCommand::FirebirdCommand(std::shared_ptr<FirebirdClient> client,
                                 std::shared_ptr<FirebirdSession> session)
    : FirebirdObject(std::move(client))
    , m_session(std::move(session))
{ }

void FirebirdCommand::release()
{
    // Runs while the members are still alive, since it may hand the statement back to the session.
    // m_spare is also held by cursors, so it is marked before this object goes.
    unprepare();
    m_spare->kept = false;
    delete this;
}

void FirebirdCommand::dropSpareCursor()
{
    // The slot is emptied before the cursor is destroyed, so it never points to a dead one.
    if (FirebirdCursor *cursor = std::exchange(m_spare->cursor, nullptr))
        cursor->destroy();
}

TResult FirebirdCommand::setOption(sqldriver::CommandOption option, std::int32_t)
{
    if (option != sqldriver::CommandOption::RowsetSize)
        return fail(sqldriver::NotSupported,
                    "Command option " + std::to_string(static_cast<int>(option))
                        + " is not supported");
    // The Firebird client sizes its fetches itself, to the message and its buffer.
    return sqldriver::Success;
}

TResult FirebirdCommand::prepare(const char *sql, std::uint16_t parameterCount)
{
    // m_statement is set only after all checks have passed, so after a failure the command counts
    // as unprepared and requirePrepared() refuses further use. The previous statement is gone by
    // then too.
    return guard(sqldriver::SqlError, [&] {
        if (!sql)
            throw DriverFailure {sqldriver::InvalidParameter, "No statement text"};
        // Comes before takePrepared(), so a statement given back here can be taken again when the
        // same text is prepared twice.
        unprepare();
        m_session->requireAttached();
        ThrowingStatus status(*m_client);

        Ref<Firebird::IStatement> statement = m_session->takePrepared(sql);
        if (!statement) {
            // Preparing reads the tables' descriptions, which takes a transaction.
            StatementTransaction scope = m_session->transactionFor(Work::Prepare);
            try {
                statement = Ref(m_session->attachment()->prepare(
                    &status, scope.transaction->handle(), 0, sql,
                    static_cast<unsigned>(m_session->options().sqlDialect),
                    Firebird::IStatement::PREPARE_PREFETCH_METADATA));
            } catch (...) {
                // A failed prepare still has to close its scope. The call for success stands
                // outside the try, so an exception from it doesn't lead to a second call for the
                // same scope.
                m_session->statementDone(scope, false);
                throw;
            }
            m_session->statementDone(scope, true);
        }

        // Type, flags and both descriptions came with the prepare: no round trip here.
        switch (statement->getType(&status)) {
        case isc_info_sql_stmt_start_trans:
        case isc_info_sql_stmt_commit:
        case isc_info_sql_stmt_rollback:
            // The driver keeps the transactions; one ended behind its back would leave it
            // holding a dead handle.
            throw DriverFailure {sqldriver::NotSupported,
                                 "Transactions are started and ended by the connection, not by "
                                 "statements"};
        // Only a plain select counts as reading. Every other type that gets this far, SELECT ...
        // FOR UPDATE included, falls to the default and is treated as writing.
        case isc_info_sql_stmt_select:
            m_work = Work::Read;
            break;
        default:
            m_work = Work::Write;
            break;
        }

        Ref<Firebird::IMessageMetadata> parameters(statement->getInputMetadata(&status));
        const unsigned count = parameters->getCount(&status);
        // Each "?" counts, so a name used twice in the text makes two parameters here.
        if (count != parameterCount)
            throw DriverFailure {sqldriver::InvalidParameter,
                                 "The statement has " + std::to_string(count) + " parameters, not "
                                     + std::to_string(parameterCount)};
        const Ref<Firebird::IMessageMetadata> columns(statement->getOutputMetadata(&status));
        // m_columns stays null for a statement that returns nothing; run() relies on that to
        // decide whether there is a row to receive.
        if (columns->getCount(&status) > 0)
            m_columns = FirebirdMessageLayout::forColumns(*m_client, columns.get());
        // Having columns doesn't imply a cursor: a statement may return a single row straight from
        // its execution. execute() chooses its path by this flag, not by m_columns.
        m_hasCursor = statement->getFlags(&status) & Firebird::IStatement::FLAG_HAS_CURSOR;
        m_parameterDescription = std::move(parameters);
        // An empty optional stands for SQL null, so m_values alone can't tell null from a
        // parameter never set; m_bound keeps the difference.
        m_values.assign(count, std::nullopt);
        m_bound.assign(count, false);
        m_statement = std::move(statement);
        m_sql = sql;
        return sqldriver::Success;
    });
}

void FirebirdCommand::unprepare()
{
    // The spare cursor was built for this statement and its columns, and reopening gives it only a
    // new result set, so it must not survive into the next statement.
    dropSpareCursor();
    // A statement with an open cursor isn't handed back, since the session could lend it out again
    // while its rows are still being read.
    if (m_statement && !cursorOpen())
        m_session->keepPrepared(std::move(m_sql), std::move(m_statement));
    // A statement a cursor still reads is freed when the last of the two lets go of it.
    m_statement.reset();
    // A moved-from string has no specified content, so it is cleared explicitly.
    m_sql.clear();
    m_parameterDescription.reset();
    m_columns.reset();
    m_hasCursor = false;
    m_values.clear();
    m_bound.clear();
    m_parameterMessage.reset();
    m_rowsAffected.reset();
    m_executed = false;
}

void FirebirdCommand::requirePrepared() const
{
    if (!m_statement)
        throw DriverFailure {sqldriver::InvalidHandle, "No statement is prepared"};
}

TResult FirebirdCommand::setParameter(std::uint16_t position, const char *value,
                                      std::int32_t length)
{
    return guard(sqldriver::SqlError, [&] {
        requirePrepared();
        // Positions start at 1, so position 1 is m_values[0]. With no parameters every position is
        // refused.
        if (position < 1 || position > m_values.size())
            throw DriverFailure {sqldriver::OutOfRange,
                                 "Parameter " + std::to_string(position) + " is out of range (1 to "
                                     + std::to_string(m_values.size()) + ")"};
        auto &parameter = m_values[position - 1];
        // A null pointer binds SQL null, which counts as bound; an empty text is a value of its
        // own.
        if (!value) {
            parameter.reset();
            m_bound[position - 1] = true;
            return sqldriver::Success;
        }
        // A negative length means a text that ends in a zero byte.
        const std::size_t size = length < 0 ? std::strlen(value) : static_cast<std::size_t>(length);
        if (size > FirebirdMessageLayout::maxTextLength)
            throw DriverFailure {sqldriver::InvalidLength,
                                 "Parameter " + std::to_string(position) + " is longer than "
                                     + std::to_string(FirebirdMessageLayout::maxTextLength)
                                     + " bytes"};
        // The text held for the last execution makes room for this one.
        if (!parameter)
            parameter.emplace();
        parameter->assign(value, size);
        m_bound[position - 1] = true;
        return sqldriver::Success;
    });
}

FirebirdMessage &FirebirdCommand::parameterMessage()
{
    // Stops at the first gap: with 1 and 3 bound out of three, the message names parameter 2.
    for (std::size_t i = 0; i < m_bound.size(); ++i) {
        if (!m_bound[i])
            throw DriverFailure {sqldriver::ParameterNotSet,
                                 "Parameter " + std::to_string(i + 1) + " has no value"};
    }
    // Fields as wide as the values, so that no value is cut short; a layout that holds every
    // value is kept, with its message, since describing one to the client is a good part of a
    // short statement.
    if (!m_parameterMessage || !m_parameterMessage->layout().holds(m_values))
        m_parameterMessage.emplace(FirebirdMessageLayout::forParameters(
            *m_client, m_parameterDescription.get(), m_values));
    // Written at every execution, also into a kept message, because values may have changed since
    // the last one.
    for (unsigned i = 0; i < m_values.size(); ++i)
        m_parameterMessage->layout().setValue(m_parameterMessage->buffer(), i, m_values[i]);
    return *m_parameterMessage;
}

TResult FirebirdCommand::execute(sqldriver::ISQLCursor **cursor)
{
    // The cursor is set to null before anything can fail, so a caller never reads a stale pointer
    // after an error.
    if (!cursor)
        return fail(sqldriver::InvalidParameter, "No place for the cursor");
    *cursor = nullptr;
    return guard(sqldriver::SqlError, [&] {
        requirePrepared();
        m_session->requireAttached();
        // Missing values are found here, before a transaction is asked for.
        FirebirdMessage &parameters = parameterMessage();
        // Forgets the previous execution's count, so that a failed execution can't report it.
        m_rowsAffected.reset();
        m_executed = false;
        // Without a cursor the work counts as writing, whatever type prepare() found.
        StatementTransaction scope = m_session->transactionFor(m_hasCursor ? m_work : Work::Write);
        try {
            *cursor = m_hasCursor ? openCursor(scope, parameters) : run(scope, parameters);
        } catch (...) {
            m_session->statementDone(scope, false);
            throw;
        }
        return sqldriver::Success;
    });
}

// Doesn't call statementDone() on success: the scope passes to the cursor, which still reads
// within that transaction. Needs m_columns, which describes the rows to fetch.
sqldriver::ISQLCursor *FirebirdCommand::openCursor(const StatementTransaction &scope,
                                                   FirebirdMessage &parameters)
{
    ThrowingStatus status(*m_client);
    Ref<Firebird::IResultSet> resultSet;
    try {
        resultSet = Ref(m_statement->openCursor(&status, scope.transaction->handle(),
                                                parameters.metadata(), parameters.buffer(),
                                                m_columns->metadata(), 0));
    } catch (const Firebird::FbException &failure) {
        m_session->explainCursorRefusal(failure);
        throw;
    }
    // A query changes no rows.
    m_rowsAffected = 0;
    // Taking the cursor out of the slot keeps it from being handed out twice; an execution that
    // finds the slot empty makes a new one.
    if (FirebirdCursor *kept = std::exchange(m_spare->cursor, nullptr)) {
        kept->reopen(scope, std::move(resultSet), m_spare);
        return kept;
    }
    return new FirebirdCursor(m_client, m_session, scope, m_statement, std::move(resultSet),
                              m_columns, m_spare);
}

// Executes in one step and closes the scope itself. A returned row lands in `row`, and the cursor
// made from it owns that message and needs no result set; without columns the caller gets a null
// cursor.
sqldriver::ISQLCursor *FirebirdCommand::run(StatementTransaction &scope,
                                            FirebirdMessage &parameters)
{
    ThrowingStatus status(*m_client);
    std::optional<FirebirdMessage> row;
    if (m_columns)
        row.emplace(m_columns);
    m_statement->execute(&status, scope.transaction->handle(), parameters.metadata(),
                         parameters.buffer(), row ? row->metadata() : nullptr,
                         row ? row->buffer() : nullptr);
    m_executed = true;
    m_session->statementDone(scope, true);
    return row ? new FirebirdCursor(m_client, m_session, std::move(*row)) : nullptr;
}

TResult FirebirdCommand::getRowsAffected(std::int64_t *rows)
{
    if (!rows)
        return fail(sqldriver::InvalidParameter, "No place for the row count");
    return guard(sqldriver::SqlError, [&] {
        // The count is fetched on first demand and then kept, so callers that never ask cost no
        // extra call. m_executed implies a prepared statement, since unprepare() clears both.
        // After a query the count is already 0, and before any execution the answer is 0 as well.
        if (!m_rowsAffected && m_executed) {
            m_session->requireAttached();
            ThrowingStatus status(*m_client);
            m_rowsAffected = static_cast<std::int64_t>(m_statement->getAffectedRecords(&status));
        }
        *rows = m_rowsAffected.value_or(0);
        return sqldriver::Success;
    });
}

} // namespace fbdriver
