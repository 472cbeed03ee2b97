#include "FirebirdTransaction.h"

#include <utility>

namespace fbdriver {

FirebirdTransaction::FirebirdTransaction(std::shared_ptr<FirebirdClient> client,
                                         Firebird::IAttachment *attachment,
                                         const FirebirdOptions &options, Access access,
                                         sqldriver::TransIsolation isolation)
    : m_client(std::move(client))
{
    // Written out here rather than with the client's parameter block builder, which costs more
    // than the rest of a short statement.
    static const unsigned char reading[]
        = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version};
    const unsigned char lockWait = options.waitOnLocks ? isc_tpb_wait : isc_tpb_nowait;
    const unsigned char repeatableRead[]
        = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, lockWait};
    // Firebird has no dirty read: a dirty-read request reads committed data.
    const unsigned char readCommitted[]
        = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, lockWait};

    ThrowingStatus status(*m_client);
    if (access == Access::Reading)
        m_handle = Ref(attachment->startTransaction(&status, sizeof reading, reading));
    else if (isolation == sqldriver::RepeatableRead)
        m_handle
            = Ref(attachment->startTransaction(&status, sizeof repeatableRead, repeatableRead));
    else
        m_handle = Ref(attachment->startTransaction(&status, sizeof readCommitted, readCommitted));
}

FirebirdTransaction::~FirebirdTransaction()
{
    abandon();
}

// Firebird gives the handle back itself when a commit or rollback succeeds.
void FirebirdTransaction::commit()
{
    ThrowingStatus status(*m_client);
    m_handle->commit(&status);
    m_handle.forget();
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
    m_handle.forget();
}

void FirebirdTransaction::abandon(bool linkLost) noexcept
{
    if (!m_handle || linkLost) {
        m_handle.reset();
        return;
    }
    CheckingStatus status(*m_client);
    m_handle->rollback(&status);
    if (status.failed())
        m_handle.reset();
    else
        m_handle.forget();
}

} // namespace fbdriver
