/*
 * Turns a ledger line into one JSON object and back. toJson() sends the code and name through
 * writeValue(), which picks one of three forms; fromJson() takes the members by name, in whatever
 * order they stand, and hands them to readValue() and readVersion(). One refusal there drops the
 * whole line, so a caller gets a complete line or none.
 */
#include "LedgerLine.h"

#include "JsonWriter.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

bool readVersion(const QJsonValue &json, qint64 &version)
{
    if (!json.isDouble())
        return false;
    // A number with a fraction, such as 12.5, also comes back as the default -1, so one test
    // refuses it together with negative numbers.
    version = json.toInteger(-1);
    return version >= 0;
}

} // namespace

void TLedgerLine::writeValue(TJsonWriter &json, const std::optional<QByteArray> &value)
{
    if (!value) {
        json.null();
    } else if (value->isValidUtf8()) {
        // Empty bytes are valid UTF-8 and become "", which keeps them apart from SQL null.
        json.string(QByteArrayView(*value));
    } else {
        json.beginObject();
        json.key("hex");
        json.hexString(*value);
        json.endObject();
    }
}

bool TLedgerLine::readValue(const QJsonValue &json, std::optional<QByteArray> &value)
{
    if (json.isNull()) {
        value.reset();
        return true;
    }
    if (json.isString()) {
        value = json.toString().toUtf8();
        return true;
    }
    // On a number, boolean or array the lookup gives undefined, so the string test refuses them
    // like an object without this member.
    const QJsonValue hex = json[QLatin1String("hex")];
    if (!hex.isString())
        return false;
    const QByteArray digits = hex.toString().toLatin1();
    // The digits "B9x73" decode to the bytes B9 73, whose hex "B973" is not what was read.
    value = QByteArray::fromHex(digits);
    // fromHex() skips what is not a digit; a line damaged there must not read as other bytes.
    return value->toHex().toUpper() == digits;
}

QByteArray TLedgerLine::toJson() const
{
    QByteArray line;
    TJsonWriter json(line);
    json.beginObject();
    json.key("key");
    json.hexString(key);
    json.key("code");
    writeValue(json, code);
    json.key("name");
    writeValue(json, name);
    json.key("version");
    json.number(version);
    if (restores) {
        json.key("restores");
        json.number(*restores);
    }
    json.endObject();
    return line;
}

std::optional<TLedgerLine> TLedgerLine::fromJson(QByteArrayView json)
{
    // Text that does not parse gives an empty object, whose missing key is refused next.
    const QJsonObject object = QJsonDocument::fromJson(json.toByteArray()).object();
    const QJsonValue key = object[QLatin1String("key")];
    if (!key.isString())
        return std::nullopt;
    TLedgerLine line;
    const QByteArray keyDigits = key.toString().toLatin1();
    line.key = QByteArray::fromHex(keyDigits);
    if (line.key.isEmpty() || line.key.toHex().toUpper() != keyDigits
        || !readValue(object[QLatin1String("code")], line.code)
        || !readValue(object[QLatin1String("name")], line.name)
        || !readVersion(object[QLatin1String("version")], line.version))
        return std::nullopt;
    // The member may be absent, but one that is present must hold a version: null is refused.
    if (const QJsonValue restores = object[QLatin1String("restores")]; !restores.isUndefined()) {
        qint64 version = 0;
        if (!readVersion(restores, version))
            return std::nullopt;
        line.restores = version;
    }
    return line;
}

QString TLedgerLine::shown(const std::optional<QByteArray> &value)
{
    if (!value)
        return QStringLiteral("null");
    if (value->isValidUtf8())
        return QString::fromUtf8(*value);
    return QStringLiteral("0x") + QString::fromLatin1(value->toHex().toUpper());
}

QString TLedgerLine::identity() const
{
    return QStringLiteral("key ") + QString::fromLatin1(key.toHex().toUpper());
}
