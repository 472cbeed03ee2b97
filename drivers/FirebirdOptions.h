#pragma once

#include "sqldriver/SqlDriver.h"

#include <cstdint>
#include <string>

namespace fbdriver {

// The connection options as the program set them; failures are thrown as DriverFailure.
struct FirebirdOptions
{
    bool autoCommit = true;
    bool waitOnLocks = true;
    bool commitRetain = false;
    bool trimChar = false;
    // Firebird calls always block until the server answers; kept only to be read back.
    bool blockingMode = true;
    // Operating-system logins exist only for Windows servers; kept only to be read back.
    bool osAuthentication = false;
    // A Firebird attachment holds any number of transactions; kept only to be read back.
    bool multipleTransaction = false;
    // Blob text is read whole by the server's own conversion; kept only to be read back.
    std::int32_t blobSize = -1;
    std::int32_t transIsolation = sqldriver::ReadCommitted;
    std::int32_t sqlDialect = 3;
    // Seconds; 0 leaves the client's own time-out.
    std::int32_t connectionTimeout = 0;
    std::string roleName;
    std::string hostName;
    std::string serverPort;
    // Empty asks for UTF8.
    std::string serverCharSet;
    // Firebird has no free-form connection text; kept only to be read back.
    std::string customString;

    void set(sqldriver::ConnectionOption option, std::int32_t value);
    void setString(sqldriver::ConnectionOption option, const char *value);
    std::int32_t get(sqldriver::ConnectionOption option) const;

    // host[/port]:database when a host is named, else the database as given.
    std::string attachString(const std::string &database) const;
    std::string connectionCharSet() const;
};

} // namespace fbdriver
