#pragma once

#include "FirebirdClient.h"
#include "FirebirdOptions.h"

#include <memory>

namespace fbdriver {

// One Firebird transaction, from its start until it is committed or rolled back.
class FirebirdTransaction
{
public:
    enum class Access {
        // Read committed and read only: Firebird starts it already committed, so it may stay
        // open for hours without holding back the server's garbage collection.
        Reading,
        // Reads and writes with the isolation given and the lock waiting of the options.
        Writing,
    };

    FirebirdTransaction(std::shared_ptr<FirebirdClient> client, Firebird::IAttachment *attachment,
                        const FirebirdOptions &options, Access access,
                        sqldriver::TransIsolation isolation);
    // Rolls back what is still open.
    ~FirebirdTransaction();

    FirebirdTransaction(const FirebirdTransaction &) = delete;
    FirebirdTransaction &operator=(const FirebirdTransaction &) = delete;

    bool isOpen() const { return bool(m_handle); }
    Firebird::ITransaction *handle() const { return m_handle.get(); }

    // A commit the database refuses leaves the transaction open, to be rolled back.
    void commit();
    void commitRetaining();
    void rollback();
    // The last word on a transaction whose connection goes: rolls back, unless the link is
    // known to be gone, and lets go of the handle whatever happens.
    void abandon(bool linkLost = false) noexcept;

private:
    const std::shared_ptr<FirebirdClient> m_client;
    Ref<Firebird::ITransaction> m_handle;
};

} // namespace fbdriver
