/*
 * Holds one attachment to a database and decides in which transaction each statement runs. A
 * caller asks transactionFor() for a transaction, runs its statement in it and hands the result to
 * statementDone(), which commits, keeps or abandons it. A part of a distributed transaction comes
 * before an explicit transaction, and that before the shared, reading or single-statement ones.
 * Started transactions are also tracked weakly, so that detach() and abandon() can end those that
 * others still hold. The attachment mutex guards the handle against cancel() while it is set,
 * detached or abandoned.
 */
#include "FirebirdSession.h"

#include "FirebirdDistribution.h"
#include "FirebirdObject.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace fbdriver {

namespace {

// The most statements that wait in m_prepared for reuse.
constexpr std::size_t keptStatements = 4;

} // namespace

// The session keeps no copy of the options: a changed autoCommit, for instance, counts from the
// next call that reads it.
FirebirdSession::FirebirdSession(std::shared_ptr<FirebirdClient> client,
                                 std::shared_ptr<const FirebirdOptions> options)
    : m_client(std::move(client))
    , m_options(std::move(options))
{ }

FirebirdSession::~FirebirdSession()
{
    // The destructor cuts the link instead of detaching in order, so it neither throws nor waits
    // for the server; a caller who wants to hear of failures calls detach() first.
    abandon();
}

void FirebirdSession::attach(const std::string &database, const std::string &userName,
                             const std::string &password)
{
    ThrowingStatus status(*m_client);
    const XpbBuilder dpb = m_client->newXpbBuilder(status, Firebird::IXpbBuilder::DPB);
    if (!userName.empty())
        dpb->insertString(&status, isc_dpb_user_name, userName.c_str());
    if (!password.empty())
        dpb->insertString(&status, isc_dpb_password, password.c_str());
    dpb->insertString(&status, isc_dpb_lc_ctype, m_options->connectionCharSet().c_str());
    if (!m_options->roleName.empty())
        dpb->insertString(&status, isc_dpb_sql_role_name, m_options->roleName.c_str());
    dpb->insertInt(&status, isc_dpb_sql_dialect, m_options->sqlDialect);
    // At 0 the tag is left out altogether, so the client's own time-out applies.
    if (m_options->connectionTimeout > 0)
        dpb->insertInt(&status, isc_dpb_connect_timeout, m_options->connectionTimeout);

    Ref attachment(m_client->provider()->attachDatabase(
        &status, m_options->attachString(database).c_str(), dpb->getBufferLength(&status),
        dpb->getBuffer(&status)));
    // Attaching can take long, so it runs without the mutex; only the handover is locked. If
    // attaching throws, the members stay as they were.
    const std::lock_guard lock(m_attachmentMutex);
    m_attachment = std::move(attachment);
    m_linkLost = false;
}

void FirebirdSession::letGoOfTransactions() noexcept
{
    leaveDistribution();
    m_prepared.clear();
    // Firebird refuses to detach while transactions are open, those of cursors included.
    for (const auto &started : m_started) {
        // Cursors and statements may share ownership of a transaction, so resetting the members
        // below would not end it. An entry that no longer locks belongs to a transaction already
        // destroyed.
        if (const auto transaction = started.lock())
            transaction->abandon(m_linkLost);
    }
    m_started.clear();
    m_reading.reset();
    m_explicit.reset();
    m_shared.reset();
}

void FirebirdSession::detach()
{
    if (!m_attachment)
        return;
    // An orderly detach needs answers from the server, so a lost link takes the path that asks for
    // none.
    if (m_linkLost) {
        abandon();
        return;
    }
    // A part still open keeps Firebird from detaching: the distribution ends it first.
    leavingDistribution(false);
    letGoOfTransactions();
    const std::lock_guard lock(m_attachmentMutex);
    try {
        ThrowingStatus status(*m_client);
        m_attachment->detach(&status);
        // A successful detach has already given the reference back; releasing it again would be
        // one release too many.
        m_attachment.forget();
    } catch (...) {
        // Firebird gives the handle back itself only when detaching succeeds.
        m_attachment.reset();
        throw;
    }
}

void FirebirdSession::abandon() noexcept
{
    // Giving a handle back makes the client roll back or detach over the link and wait for the
    // answer, which a half-open link never gives. Cutting the client's side of the link first
    // makes every one of those calls fail at once; the server rolls back what was open.
    const std::lock_guard lock(m_attachmentMutex);
    if (m_attachment) {
        // A failure to cut the link is ignored, since the function cannot throw and the handles
        // have to go either way.
        CheckingStatus status(*m_client);
        m_attachment->cancelOperation(&status, fb_cancel_abort);
    }
    // Set before the two calls below, because letGoOfTransactions() passes it on to each
    // transaction's abandon().
    m_linkLost = true;
    leavingDistribution(true);
    letGoOfTransactions();
    m_attachment.reset();
}

sqldriver::TResult FirebirdSession::cancel(bool &cancelled) noexcept
{
    cancelled = false;
    // Holding the mutex keeps the attachment from being detached or released by another thread
    // during the call.
    const std::lock_guard lock(m_attachmentMutex);
    if (!m_attachment)
        return sqldriver::Success;
    CheckingStatus status(*m_client);
    m_attachment->cancelOperation(&status, fb_cancel_raise);
    cancelled = !status.failed();
    // Having nothing to cancel counts as success with cancelled left false, so a caller can tell a
    // statement that had already finished from a real failure.
    if (cancelled || FirebirdClient::hasError(&status, isc_nothing_to_cancel))
        return sqldriver::Success;
    return FirebirdClient::isConnectionLost(&status) ? sqldriver::ConnectionFailed
                                                     : sqldriver::SqlError;
}

void FirebirdSession::explainCursorRefusal(const Firebird::FbException &failure)
{
    if (!m_attachment || !FirebirdClient::hasError(failure.getStatus(), isc_dsql_cursor_open_err))
        return;
    ThrowingStatus status(*m_client);
    // If the link is gone, the ping throws that failure in place of the cursor error. If it
    // returns, the link works and the refusal stands as it was reported.
    m_attachment->ping(&status);
}

void FirebirdSession::requireAttached() const
{
    if (!m_attachment)
        throw DriverFailure {sqldriver::InvalidHandle, "The connection is not open"};
}

std::shared_ptr<FirebirdTransaction> FirebirdSession::start(FirebirdTransaction::Access access,
                                                            sqldriver::TransIsolation isolation)
{
    // Dropping expired entries at each start keeps the list from growing with every statement that
    // has a transaction of its own.
    std::erase_if(m_started, [](const auto &started) { return started.expired(); });
    // Room is made before the transaction starts, so that the push_back below cannot run out of
    // memory and leave a running transaction untracked.
    m_started.reserve(m_started.size() + 1);
    auto transaction = std::make_shared<FirebirdTransaction>(m_client, m_attachment.get(),
                                                             *m_options, access, isolation);
    m_started.push_back(transaction);
    return transaction;
}

std::shared_ptr<FirebirdTransaction> FirebirdSession::startWriting()
{
    return start(FirebirdTransaction::Access::Writing,
                 static_cast<sqldriver::TransIsolation>(m_options->transIsolation));
}

std::shared_ptr<FirebirdTransaction> FirebirdSession::keptReading()
{
    // One refusal is remembered, so later reads go straight to the fallback in transactionFor()
    // without asking the server again.
    if (m_readingRefused)
        return nullptr;
    if (m_reading && m_reading->isOpen())
        return m_reading;
    try {
        m_reading = start(FirebirdTransaction::Access::Reading, sqldriver::ReadCommitted);
    } catch (const Firebird::FbException &failure) {
        // A link that is gone refuses every transaction alike; that failure is the caller's.
        if (FirebirdClient::isConnectionLost(failure.getStatus()))
            throw;
        m_readingRefused = true;
        m_reading.reset();
    }
    // Null after a refusal, which the caller takes as the sign to start a transaction for the one
    // statement.
    return m_reading;
}

// The End value returned with the transaction tells statementDone() what to do with it. Keep means
// that something other than this statement decides when it ends.
StatementTransaction FirebirdSession::transactionFor(Work work)
{
    using End = StatementTransaction::End;
    requireAttached();
    if (m_part)
        return {m_part, End::Keep};
    if (m_explicit)
        return {m_explicit, End::Keep};
    // With autoCommit off, a read joins the shared transaction once that is pending, so a select
    // after an uncommitted insert sees the new row. Before any write it uses the kept reading
    // transaction and opens no writing one.
    if (work != Work::Write) {
        if (!m_options->autoCommit && sharedPending())
            return {m_shared, End::Keep};
        if (auto reading = keptReading())
            return {std::move(reading), End::Keep};
        // Refused: a transaction for this statement alone, which holds nothing afterwards.
        return {startWriting(), End::Commit};
    }
    // Three cases: with autoCommit off, writes gather in m_shared until commit() or rollback();
    // with autoCommit and commitRetain both on, m_shared lives on and is committed retaining after
    // each success; with autoCommit alone, each write gets a transaction of its own.
    if (!m_options->autoCommit || m_options->commitRetain) {
        if (!sharedPending())
            m_shared = startWriting();
        return {m_shared, m_options->autoCommit ? End::CommitRetaining : End::Keep};
    }
    return {startWriting(), End::Commit};
}

void FirebirdSession::statementDone(StatementTransaction &scope, bool succeeded)
{
    // Emptying the scope first makes a second call for the same statement do nothing, even when
    // the commit below throws.
    const auto transaction = std::exchange(scope.transaction, nullptr);
    // A transaction may have ended meanwhile: by commit() or rollback(), or by disconnecting.
    if (!transaction || !transaction->isOpen())
        return;
    switch (scope.end) {
    case StatementTransaction::End::Keep:
        break;
    case StatementTransaction::End::CommitRetaining:
        // A failed statement has undone its own changes; the earlier ones stay committed.
        if (succeeded)
            transaction->commitRetaining();
        break;
    case StatementTransaction::End::Commit:
        if (succeeded) {
            try {
                transaction->commit();
            } catch (...) {
                // Nothing but this statement's scope was given the transaction, so after a refused
                // commit no later call would roll it back.
                transaction->abandon(m_linkLost);
                throw;
            }
        } else {
            transaction->abandon(m_linkLost);
        }
        break;
    }
}

// Removes the entry it returns, so a statement in use cannot be handed out a second time; the
// caller returns it through keepPrepared(). An empty Ref means the text has to be prepared anew.
Ref<Firebird::IStatement> FirebirdSession::takePrepared(const std::string &sql)
{
    const auto kept = std::find_if(m_prepared.rbegin(), m_prepared.rend(),
                                   [&](const auto &entry) { return entry.first == sql; });
    if (kept == m_prepared.rend())
        return {};
    Ref<Firebird::IStatement> statement = std::move(kept->second);
    // base() of a reverse iterator points one element further on, hence the step: for a match at
    // index 2, next(kept) stands at index 1 and its base is index 2.
    m_prepared.erase(std::next(kept).base());
    return statement;
}

void FirebirdSession::keepPrepared(std::string sql, Ref<Firebird::IStatement> statement)
{
    // A statement must not outlive its attachment in the cache; one that comes back too late is
    // simply released here with the parameter.
    if (!m_attachment || m_linkLost)
        return;
    // The entry put back longest ago goes first: with four kept, a fifth pushes out the front one.
    if (m_prepared.size() == keptStatements)
        m_prepared.pop_front();
    m_prepared.emplace_back(std::move(sql), std::move(statement));
}

void FirebirdSession::settleLimboTransaction(std::int64_t number, bool commit)
{
    requireAttached();
    // Firebird 3 takes the number in four bytes, lowest first.
    if (number <= 0 || number > 0xFFFFFFFF)
        throw DriverFailure {sqldriver::InvalidParameter,
                             "No transaction can have the number " + std::to_string(number)};
    // The number 258, or 0x0102, becomes the bytes 2, 1, 0, 0. The range check above ensures that
    // the casts drop no higher digits.
    const unsigned char id[4]
        = {static_cast<unsigned char>(number), static_cast<unsigned char>(number >> 8),
           static_cast<unsigned char>(number >> 16), static_cast<unsigned char>(number >> 24)};
    // Firebird reconnects a transaction that a live attachment holds as well, and that one's own
    // end then goes over the settlement: the monitoring tables show the user's own attachments,
    // and every attachment to SYSDBA.
    if (readNumber("select 1 from MON$TRANSACTIONS where MON$TRANSACTION_ID = "
                   + std::to_string(number)))
        throw DriverFailure {sqldriver::SqlError,
                             "Transaction " + std::to_string(number)
                                 + " is held by a connection that is still open: it is settled "
                                   "by that connection, or once that connection has gone"};
    ThrowingStatus status(*m_client);
    // Given back unsettled when ending it fails, the transaction stays in limbo.
    Ref transaction(m_attachment->reconnectTransaction(&status, sizeof id, id));
    if (commit)
        transaction->commit(&status);
    else
        transaction->rollback(&status);
    // Commit or rollback gave the handle back on success. Had either thrown, this line would be
    // skipped and the Ref would release it.
    transaction.forget();
}

std::optional<std::int32_t> FirebirdSession::readNumber(const std::string &sql)
{
    requireAttached();
    // A transaction of its own gives a current answer: Firebird's monitoring tables keep showing
    // the state of their first reading for as long as a transaction lasts.
    const FirebirdTransaction reading(m_client, m_attachment.get(), *m_options,
                                      FirebirdTransaction::Access::Reading,
                                      sqldriver::ReadCommitted);
    ThrowingStatus status(*m_client);
    const Ref<Firebird::IMetadataBuilder> builder(
        m_client->master()->getMetadataBuilder(&status, 1));
    // The odd type code marks the column as nullable, so a null arrives through the indicator
    // instead of failing the fetch.
    builder->setType(&status, 0, SQL_LONG + 1);
    builder->setLength(&status, 0, sizeof(ISC_LONG));
    builder->setScale(&status, 0, 0);
    const Ref<Firebird::IMessageMetadata> row(builder->getMetadata(&status));
    std::vector<unsigned char> buffer(row->getMessageLength(&status));
    Ref<Firebird::IResultSet> cursor(m_attachment->openCursor(
        &status, reading.handle(), 0, sql.c_str(), static_cast<unsigned>(m_options->sqlDialect),
        nullptr, nullptr, row.get(), nullptr, 0));
    std::optional<std::int32_t> number;
    // No row and a null value both give an empty optional; only the first row is read.
    if (cursor->fetchNext(&status, buffer.data()) == Firebird::IStatus::RESULT_OK) {
        ISC_SHORT isNull = 0;
        ISC_LONG value = 0;
        // The indicator and the value lie at offsets Firebird chose in a plain byte buffer, so
        // they are copied out rather than read through cast pointers.
        std::memcpy(&isNull, &buffer[row->getNullOffset(&status, 0)], sizeof isNull);
        std::memcpy(&value, &buffer[row->getOffset(&status, 0)], sizeof value);
        if (!isNull)
            number = value;
    }
    cursor->close(&status);
    cursor.forget();
    return number;
}

void FirebirdSession::requireNoTransaction() const
{
    // The shared transaction counts only with autoCommit off. With it on, each successful
    // statement has already committed its work there, so it does not stand in the way of an
    // explicit one.
    if (m_part || m_explicit || (!m_options->autoCommit && sharedPending()))
        throw DriverFailure {sqldriver::LocalTransactionActive, "A transaction is already active"};
}

void FirebirdSession::beginTransaction(sqldriver::TransIsolation isolation)
{
    requireAttached();
    requireNoTransaction();
    m_explicit = start(FirebirdTransaction::Access::Writing, isolation);
}

void FirebirdSession::joinDistribution(std::shared_ptr<FirebirdTransaction> part,
                                       std::weak_ptr<FirebirdDistribution> distribution)
{
    // The session shares ownership of its part but refers to the whole only weakly, so it does not
    // keep the distribution alive once its owner lets go.
    m_part = std::move(part);
    m_distribution = std::move(distribution);
}

void FirebirdSession::leaveDistribution() noexcept
{
    m_part.reset();
    m_distribution.reset();
}

void FirebirdSession::leavingDistribution(bool linkLost) noexcept
{
    // The distribution is told while m_part is still set, and the session drops both links
    // afterwards. If the distribution no longer exists, only the dropping remains.
    if (const auto distribution = m_distribution.lock())
        distribution->participantLeaving(*this, linkLost);
    leaveDistribution();
}

// Returns a reference to the member itself, so that commit() and rollback() can clear it once the
// transaction has ended. The shared pointer behind it may be empty.
std::shared_ptr<FirebirdTransaction> &FirebirdSession::transactionToEnd()
{
    if (m_part)
        throw DriverFailure {sqldriver::NotSupported,
                             "The transaction spans several databases: it is committed or rolled "
                             "back as a whole"};
    if (m_explicit)
        return m_explicit;
    if (!m_options->autoCommit)
        return m_shared;
    throw DriverFailure {sqldriver::InvalidTransactionId, "No transaction is active"};
}

void FirebirdSession::commit()
{
    requireAttached();
    auto &transaction = transactionToEnd();
    // With AutoCommit off and nothing run since the last end, there is nothing to commit. A
    // refused commit keeps the transaction, for the caller to roll back.
    if (transaction && transaction->isOpen())
        transaction->commit();
    transaction.reset();
}

void FirebirdSession::rollback()
{
    requireAttached();
    auto &transaction = transactionToEnd();
    if (transaction && transaction->isOpen()) {
        try {
            transaction->rollback();
        } catch (...) {
            // Whatever stopped the rollback, the transaction is no use to anyone any more.
            transaction->abandon(m_linkLost);
            // Clearing the member before the rethrow lets the session begin anew, whereas a failed
            // commit() leaves it set.
            transaction.reset();
            throw;
        }
    }
    transaction.reset();
}

} // namespace fbdriver
