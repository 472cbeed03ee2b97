#pragma once

#include "sqldriver/Ref.h"
#include "sqldriver/SqlDriver.h"

#include <QList>
#include <QStringList>
#include <QVariant>

#include <utility>

// Reaching libsqlfb.so the way the program does: loaded by its bare name, through its entry
// point and the driver contract only.
namespace driverharness {

using sqldriver::Ref;

// The entry point of libsqlfb.so; null when the library or the entry point is missing.
sqldriver::GetDriverFunc entryPoint();
// A driver over libfbclient.so.2.
Ref<sqldriver::ISQLDriver> loadDriver();

// The object's own message for its last failure.
QString messageOf(sqldriver::ISQLObject *object);

// Connection options: an int sets a number or a boolean, a QString a text.
using Options = QList<std::pair<sqldriver::ConnectionOption, QVariant>>;

// What a call or a statement came to: its code and, on failure, the failing object's message.
struct Outcome
{
    sqldriver::TResult code = sqldriver::Success;
    QString message;
};

// A connection made with the options, as SYSDBA unless another user is given; on failure null,
// with the outcome in *failure.
Ref<sqldriver::ISQLConnection> connectTo(sqldriver::ISQLDriver *driver, const QString &database,
                                         const QString &password = {}, const Options &options = {},
                                         Outcome *failure = nullptr,
                                         const QString &userName = QStringLiteral("SYSDBA"));

// One statement run to its end: prepared, bound ("?" markers, a null QString binds SQL null),
// executed and its rows read.
struct Run : Outcome
{
    QStringList columns;
    // SQL null reads as a null QString.
    QList<QStringList> rows;
    qint64 rowsAffected = -1;
    bool gaveCursor = false;
};
Run run(sqldriver::ISQLConnection *connection, const QString &sql,
        const QStringList &parameters = {});

} // namespace driverharness
