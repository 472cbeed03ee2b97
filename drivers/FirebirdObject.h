#pragma once

#include "FirebirdClient.h"
#include "sqldriver/SqlDriver.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace fbdriver {

// A failure the driver itself finds (a call in the wrong state, a bad argument), with its code.
struct DriverFailure
{
    sqldriver::TResult code;
    std::string message;
};

// What every driver object shares: the message of its last failure, and the guard that turns
// anything thrown inside an interface method into a result code and that message, since
// nothing may cross the library's border as an exception.
template<class Interface> class FirebirdObject : public Interface
{
public:
    sqldriver::TResult getErrorMessageLen(std::int32_t *length) override
    {
        if (!length)
            return sqldriver::InvalidParameter;
        *length = static_cast<std::int32_t>(m_errorMessage.size());
        return sqldriver::Success;
    }

    sqldriver::TResult getErrorMessage(char *buffer) override
    {
        if (!buffer)
            return sqldriver::InvalidParameter;
        std::memcpy(buffer, m_errorMessage.c_str(), m_errorMessage.size() + 1);
        return sqldriver::Success;
    }

protected:
    explicit FirebirdObject(std::shared_ptr<FirebirdClient> client)
        : m_client(std::move(client))
    { }
    ~FirebirdObject() = default;

    // Told when a call finds the link to the database gone.
    virtual void linkLost() noexcept { }

    // Runs an action that gives a result code. A failure reported by Firebird gives
    // firebirdFailure, or ConnectionFailed when Firebird says the link is gone.
    template<class Action>
    sqldriver::TResult guard(sqldriver::TResult firebirdFailure, Action &&action) noexcept
    {
        try {
            return action();
        } catch (...) {
            return failWithCurrentException(firebirdFailure);
        }
    }

    sqldriver::TResult fail(sqldriver::TResult code, std::string message) noexcept
    {
        m_errorMessage = std::move(message);
        return code;
    }

    const std::shared_ptr<FirebirdClient> m_client;

private:
    sqldriver::TResult failWithCurrentException(sqldriver::TResult firebirdFailure) noexcept
    {
        try {
            try {
                throw;
            } catch (const DriverFailure &failure) {
                return fail(failure.code, failure.message);
            } catch (const Firebird::FbException &exception) {
                Firebird::IStatus *status = exception.getStatus();
                if (!FirebirdClient::isConnectionLost(status))
                    return fail(firebirdFailure, m_client->formatStatus(status));
                linkLost();
                return fail(sqldriver::ConnectionFailed, m_client->formatStatus(status));
            } catch (const std::bad_alloc &) {
                throw;
            } catch (const std::exception &exception) {
                return fail(firebirdFailure, exception.what());
            } catch (...) {
                return fail(firebirdFailure, "Unknown failure in the Firebird driver");
            }
        } catch (...) {
            // Short enough to fit in the string itself, so keeping it needs no memory.
            m_errorMessage = "Out of memory";
            return sqldriver::NoMemory;
        }
    }

    std::string m_errorMessage;
};

} // namespace fbdriver
