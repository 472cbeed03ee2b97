// The error box's "." rule and the last-resort text: the message, the exception's class name,
// the module name and the module offset (up to eight bytes, little-endian), separated by a zero
// byte.

#include "FuzzCheck.h"

#include "core/FailureText.h"

#include <QString>

using namespace FailureText;
using namespace Qt::StringLiterals;

namespace {

// A "." is added, only one, only to a message whose last character sorts after ".".
void checkBoxText(const QString &message)
{
    const QString text = boxText(message);
    const bool wantsPeriod = !message.isEmpty() && message.back() > u'.';
    FUZZ_CHECK(text == (wantsPeriod ? message + u'.' : message));
    FUZZ_CHECK(boxText(text) == text);
}

quintptr offsetFrom(const QByteArray &bytes)
{
    quintptr offset = 0;
    for (qsizetype i = std::min<qsizetype>(bytes.size(), sizeof offset); i-- > 0;)
        offset = offset << 8 | static_cast<std::uint8_t>(bytes[i]);
    return offset;
}

// Every part stands as given, none read as a place holder of another; the message ends with
// one "." unless it is empty or has its own.
void checkLastResortText(const QString &className, const QString &moduleName, quintptr offset,
                         const QString &message)
{
    const QString address = u"%1"_s.arg(offset, QT_POINTER_SIZE * 2, 16, QChar(u'0')).toUpper();
    const QString period = message.isEmpty() || message.endsWith(u'.') ? QString() : u"."_s;
    const QString expected = u"Exception "_s + className + u" in module "_s + moduleName + u" at "_s
        + address + u".\r\n"_s + message + period + u"\r\n"_s;
    FUZZ_CHECK(lastResortText(className, moduleName, offset, message) == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QList<QByteArray> parts = fuzzinput::fields(data, size, 4);
    const QString message = QString::fromUtf8(parts[0]);
    checkBoxText(message);
    checkLastResortText(QString::fromUtf8(parts[1]), QString::fromUtf8(parts[2]),
                        offsetFrom(parts[3]), message);
    return 0;
}
