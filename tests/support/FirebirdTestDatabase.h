#pragma once

#include "FirebirdTestServer.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// A fresh Firebird database file for one test, in a temporary folder removed with the object.
//
//     FirebirdTestDatabase database;
//     if (!database.create("create table T (A varchar(10)); insert into T values ('x');"))
//         return;
//     QCOMPARE(database.query("select A from T"), (QList<QStringList> {{"x"}}));
//
// Failures: every function here that can fail records the failure in the running test, in
// isql's or Firebird's own words, and gives false (or no rows); the test then returns.
//
// A file made by create() is used embedded: database() is its path. A file made by
// createForServer() is made embedded while no server has it, and from then on reached only
// through that server: database() is the server's attach string for it.
class FirebirdTestDatabase
{
public:
    FirebirdTestDatabase();

    // A table TX_LOG and a trigger on transaction start that writes a line into it, as some sites
    // log every transaction: a read-only transaction fails as it starts there.
    static const QString LogEveryTransaction;

    // Makes the file with the given default character set (UTF8, BIG_5, ...), then runs the
    // script in it with isql (statements ending in ";", committed at the end).
    bool create(const QString &script, const QString &charSet = QStringLiteral("UTF8"));
    bool createForServer(const FirebirdTestServer &server, const QString &script,
                         const QString &charSet = QStringLiteral("UTF8"));

    QString path() const;
    // What a connection is given as its database: the path, or the server's attach string.
    QString database() const;
    QString userName() const { return QStringLiteral("SYSDBA"); }
    // Empty for an embedded file, which asks for none.
    QString password() const;

    // Runs more SQL with isql. Firebird lets one process at a time open a file embedded, so
    // this needs the file closed in the test's own process; execute() and query() do not.
    bool runScript(const QString &script);
    // Through the bare Firebird client (BareClient.h), which shares no code with the driver
    // library or the program, each in an attachment of its own over UTF8: one statement with
    // "?" parameters bound as text, committed. A null QString binds SQL null.
    std::optional<qint64> execute(const QString &sql, const QStringList &parameters = {});
    // The rows of a query, each value as Firebird itself converts it to text (as a cast to
    // VARCHAR does); SQL null reads as a null QString.
    QList<QStringList> query(const QString &sql, const QStringList &parameters = {});
    // The words Firebird refuses a query with, through the bare client as query() reads; empty
    // when it runs.
    QString queryFailure(const QString &sql);
    // What `gfix -list` prints about the transactions in limbo, as SYSDBA; a null QString, with
    // the test failed, when gfix cannot run.
    QString limboReport();

private:
    bool runIsql(const QString &script, const QString &database);

    QTemporaryDir m_folder;
    // Set by createForServer(): the server's attach string for the file, and its password.
    QString m_serverDatabase;
    QString m_serverPassword;
};
