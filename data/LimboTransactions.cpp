#include "LimboTransactions.h"

#include "SQLDataSet.h"

namespace limbotransactions {

namespace {

const QString limboQuery
    = QStringLiteral("select RDB$TRANSACTION_ID, RDB$TRANSACTION_STATE,"
                     " cast(RDB$TRANSACTION_DESCRIPTION as varchar(32765) character set octets)"
                     " from RDB$TRANSACTIONS order by RDB$TRANSACTION_ID");

// Firebird's transaction description: a version byte, then items of a kind byte, a length byte
// and that many bytes. A host item applies to the participants after it; each database item
// begins a participant, whose transaction item follows.
constexpr char descriptionVersion = 1;
enum Item : char { HostSite = 1, DatabasePath = 2, TransactionId = 3 };

} // namespace

QList<TLimboParticipant> participants(const QByteArray &description)
{
    QList<TLimboParticipant> found;
    if (description.isEmpty() || description[0] != descriptionVersion)
        return found;
    QString host;
    for (qsizetype at = 1; at + 2 <= description.size();) {
        const char kind = description[at];
        const auto length = static_cast<unsigned char>(description[at + 1]);
        const QByteArray value = description.mid(at + 2, length);
        if (value.size() < length)
            break;
        at += 2 + length;
        switch (kind) {
        case HostSite:
            host = QString::fromUtf8(value);
            break;
        case DatabasePath:
            found.append({host, QString::fromUtf8(value), 0});
            break;
        case TransactionId:
            if (!found.isEmpty()) {
                qint64 number = 0;
                for (qsizetype i = 0; i < value.size() && i < 8; ++i)
                    number |= qint64(static_cast<unsigned char>(value[i])) << (8 * i);
                found.last().transaction = number;
            }
            break;
        default:
            // Items of later versions: the participants are still read.
            break;
        }
    }
    return found;
}

QList<TLimboTransaction> list(TSQLConnection &connection)
{
    TSQLDataSet rows;
    rows.setSQLConnection(&connection);
    rows.setCommandText(limboQuery);
    QList<TLimboTransaction> transactions;
    for (rows.open(); !rows.eof(); rows.next()) {
        TLimboTransaction transaction;
        transaction.number = rows.fieldValue(0).utf8.toByteArray().toLongLong();
        transaction.state = rows.fieldValue(1).utf8.toByteArray().toInt();
        transaction.description = rows.fieldValue(2).utf8.toByteArray();
        transaction.participants = participants(transaction.description);
        transactions.append(transaction);
    }
    rows.close();
    return transactions;
}

} // namespace limbotransactions
