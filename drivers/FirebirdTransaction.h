#pragma once

#include "FirebirdClient.h"
#include "FirebirdOptions.h"

#include <memory>

namespace fbdriver {

// One Firebird transaction, from its start until it is committed or rolled back.
class FirebirdTransaction
{
public:
    // Starts a transaction with the isolation and lock waiting of the options.
    FirebirdTransaction(std::shared_ptr<FirebirdClient> client, Firebird::IAttachment *attachment,
                        const FirebirdOptions &options);
    // Rolls back what is still open.
    ~FirebirdTransaction();

    FirebirdTransaction(const FirebirdTransaction &) = delete;
    FirebirdTransaction &operator=(const FirebirdTransaction &) = delete;

    bool isOpen() const { return m_handle != nullptr; }
    Firebird::ITransaction *handle() const { return m_handle; }

    void commit();
    void commitRetaining();
    void rollback();
    // Rolls back and lets go of the handle even when the link is dead and the rollback fails:
    // this is the last word on a transaction whose connection goes.
    void abandon() noexcept;

private:
    const std::shared_ptr<FirebirdClient> m_client;
    Firebird::ITransaction *m_handle = nullptr;
};

} // namespace fbdriver
