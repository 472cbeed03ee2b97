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
    std::int32_t transIsolation = sqldriver::ReadCommitted;
    std::int32_t sqlDialect = 3;
    // Seconds; 0 leaves the client's own time-out.
    std::int32_t connectionTimeout = 0;
    std::string roleName;
    std::string hostName;
    std::string serverPort;
    // Empty asks for UTF8.
    std::string serverCharSet;

    void set(sqldriver::ConnectionOption option, std::int32_t value);
    void setString(sqldriver::ConnectionOption option, const char *value);
    // Only MaxActiveStatements is read.
    std::int32_t get(sqldriver::ConnectionOption option) const;

    // host[/port]:database when a host is named, else the database as given.
    std::string attachString(const std::string &database) const;
    std::string connectionCharSet() const;
};

} // namespace fbdriver
