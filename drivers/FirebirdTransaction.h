#pragma once

#include "FirebirdClient.h"
#include "FirebirdOptions.h"

#include <cstdint>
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

    // The transaction parameter block for the access, the isolation and the options' lock
    // waiting.
    struct Parameters
    {
        unsigned char bytes[6] = {};
        unsigned length = 0;
    };
    static Parameters parameters(const FirebirdOptions &options, Access access,
                                 sqldriver::TransIsolation isolation);

    FirebirdTransaction(std::shared_ptr<FirebirdClient> client, Firebird::IAttachment *attachment,
                        const FirebirdOptions &options, Access access,
                        sqldriver::TransIsolation isolation);
    // One attachment's part of a transaction over several databases: statements run in it as in
    // any other, but it is ended only with the whole, and letting go of it ends nothing.
    FirebirdTransaction(std::shared_ptr<FirebirdClient> client, Ref<Firebird::ITransaction> part);
    // Rolls back what is still open, but a part.
    ~FirebirdTransaction();

    FirebirdTransaction(const FirebirdTransaction &) = delete;
    FirebirdTransaction &operator=(const FirebirdTransaction &) = delete;

    bool isOpen() const { return bool(m_handle); }
    bool isPart() const { return m_isPart; }
    Firebird::ITransaction *handle() const { return m_handle.get(); }
    // The transaction's number in its database; asks the database.
    std::int64_t number() const;

    // A commit the database refuses leaves the transaction open, to be rolled back.
    void commit();
    void commitRetaining();
    void rollback();
    // The last word on a transaction whose connection goes: rolls back, unless the link is
    // known to be gone or it is a part, and lets go of the handle whatever happens.
    void abandon(bool linkLost = false) noexcept;

private:
    const std::shared_ptr<FirebirdClient> m_client;
    Ref<Firebird::ITransaction> m_handle;
    const bool m_isPart = false;
};

} // namespace fbdriver
