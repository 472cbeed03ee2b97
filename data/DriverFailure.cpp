/*
 * Turns a failed driver call into one readable message. clientMessage() fetches the text held by
 * the failing driver object, codeText() names the result code, and compose() joins the two, the
 * driver's line first. When neither gives any text, compose() falls back to the last failure text
 * it was passed and then to the bare code number, so its result is never empty.
 */
#include "DriverFailure.h"

#include <vector>

namespace driverfailure {

using namespace sqldriver;

QString codeText(TResult code)
{
    // A code with no case here gives an empty string, which makes compose() leave out the driver's
    // line.
    switch (code) {
    case Warning:
        return QStringLiteral("[0x0001]: Warning");
    case NoMemory:
        return QStringLiteral("[0x0002]: Insufficient Memory for Operation");
    case InvalidFieldType:
        return QStringLiteral("[0x0003]: Invalid Field Type");
    case InvalidHandle:
        return QStringLiteral("[0x0004]: Invalid Handle");
    case NotSupported:
        return QStringLiteral("[0x0005]: Operation Not Supported");
    case InvalidTime:
        return QStringLiteral("[0x0006]: Invalid Time");
    case InvalidTranslation:
        return QStringLiteral("[0x0007]: Invalid Data Translation");
    case OutOfRange:
        return QStringLiteral("[0x0008]: Parameter/Column out of Range");
    case InvalidParameter:
        return QStringLiteral("[0x0009]: Invalid Parameter");
    case EndOfResultSet:
        return QStringLiteral("[0x000A]: Result set at EOF");
    case ParameterNotSet:
        return QStringLiteral("Driver Error [0x000B]: Parameter Not Set");
    case InvalidLogin:
        return QStringLiteral("[0x000C] Invalid Username/Password");
    case InvalidPrecision:
        return QStringLiteral("[0x000D]: Invalid Precision");
    case InvalidLength:
        return QStringLiteral("[0x000E]: Invalid Length");
    case InvalidIsolationLevel:
        return QStringLiteral("[0x000F]: Invalid Transaction Isolation Level");
    case InvalidTransactionId:
        return QStringLiteral("[0x0010]: Invalid Transaction ID");
    case DuplicateTransactionId:
        return QStringLiteral("[0x0011]: Duplicate Transaction ID");
    case LocalTransactionActive:
        return QStringLiteral("[0x0013]: Local Transaction already active");
    case MultipleTransactionsDisabled:
        return QStringLiteral("[0x0014]: Multiple Transactions not Enabled");
    case ConnectionFailed:
        return QStringLiteral("[0x0015]: Connection failed");
    case DriverInitFailed:
        return QStringLiteral("[0x0016]: Driver initialization failed");
    case OptimisticLockFailed:
        return QStringLiteral("[0x0017]: Optimistic Locking failed");
    case InvalidRef:
        return QStringLiteral("[0x0018]: Invalid REF");
    case NoTableFound:
        return QStringLiteral("[0x0019]: No table found");
    case NoMoreData:
        return QStringLiteral("[0x0064]: No more data");
    case SqlError:
        return QStringLiteral("[0x0065]: SQL Error");
    default:
        return {};
    }
}

QString compose(TResult code, const QString &clientMessage, const QString &lastFailureText)
{
    QString message;
    const QString text = codeText(code);
    // SqlError with the client text "deadlock" gives "Driver Error: [0x0065]: SQL Error" and, on a
    // second line, "SQL Server Error: deadlock".
    if (!text.isEmpty())
        message = QStringLiteral("Driver Error: %1").arg(text);
    if (!clientMessage.isEmpty()) {
        if (!message.isEmpty())
            message += QLatin1String("\r\n");
        message += QStringLiteral("SQL Server Error: %1").arg(clientMessage);
    }
    // The last failure text counts only when both the code and the client had nothing to say;
    // otherwise it is ignored.
    if (message.isEmpty())
        message = lastFailureText;
    if (message.isEmpty())
        message = QStringLiteral("Driver Error: Unknown Error Code '%1'").arg(code);
    return message;
}

QString clientMessage(ISQLObject *failing)
{
    if (!failing)
        return {};
    std::int32_t length = 0;
    // A refused request and a length of zero or less both count as no message, so the caller gets
    // an empty string and not a second failure.
    if (failing->getErrorMessageLen(&length) != Success || length <= 0)
        return {};
    // One byte more than the reported length, for the terminator: a length of 12 takes 13 bytes,
    // all zero at first.
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
    if (failing->getErrorMessage(buffer.data()) != Success)
        return {};
    // Ends the text whatever the driver wrote in the last byte, because fromUtf8() on a plain
    // pointer reads up to the first zero.
    buffer.back() = '\0';
    return QString::fromUtf8(buffer.data());
}

} // namespace driverfailure
