#pragma once

#include <QString>

#include <exception>

// The boxes with which failures reach the operator; their texts are FailureText's.
namespace FailureReport {

// The plain system error box: error icon, one OK button, the application title as caption.
void showErrorBox(const QString &caption, const QString &text);

// The last-resort report of a failure, in a box captioned "Application Error" when there is an
// application object to show it, and on standard error in any case.
void showLastResort(std::exception_ptr failure);

} // namespace FailureReport
