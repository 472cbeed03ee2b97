#pragma once

#include "FirebirdObject.h"

namespace fbdriver {

// The driver object the entry point gives: hands out connections over one client library.
class FirebirdDriver final : public FirebirdObject<sqldriver::ISQLDriver>
{
public:
    explicit FirebirdDriver(std::shared_ptr<FirebirdClient> client);

    sqldriver::TResult getSQLConnection(sqldriver::ISQLConnection **connection) override;
    sqldriver::TResult setShutdownRequestHandler(sqldriver::ShutdownRequestHandler handler,
                                                 void *context) override;
    sqldriver::TResult
    getDistributedTransaction(sqldriver::ISQLDistributedTransaction **transaction) override;
    void release() override;

private:
    ~FirebirdDriver() = default;
};

} // namespace fbdriver
