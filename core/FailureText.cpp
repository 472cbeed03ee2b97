/*
 * Finishes failure messages for display, each function with its own test for adding the closing
 * period.
 */
#include "FailureText.h"

namespace FailureText {

QString boxText(const QString &message)
{
    // The period is 0x2E: "Done" gains one, while "Done." and "Done!" (0x21) stay as they are.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

QString lastResortText(const QString &className, const QString &moduleName, quintptr moduleOffset,
                       const QString &message)
{
    const QString period
        = !message.isEmpty() && !message.endsWith(u'.') ? QStringLiteral(".") : QString();
    const QString address
        = QStringLiteral("%1").arg(moduleOffset, QT_POINTER_SIZE * 2, 16, QLatin1Char('0'));
    return QStringLiteral("Exception %1 in module %2 at %3.\r\n%4%5\r\n")
        .arg(className, moduleName, address.toUpper(), message, period);
}

} // namespace FailureText
