#include "FirebirdSession.h"

#include "FirebirdObject.h"

#include <utility>

namespace fbdriver {

FirebirdSession::FirebirdSession(std::shared_ptr<FirebirdClient> client,
                                 std::shared_ptr<const FirebirdOptions> options)
    : m_client(std::move(client))
    , m_options(std::move(options))
{ }

FirebirdSession::~FirebirdSession()
{
    // The connection detaches on disconnect() and release(); this only catches a session whose
    // last holder went without either, when nobody is left to hear of a failure.
    try {
        detach();
    } catch (...) { }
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
    if (m_options->connectionTimeout > 0)
        dpb->insertInt(&status, isc_dpb_connect_timeout, m_options->connectionTimeout);

    m_attachment = m_client->provider()->attachDatabase(
        &status, m_options->attachString(database).c_str(), dpb->getBufferLength(&status),
        dpb->getBuffer(&status));
}

void FirebirdSession::detach()
{
    if (!m_attachment)
        return;
    // Firebird refuses to detach while transactions are open, those of cursors included.
    for (const auto &started : m_started) {
        if (const auto transaction = started.lock())
            transaction->abandon();
    }
    m_started.clear();
    m_explicit.reset();
    m_shared.reset();

    Firebird::IAttachment *attachment = std::exchange(m_attachment, nullptr);
    try {
        ThrowingStatus status(*m_client);
        attachment->detach(&status);
    } catch (...) {
        // Firebird lets go of the handle itself only when detaching succeeds.
        attachment->release();
        throw;
    }
}

void FirebirdSession::requireAttached() const
{
    if (!m_attachment)
        throw DriverFailure {sqldriver::InvalidHandle, "The connection is not open"};
}

std::shared_ptr<FirebirdTransaction> FirebirdSession::startTransaction()
{
    std::erase_if(m_started, [](const auto &started) { return started.expired(); });
    m_started.reserve(m_started.size() + 1);
    auto transaction = std::make_shared<FirebirdTransaction>(m_client, m_attachment, *m_options);
    m_started.push_back(transaction);
    return transaction;
}

StatementTransaction FirebirdSession::transactionForStatement()
{
    requireAttached();
    if (m_explicit)
        return {m_explicit, StatementTransaction::End::Keep};
    if (!m_options->autoCommit || m_options->commitRetain) {
        if (!m_shared || !m_shared->isOpen())
            m_shared = startTransaction();
        return {m_shared,
                m_options->autoCommit ? StatementTransaction::End::CommitRetaining
                                      : StatementTransaction::End::Keep};
    }
    return {startTransaction(), StatementTransaction::End::Commit};
}

void FirebirdSession::statementDone(StatementTransaction &scope, bool succeeded)
{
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
                transaction->abandon();
                throw;
            }
        } else {
            transaction->abandon();
        }
        break;
    }
}

void FirebirdSession::beginTransaction()
{
    requireAttached();
    if (m_explicit || (!m_options->autoCommit && m_shared && m_shared->isOpen()))
        throw DriverFailure {sqldriver::LocalTransactionActive, "A transaction is already active"};
    m_explicit = startTransaction();
}

std::shared_ptr<FirebirdTransaction> &FirebirdSession::transactionToEnd()
{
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
    // With AutoCommit off and nothing run since the last end, there is nothing to commit.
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
            transaction->abandon();
            transaction.reset();
            throw;
        }
    }
    transaction.reset();
}

} // namespace fbdriver
