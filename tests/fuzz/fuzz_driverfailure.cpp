// The wording of a client failure: a result code (two bytes, little-endian), then the client's
// message and the last failure text, separated by a zero byte.

#include "FuzzCheck.h"

#include "DriverFailure.h"

#include <QString>

using namespace driverfailure;
using namespace Qt::StringLiterals;

namespace {

// A failing driver object that explains itself with the given bytes, as the contract asks.
class ExplainingObject : public sqldriver::ISQLObject
{
public:
    explicit ExplainingObject(const QByteArray &message)
        : m_message(message)
    { }

    sqldriver::TResult getErrorMessageLen(std::int32_t *length) override
    {
        *length = static_cast<std::int32_t>(m_message.size());
        return sqldriver::Success;
    }
    sqldriver::TResult getErrorMessage(char *buffer) override
    {
        std::copy(m_message.constBegin(), m_message.constEnd(), buffer);
        buffer[m_message.size()] = '\0';
        return sqldriver::Success;
    }
    void release() override { }

private:
    QByteArray m_message;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const sqldriver::TResult code = static_cast<sqldriver::TResult>(data[0] | data[1] << 8);
    const QList<QByteArray> texts = fuzzinput::fields(data + 2, size - 2, 2);

    ExplainingObject failing(texts[0]);
    const QString clientText = clientMessage(&failing);
    // The message ends at its first zero byte, as C text does.
    FUZZ_CHECK(clientText == QString::fromUtf8(texts[0].constData()));

    const QString lastFailure = QString::fromUtf8(texts[1]);
    const QString message = compose(code, clientText, lastFailure);
    const QString ownText = codeText(code);
    if (code != sqldriver::Success)
        FUZZ_CHECK(!message.isEmpty());

    const QString driverPart = ownText.isEmpty() ? QString() : u"Driver Error: "_s + ownText;
    const QString serverPart
        = clientText.isEmpty() ? QString() : u"SQL Server Error: "_s + clientText;
    if (!driverPart.isEmpty() && !serverPart.isEmpty())
        FUZZ_CHECK(message == driverPart + u"\r\n"_s + serverPart);
    else if (!driverPart.isEmpty() || !serverPart.isEmpty())
        FUZZ_CHECK(message == driverPart + serverPart);
    else if (!lastFailure.isEmpty())
        FUZZ_CHECK(message == lastFailure);
    else
        FUZZ_CHECK(message == u"Driver Error: Unknown Error Code '%1'"_s.arg(code));
    return 0;
}
