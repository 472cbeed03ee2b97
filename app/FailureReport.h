#pragma once

#include <QString>

#include <exception>

// The texts and boxes with which failures reach the operator.
namespace FailureReport {

// The message as the error box shows it: a "." is added when the last character sorts after
// "." (letters, digits, ":", "?", and every double-byte character).
QString boxText(const QString &message);

// "Exception %s in module %s at %p.\r\n%s%s\r\n", for a failure that no report handles.
QString lastResortText(const QString &className, const QString &moduleName, quintptr moduleOffset,
                       const QString &message);

// The plain system error box: error icon, one OK button, the application title as caption.
void showErrorBox(const QString &caption, const QString &text);

// The last-resort report of a failure, in a box captioned "Application Error" when there is an
// application object to show it, and on standard error in any case.
void showLastResort(std::exception_ptr failure);

} // namespace FailureReport
