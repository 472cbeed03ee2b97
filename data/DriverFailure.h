#pragma once

#include "sqldriver/SqlDriver.h"

#include <QString>

// The wording of a failure the database client reports as a non-zero result code.
namespace driverfailure {

// The code's own text ("[0x0015]: Connection failed"), empty for a code without one.
QString codeText(sqldriver::TResult code);

// "Driver Error: %s" with the code's text, CR LF, "SQL Server Error: %s" with the client's
// message; either part only when it exists. Without both: the last failure text, or else
// "Driver Error: Unknown Error Code '%s'" with the code in decimal.
QString compose(sqldriver::TResult code, const QString &clientMessage,
                const QString &lastFailureText);

// The failing object's own explanation; empty when there is no object, it has none, or asking
// for it fails.
QString clientMessage(sqldriver::ISQLObject *failing);

} // namespace driverfailure
