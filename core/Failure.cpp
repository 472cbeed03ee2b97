/*
 * Builds the failure objects, each holding its text as a QString and as UTF-8 bytes, so that
 * what() can return a pointer without converting.
 */
#include "Failure.h"

#if defined(__GNUC__)
#define RAISE_ADDRESS() __builtin_extract_return_addr(__builtin_return_address(0))
#elif defined(_MSC_VER)
#include <intrin.h>
#define RAISE_ADDRESS() _ReturnAddress()
#else
#define RAISE_ADDRESS() nullptr
#endif

// Not inlined, so the return address is the code that raised the failure.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
TFailure::TFailure(const QString &message)
    : m_message(message)
    , m_utf8(message.toUtf8())
    , m_raiseAddress(RAISE_ADDRESS())
{ }

QString TFailure::fromComponent(const QString &componentName, const QString &text)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the name stays as it
    // is.
    return QStringLiteral("%1: %2").arg(componentName, text);
}

TSilentAbort::TSilentAbort()
    : TFailure(QString())
{ }

TConvertFailure TConvertFailure::notAnInteger(const QString &text)
{
    return TConvertFailure(QStringLiteral("'%1' is not a valid integer value").arg(text));
}
