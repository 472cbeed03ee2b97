#include "LedgerLine.h"

#include "JsonWriter.h"
#include "core/Failure.h"
#include "data/SQLDataSet.h"

namespace {

// Text as a string; bytes that are no text (a column of character set OCTETS) as their hex.
void writeValue(TJsonWriter &json, const TSQLDataSet::Value &value)
{
    if (value.isNull) {
        json.null();
    } else if (value.utf8.isValidUtf8()) {
        json.string(value.utf8);
    } else {
        json.beginObject();
        json.key("hex");
        json.hexString(value.utf8);
        json.endObject();
    }
}

// What writeValue() writes, as it reads back.
QJsonValue jsonValue(const TSQLDataSet::Value &value)
{
    if (value.isNull)
        return QJsonValue::Null;
    if (value.utf8.isValidUtf8())
        return QString::fromUtf8(value.utf8);
    return QJsonObject {
        {QStringLiteral("hex"), QString::fromLatin1(value.utf8.toByteArray().toHex().toUpper())}};
}

QString shown(const QJsonValue &value)
{
    if (value.isNull())
        return QStringLiteral("null");
    if (value.isObject())
        return QStringLiteral("0x") + value[QLatin1String("hex")].toString();
    return value.toString();
}

} // namespace

TLedgerLine::Columns::Columns(const QStringList &fieldNames, bool keyFirst)
{
    if (keyFirst)
        m_key = 0;
    for (int i = keyFirst ? 1 : 0; i < fieldNames.size(); ++i) {
        if (fieldNames[i] == QLatin1String("ACC_NO")) {
            m_code = i;
        } else if (fieldNames[i] == QLatin1String("ACC_NAME")) {
            m_name = i;
        } else {
            m_others.append(i);
            m_names.append(fieldNames[i]);
            m_utf8Names.append(fieldNames[i].toUtf8());
        }
    }
    if (m_code < 0 || m_name < 0)
        throw TDatabaseFailure(QStringLiteral("ACC_MAST has no columns ACC_NO and ACC_NAME"));
}

void TLedgerLine::write(TJsonWriter &json, TSQLDataSet &row, const Columns &columns)
{
    json.beginObject();
    json.key("key");
    json.hexString(row.fieldValue(columns.key()).utf8);
    json.key("code");
    writeValue(json, row.fieldValue(columns.code()));
    json.key("name");
    writeValue(json, row.fieldValue(columns.name()));
    json.key("others");
    json.beginObject();
    for (qsizetype i = 0; i < columns.others().size(); ++i) {
        json.key(columns.utf8Names()[i]);
        writeValue(json, row.fieldValue(columns.others()[i]));
    }
    json.endObject();
    json.endObject();
}

TLedgerLine TLedgerLine::fromJson(const QJsonObject &object)
{
    TLedgerLine line;
    line.key = QByteArray::fromHex(object[QLatin1String("key")].toString().toLatin1());
    line.code = object[QLatin1String("code")].toString();
    if (const QJsonValue name = object[QLatin1String("name")]; !name.isNull())
        line.name = name.toString();
    line.otherColumns = object[QLatin1String("others")].toObject();
    return line;
}

QStringList TLedgerLine::changedColumns(TSQLDataSet &row, const Columns &columns) const
{
    QStringList changed;
    for (auto recorded = otherColumns.begin(); recorded != otherColumns.end(); ++recorded) {
        const qsizetype at = columns.names().indexOf(recorded.key());
        if (at < 0 || jsonValue(row.fieldValue(columns.others()[at])) != recorded.value())
            changed.append(recorded.key());
    }
    return changed;
}

QString TLedgerLine::identity() const
{
    QStringList others;
    for (auto column = otherColumns.begin(); column != otherColumns.end(); ++column)
        others.append(column.key() + QLatin1Char('=') + shown(column.value()));
    const QString key = QStringLiteral("key ") + QString::fromLatin1(this->key.toHex().toUpper());
    return others.isEmpty()
        ? key
        : key + QStringLiteral(" (") + others.join(QStringLiteral(", ")) + QLatin1Char(')');
}
