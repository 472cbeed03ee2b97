#pragma once

#include "FirebirdTestDatabase.h"
#include "FirebirdTestServer.h"

#include <QList>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A ledger on the loopback server for the tests of the journal, the undo and the command line,
// read back through the Firebird client alone (FirebirdTestDatabase). Its lines carry, beside the
// code and the name, an amount and a few bytes, which an undo must leave alone.
//
//     LedgerFixture ledger;
//     QVERIFY(ledger.create());
//     QVERIFY(ledger.reset());               // in init()
//     ... run ...
//     QCOMPARE(ledger.lines(), ledger.linesWith({{"1", {"1", "1101", "現金", "10.00", "4142"}}}));
class LedgerFixture
{
public:
    using Rows = QList<QStringList>;

    // SQL null as lines() gives it, so that no comparison takes it for empty text.
    static const QString Null;
    // The lines at reset(): LINE_NO, ACC_NO, ACC_NAME, AMOUNT, REF as hex.
    static const Rows Lines;

    // The database on the shared server; the settings folder of the program names it.
    bool create();
    // The chart of accounts and the lines as at first.
    bool reset();

    Rows lines();
    // Rows of a query through the Firebird client alone, SQL null as Null.
    Rows query(const QString &sql) { return query(m_database, sql); }
    static Rows query(FirebirdTestDatabase &database, const QString &sql);
    // Lines with some of them replaced, by LINE_NO.
    static Rows linesWith(const QMap<QString, QStringList> &changed);
    bool execute(const QString &sql);
    // Backs the database up with gbak and restores it over itself: a new database with the same
    // lines.
    bool backUpAndRestore();

    QString database() const { return m_database.database(); }
    QString password() const { return m_server.password(); }

private:
    FirebirdTestServer m_server;
    FirebirdTestDatabase m_database;
};

// A journal folder of each test's own: XDG_DATA_HOME names it for the window in this process
// and for the program started from it.
class JournalFolder
{
public:
    JournalFolder();
    QString journalPath() const;
    QByteArray journal() const;
    // Puts a folder ("folder") or a link to a device ("/dev/full") where the journal goes, so
    // that it cannot be written.
    bool spoil(const QString &with) const;

private:
    QTemporaryDir m_folder;
};

// The program itself with arguments, started as from a shell; it finds the settings and the
// journal through this process's environment, and speaks in the C locale's words, whatever the
// user's language.
struct CommandResult
{
    int exitCode = -1;
    QString out;
    QString err;
};
struct CommandEnvironment
{
    // Set, or with a null value removed, in the child's environment.
    QMap<QString, QString> variables;
    // Standard output goes to this file instead of to the test.
    QString outputFile;
};
CommandResult runTarnwick(const QStringList &arguments, const CommandEnvironment &environment = {});
// The run a command printed as its last line ("run XXXXXXXX"); empty when it made none.
QString runOf(const CommandResult &result);
// The child's environment, as runTarnwick() would make it.
QProcessEnvironment tarnwickEnvironment(const CommandEnvironment &environment = {});
// The program the build made, which the tests start.
QString programPath();
