#include "FirebirdTransaction.h"

#include <utility>

namespace fbdriver {

FirebirdTransaction::FirebirdTransaction(std::shared_ptr<FirebirdClient> client,
                                         Firebird::IAttachment *attachment,
                                         const FirebirdOptions &options)
    : m_client(std::move(client))
{
    ThrowingStatus status(*m_client);
    const XpbBuilder tpb = m_client->newXpbBuilder(status, Firebird::IXpbBuilder::TPB);
    tpb->insertTag(&status, isc_tpb_write);
    if (options.transIsolation == sqldriver::RepeatableRead) {
        tpb->insertTag(&status, isc_tpb_concurrency);
    } else {
        // Firebird has no dirty read: a dirty-read request reads committed data.
        tpb->insertTag(&status, isc_tpb_read_committed);
        tpb->insertTag(&status, isc_tpb_rec_version);
    }
    tpb->insertTag(&status, options.waitOnLocks ? isc_tpb_wait : isc_tpb_nowait);
    m_handle = attachment->startTransaction(&status, tpb->getBufferLength(&status),
                                            tpb->getBuffer(&status));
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
