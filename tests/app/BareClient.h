#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The database as the Firebird client's own interface shows it, through no code of the
// program's: how the tests check what a run or an undo left in the ledger.
//
//     bareclient::query(database, password,
//                       "select cast(LINE_NO as varchar(9)), ACC_NO, ACC_NAME from ACC_MAST")
//
// Each call attaches as SYSDBA with UTF8, runs one statement in a transaction of its own,
// commits and detaches. A failure is recorded in the running test, in the client's words.
namespace bareclient {

// The rows of a query whose columns are all text (cast the others in the query); SQL null
// reads as a null QString, bytes (character set OCTETS) as upper-case hex.
QList<QStringList> query(const QString &database, const QString &password, const QString &sql);
// Runs one statement that returns no rows; false when it failed.
bool execute(const QString &database, const QString &password, const QString &sql);

} // namespace bareclient
