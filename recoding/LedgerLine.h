#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

class QJsonValue;
class TJsonWriter;

// A ledger line (a row of ACC_MAST) as a run records it, one to a line of the run's lines file:
//
//     {"key":"8000000001000000","code":"1103","name":{"hex":"B9734AAA"},"version":1217}
//
// The key is Firebird's RDB$DB_KEY, the code and name are the exact bytes the line carried before
// the run (text as a string, bytes that are no UTF-8 text as their hex, SQL null as null), and
// version is the number of the transaction that wrote the version of the line the run found
// (RDB$RECORD_VERSION). An undo records the code and name it wrote back instead, and in
// "restores" the version whose code and name those were.
struct TLedgerLine
{
    QByteArray key;
    // None for SQL null.
    std::optional<QByteArray> code;
    std::optional<QByteArray> name;
    qint64 version = 0;
    std::optional<qint64> restores;

    // The line as one line of JSON, without its line break.
    QByteArray toJson() const;
    // A line as toJson() wrote it; none when the text is not one.
    static std::optional<TLedgerLine> fromJson(QByteArrayView json);

    // A code or a name as the lines file holds it: text as a string, bytes that are no UTF-8 text
    // as {"hex":"..."}, SQL null as null.
    static void writeValue(TJsonWriter &json, const std::optional<QByteArray> &value);
    // What writeValue() wrote, as bytes; false when the JSON is not a value it writes.
    static bool readValue(const QJsonValue &json, std::optional<QByteArray> &value);

    // A value as a refusal shows it: the text, its bytes in hex when they are no UTF-8 text, or
    // "null".
    static QString shown(const std::optional<QByteArray> &value);
    // How the operator is told which line: "key " and the key in hex.
    QString identity() const;
};
