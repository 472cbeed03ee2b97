#pragma once

#include <QString>

// How a failure's message reads where the operator sees it: in the window's error box, on the
// command line's standard error, and in the last-resort report.
namespace FailureText {

// The message as it is shown: a "." is added when the last character sorts after "." (letters,
// digits, ":", "?", and every double-byte character).
QString boxText(const QString &message);

// "Exception %s in module %s at %p.\r\n%s%s\r\n", for a failure that no report handles.
QString lastResortText(const QString &className, const QString &moduleName, quintptr moduleOffset,
                       const QString &message);

} // namespace FailureText
