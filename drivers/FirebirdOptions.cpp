/*
 * Stores the connection options one at a time and turns them into what an attach needs. Numbers
 * come in through set() and texts through setString(); each refuses the other kind, and a refusal
 * is thrown as DriverFailure before anything is stored, so the earlier value stays. attachString()
 * and connectionCharSet() then derive the database string and the character set that
 * FirebirdSession::attach() hands to the client.
 */
#include "FirebirdOptions.h"

#include "FirebirdObject.h"

namespace fbdriver {

using sqldriver::ConnectionOption;

namespace {

[[noreturn]] void refuse(ConnectionOption option, const char *why)
{
    throw DriverFailure {sqldriver::InvalidParameter,
                         "Connection option " + std::to_string(static_cast<int>(option)) + " "
                             + why};
}

} // namespace

void FirebirdOptions::set(ConnectionOption option, std::int32_t value)
{
    switch (option) {
    case ConnectionOption::AutoCommit:
        // Any non-zero number, negative ones included, switches the option on.
        autoCommit = value != 0;
        break;
    case ConnectionOption::BlockingMode:
    case ConnectionOption::OsAuthentication:
    case ConnectionOption::MultipleTransaction:
    case ConnectionOption::BlobSize:
        // Firebird calls always wait for the server, operating-system logins exist only for
        // Windows servers, an attachment holds any number of transactions and the server reads
        // blob text whole: these change nothing here.
        break;
    case ConnectionOption::WaitOnLocks:
        waitOnLocks = value != 0;
        break;
    case ConnectionOption::CommitRetain:
        commitRetain = value != 0;
        break;
    case ConnectionOption::TransIsolation:
        // The check relies on ReadCommitted being the lowest level and DirtyRead the highest;
        // FirebirdSession::startWriting() later casts the stored number to TransIsolation without
        // checking it again.
        if (value < sqldriver::ReadCommitted || value > sqldriver::DirtyRead)
            throw DriverFailure {sqldriver::InvalidIsolationLevel,
                                 "Unknown transaction isolation level " + std::to_string(value)};
        transIsolation = value;
        break;
    case ConnectionOption::SqlDialect:
        sqlDialect = value;
        break;
    case ConnectionOption::TrimChar:
        trimChar = value != 0;
        break;
    case ConnectionOption::ConnectionTimeout:
        if (value < 0)
            refuse(option, "takes no negative time-out");
        connectionTimeout = value;
        break;
    case ConnectionOption::MaxActiveStatements:
        // refuse() does not return, so control cannot fall into the text options below.
        refuse(option, "is only read");
    case ConnectionOption::RoleName:
    case ConnectionOption::HostName:
    case ConnectionOption::ServerCharSet:
    case ConnectionOption::ServerPort:
    case ConnectionOption::CustomString:
        refuse(option, "takes a text");
    default:
        throw DriverFailure {sqldriver::NotSupported,
                             "Connection option " + std::to_string(static_cast<int>(option))
                                 + " is not supported"};
    }
}

void FirebirdOptions::setString(ConnectionOption option, const char *value)
{
    // Checked ahead of the switch, because assigning a null pointer to a std::string is undefined.
    if (!value)
        refuse(option, "takes a text, not a null pointer");
    switch (option) {
    case ConnectionOption::RoleName:
        roleName = value;
        break;
    case ConnectionOption::HostName:
        hostName = value;
        break;
    case ConnectionOption::ServerCharSet:
        serverCharSet = value;
        break;
    case ConnectionOption::ServerPort:
        serverPort = value;
        break;
    case ConnectionOption::CustomString:
        // Firebird has no free-form connection text.
        break;
    default:
        refuse(option, "takes no text");
    }
}

std::int32_t FirebirdOptions::get(ConnectionOption option) const
{
    // An attachment takes any number of statements.
    if (option == ConnectionOption::MaxActiveStatements)
        return 0;
    // No return value is needed here, since refuse() throws.
    refuse(option, "is not read");
}

// Host db1, port 3050 and database /data/a.fdb give db1/3050:/data/a.fdb; without the port the
// result is db1:/data/a.fdb. A port without a host is ignored.
std::string FirebirdOptions::attachString(const std::string &database) const
{
    if (hostName.empty())
        return database;
    return hostName + (serverPort.empty() ? "" : "/" + serverPort) + ":" + database;
}

std::string FirebirdOptions::connectionCharSet() const
{
    return serverCharSet.empty() ? "UTF8" : serverCharSet;
}

} // namespace fbdriver
