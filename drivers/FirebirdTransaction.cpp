/*
 * Builds the parameter block, starts a Firebird transaction with it and ends that transaction by
 * commit, rollback or, at the latest, the abandon() in the destructor. The handle is the only
 * state that changes: commit() and rollback() forget it on success, while a failure throws first
 * and leaves the transaction open. Apart from abandon(), the methods use the handle unchecked, so
 * they need an open transaction.
 */
#include "FirebirdTransaction.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace fbdriver {

FirebirdTransaction::Parameters FirebirdTransaction::parameters(const FirebirdOptions &options,
                                                                Access access,
                                                                sqldriver::TransIsolation isolation)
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

    Parameters block;
    const auto take = [&block](const auto &bytes) {
        block.length = static_cast<unsigned>(std::size(bytes));
        // The longest list has five bytes and Parameters holds six, so a list of more than six
        // needs a larger array there.
        std::copy(std::begin(bytes), std::end(bytes), block.bytes);
    };
    // Reading takes precedence over the isolation: RepeatableRead asked for with Access::Reading
    // still gives the read-committed block, and the lock waiting plays no part.
    if (access == Access::Reading)
        take(reading);
    else if (isolation == sqldriver::RepeatableRead)
        take(repeatableRead);
    else
        take(readCommitted);
    return block;
}

FirebirdTransaction::FirebirdTransaction(std::shared_ptr<FirebirdClient> client,
                                         Firebird::IAttachment *attachment,
                                         const FirebirdOptions &options, Access access,
                                         sqldriver::TransIsolation isolation)
    : m_client(std::move(client))
{
    const Parameters block = parameters(options, access, isolation);
    ThrowingStatus status(*m_client);
    m_handle = Ref(attachment->startTransaction(&status, block.length, block.bytes));
}

FirebirdTransaction::FirebirdTransaction(std::shared_ptr<FirebirdClient> client,
                                         Ref<Firebird::ITransaction> part)
    : m_client(std::move(client))
    , m_handle(std::move(part))
    , m_isPart(true)
{ }

FirebirdTransaction::~FirebirdTransaction()
{
    abandon();
}

std::int64_t FirebirdTransaction::number() const
{
    static const unsigned char items[] = {isc_info_tra_id, isc_info_end};
    unsigned char answer[32] = {};
    ThrowingStatus status(*m_client);
    m_handle->getInfo(&status, sizeof items, items, sizeof answer, answer);
    // The item, a two-byte length, then the number in that many bytes, lowest first.
    if (answer[0] != isc_info_tra_id)
        throw std::runtime_error("The database did not tell the transaction's number");
    // A length of 4 followed by the bytes 44, 1, 0, 0 gives 44 + 1 * 256 = 300. The cap of eight
    // keeps the shifts within 64 bits and the reads within the answer.
    const unsigned length = std::min(answer[1] | (answer[2] << 8), 8);
    std::int64_t number = 0;
    for (unsigned i = 0; i < length; ++i)
        number |= std::int64_t(answer[3 + i]) << (8 * i);
    return number;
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
    // The handle is kept, because a retaining commit leaves the transaction open under it for the
    // next statement.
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
    // Without a handle, as after commit() or an earlier abandon(), there is nothing to roll back,
    // so the destructor may call this again.
    if (!m_handle || linkLost || m_isPart) {
        m_handle.reset();
        return;
    }
    // A status that is checked, not thrown, since an exception leaving a noexcept function would
    // end the process.
    CheckingStatus status(*m_client);
    m_handle->rollback(&status);
    if (status.failed())
        m_handle.reset();
    else
        m_handle.forget();
}

} // namespace fbdriver
