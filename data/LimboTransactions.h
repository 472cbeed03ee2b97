#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class TSQLConnection;

// One participant of a transaction over several databases, as Firebird's own description of the
// transaction names it (what `gfix -list` prints).
struct TLimboParticipant
{
    // The computer the transaction ran on.
    QString host;
    // The database as the participant's connection named it: a file path, or host[/port]:path.
    QString database;
    // The transaction's number in that database.
    qint64 transaction = 0;

    bool operator==(const TLimboParticipant &) const = default;
};

// A row of the database's RDB$TRANSACTIONS: a transaction that phase one of a distributed
// transaction reached. Firebird keeps the row while the transaction is in limbo, after it is
// settled by its number, and after a rollback that followed phase one; a transaction committed
// in phase two leaves none.
struct TLimboTransaction
{
    enum State { InLimbo = 1, Committed = 2, RolledBack = 3 };

    qint64 number = 0;
    // RDB$TRANSACTION_STATE: a State, or 0 when empty.
    int state = 0;
    // As stored, in Firebird's format; empty when there is none.
    QByteArray description;
    // Read from the description, in its order; none when it holds none.
    QList<TLimboParticipant> participants;
};

namespace limbotransactions {

// Every row of RDB$TRANSACTIONS of the connection's database, lowest number first, read as any
// query of the connection (outside a transaction of the program's own: committed rows only). Any
// user of the database may read them. Failures are raised as the connection's own.
QList<TLimboTransaction> list(TSQLConnection &connection);

// The participants a transaction description names; those of a description in another format
// are left out.
QList<TLimboParticipant> participants(const QByteArray &description);

} // namespace limbotransactions
