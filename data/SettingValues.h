#pragma once

#include "sqldriver/SqlDriver.h"

#include <QString>

// How the connection's settings read their values.
namespace settingvalue {

// Without leading and trailing spaces and control characters.
QString trimmed(QStringView text);

// True only for "TRUE" in any letter case, spaces around it allowed.
bool isTrue(const QString &value);

// The trimmed value as a decimal integer; TConvertFailure "'%s' is not a valid integer value"
// with the trimmed value otherwise.
qint32 toInteger(const QString &value);

// The value as a hexadecimal integer, written without prefix; TConvertFailure with "$" and the
// value otherwise.
qint32 toHexInteger(const QString &value);

// "repeatableread" and "dirtyread" in any letter case, untrimmed; anything else reads committed.
sqldriver::TransIsolation isolationLevel(const QString &value);

} // namespace settingvalue
