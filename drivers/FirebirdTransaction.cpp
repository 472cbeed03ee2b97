#include "FirebirdTransaction.h"

#include <utility>

namespace fbdriver {

FirebirdTransaction::FirebirdTransaction(std::shared_ptr<FirebirdClient> client,
                                         Firebird::IAttachment *attachment,
                                         const FirebirdOptions &options)
    : m_client(std::move(client))
{
    // Written out here rather than with the client's parameter block builder: every statement
    // of the program starts a transaction, and the builder's round trips would cost each one.
    const unsigned char lockWait = options.waitOnLocks ? isc_tpb_wait : isc_tpb_nowait;
    const unsigned char repeatableRead[]
        = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, lockWait};
    // Firebird has no dirty read: a dirty-read request reads committed data.
    const unsigned char readCommitted[]
        = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, lockWait};
    ThrowingStatus status(*m_client);
    m_handle = options.transIsolation == sqldriver::RepeatableRead
        ? attachment->startTransaction(&status, sizeof repeatableRead, repeatableRead)
        : attachment->startTransaction(&status, sizeof readCommitted, readCommitted);
}

FirebirdTransaction::~FirebirdTransaction()
{
    abandon();
}

// Firebird lets go of the handle itself when a commit or rollback succeeds.
void FirebirdTransaction::commit()
{
    ThrowingStatus status(*m_client);
    m_handle->commit(&status);
    m_handle = nullptr;
}

void FirebirdTransaction::commitRetaining()
{
    ThrowingStatus status(*m_client);
    m_handle->commitRetaining(&status);
}

void FirebirdTransaction::rollback()
{
    ThrowingStatus status(*m_client);
    m_handle->rollback(&status);
    m_handle = nullptr;
}

void FirebirdTransaction::abandon() noexcept
{
    if (!m_handle)
        return;
    CheckingStatus status(*m_client);
    m_handle->rollback(&status);
    if (status.failed())
        m_handle->release();
    m_handle = nullptr;
}

} // namespace fbdriver
