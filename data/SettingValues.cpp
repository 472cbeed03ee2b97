/*
 * Turns setting texts into typed values. The two number readers throw on a text they cannot read,
 * while isTrue() falls back to false and isolationLevel() to read committed. isTrue() and
 * toInteger() trim first; the other two take the value as it stands.
 */
#include "SettingValues.h"

#include "core/Failure.h"

#include <algorithm>

namespace settingvalue {

QString trimmed(QStringView text)
{
    const auto isSpaceOrControl = [](QChar ch) {
        const char16_t code = ch.unicode();
        // The second range holds DEL and the C1 controls; a no-break space (U+00A0) lies just
        // above it and is kept.
        return code <= 0x20 || (code >= 0x7F && code <= 0x9F);
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrControl(text[begin]))
        ++begin;
    while (end > begin && isSpaceOrControl(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

bool isTrue(const QString &value)
{
    return trimmed(value).compare(u"TRUE", Qt::CaseInsensitive) == 0;
}

qint32 toInteger(const QString &value)
{
    const QString text = trimmed(value);
    bool ok = false;
    // The conversion also fails on an empty text and on overflow: "2147483648" is refused.
    const qint32 number = text.toInt(&ok, 10);
    if (!ok)
        throw TConvertFailure::notAnInteger(text);
    return number;
}

qint32 toHexInteger(const QString &value)
{
    // Digits only: no sign, no "0x", no spaces, at most 32 bits.
    const auto isHexDigit = [](QChar ch) {
        const char16_t code = ch.unicode();
        return (code >= u'0' && code <= u'9') || (code >= u'a' && code <= u'f')
            || (code >= u'A' && code <= u'F');
    };
    // all_of() holds for an empty range, hence the separate test. toUInt() alone would accept
    // surrounding spaces and a "0x" prefix.
    const bool allHexDigits
        = !value.isEmpty() && std::all_of(value.begin(), value.end(), isHexDigit);
    bool ok = false;
    const quint32 number = allHexDigits ? value.toUInt(&ok, 16) : 0;
    if (!ok)
        throw TConvertFailure::notAnInteger(u'$' + value);
    // The 32 bits are kept and reread as signed: "FFFFFFFF" gives -1.
    return static_cast<qint32>(number);
}

sqldriver::TransIsolation isolationLevel(const QString &value)
{
    const QString level = value.toLower();
    if (level == u"repeatableread")
        return sqldriver::RepeatableRead;
    if (level == u"dirtyread")
        return sqldriver::DirtyRead;
    return sqldriver::ReadCommitted;
}

} // namespace settingvalue
