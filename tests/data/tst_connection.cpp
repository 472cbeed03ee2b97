/*
 * Takes a connection through opening, failing, closing and transactions, and compares what it
 * reports with what the server shows. A test writes its settings with useFiles(), opens the
 * connection itself or lets a TRawCommand do it, and often checks the result through
 * FirebirdTestDatabase, which asks over an attachment of its own. Settings are read when a
 * connection opens, so useFiles() has to come before that. The user's values and the files beside
 * the executable are shared by all tests, and are therefore cleared around each one.
 */
#include "ConnectionFiles.h"
#include "FirebirdTestDatabase.h"
#include "RawCommand.h"
#include "TestMain.h"
#include "core/Failure.h"

#include <QTemporaryDir>
#include <QTest>

using namespace connectionfiles;

namespace {

// An unusual text, so that finding it in a failure message can only mean that the settings were
// quoted there.
const QString password = QStringLiteral("s3cret-pw");

// One row to begin with, so the counts in the tests start from 1. The role has to be granted to
// SYSDBA, or RoleName=ACCOUNTANT would not give the session that role.
const char accountKinds[] = "create table ACC_KIND (ACC_NO varchar(10) not null, "
                            "ACC_NAME varchar(40));"
                            "insert into ACC_KIND values ('1101', '現金');"
                            "create role ACCOUNTANT; grant ACCOUNTANT to SYSDBA;";

// Attachments to the database other than the one asking.
const char otherAttachments[] = "select count(*) from mon$attachments "
                                "where mon$attachment_id <> current_connection "
                                "and mon$system_flag = 0";

} // namespace

// Opening an embedded database file through the real driver and client libraries.
class TestConnection : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and every data row, and cleanup() after it.
    void init();
    void cleanup();

    void opensEmbeddedDatabase();
    void missingConnectionsFileThenPutInPlace();
    void keysReachTheClient_data();
    void keysReachTheClient();
    void big5NamesBothWays();
    void attemptFailure_data();
    void attemptFailure();
    void databaseOfSpacesReachesTheClient();
    void sqlDialectWordFailsUntilRestart();
    void statementFailureKeepsConnectionOpen();
    void closeReadsSettingsAfresh();
    void closesAtDestruction();
    void keepConnectionOff();
    void explicitTransaction();

private:
    // Points the user's values at a connections file holding `section` and a drivers file.
    void useFiles(const QByteArray &section, const QByteArray &drivers = firebirdDrivers);

    // One folder for all tests: the paths stay the same and each useFiles() replaces the contents.
    QTemporaryDir m_folder;
};

void TestConnection::init()
{
    QVERIFY(m_folder.isValid());
    // Cleared here as well as in cleanup(), because a run that was killed leaves its values behind
    // for the next.
    clearAll();
}

void TestConnection::cleanup()
{
    clearAll();
}

void TestConnection::useFiles(const QByteArray &section, const QByteArray &drivers)
{
    // The files are truncated on writing, so a second call within a test replaces the settings
    // under the same two paths. That is how a test corrects or changes a file between two
    // attempts.
    writeFile(m_folder.filePath("connections.ini"), section);
    writeFile(m_folder.filePath("drivers.ini"), drivers);
    setRegistryValue("Connection Registry File", m_folder.filePath("connections.ini"));
    setRegistryValue("Driver Registry File", m_folder.filePath("drivers.ini"));
}

void TestConnection::opensEmbeddedDatabase()
{
    FirebirdTestDatabase database;
    if (!database.create(accountKinds))
        return;
    // The user name is in lower case here, yet the server reports SYSDBA below: its case in the
    // file does not matter.
    useFiles(halvane(database.path(), "sysdba", password, {"SQLDialect=3", "BlobSize=-1"}));

    const auto connection = makeConnection();
    connection->open();
    QVERIFY(connection->isOpen());
    QCOMPARE(connection->state(), TSQLConnection::State::Open);
    QVERIFY(connection->metaData());
    QVERIFY(connection->maxActiveStatements() >= 0);
    QCOMPARE(connection->libraryName(), "libsqlfb.so");

    TRawCommand command(*connection);
    QCOMPARE(command.run("select ACC_NAME from ACC_KIND where ACC_NO = ?", {"1101"}),
             QList<QStringList> {{QStringLiteral("現金")}});
    QCOMPARE(command.run("select trim(current_user) from rdb$database"),
             QList<QStringList> {{"SYSDBA"}});

    // Open stays open: a second open neither reconnects nor reads the files again.
    auto *const client = connection->sqlConnection();
    // With the file gone, an open that read it again would raise the "not found" failure. The
    // client object has to be the same one, and the server has to count one attachment besides the
    // asking one; a reconnect that left the first attached would make it two.
    QFile::remove(m_folder.filePath("connections.ini"));
    connection->open();
    QCOMPARE(connection->sqlConnection(), client);
    QCOMPARE(database.query(otherAttachments), QList<QStringList> {{"1"}});
}

void TestConnection::missingConnectionsFileThenPutInPlace()
{
    FirebirdTestDatabase database;
    if (!database.create(accountKinds))
        return;
    const auto connection = makeConnection();
    const QString fallback = besideExecutable("sqlconnections.ini");
    // init() removed the user's values, so the path in the failure is the fallback beside the
    // executable.
    QCOMPARE(openFailure(*connection),
             QString("Driver/Connection Registry File '%1' not found").arg(fallback));

    writeFile(fallback, halvane(database.path(), "SYSDBA", password));
    writeFile(besideExecutable("sqldrivers.ini"), firebirdDrivers);
    // The same connection object is used again: a file that was not found is looked for afresh at
    // the next attempt. A section once loaded behaves otherwise, see
    // sqlDialectWordFailsUntilRestart().
    QCOMPARE(openFailure(*connection), QString());
    QVERIFY(connection->isOpen());
}

// A row holds the lines added to the section, a query that asks the server for their effect, and
// the answer expected as text.
void TestConnection::keysReachTheClient_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("value");

    const QString role = "select trim(current_role) from rdb$database";
    const QString charSet = "select trim(c.rdb$character_set_name) from mon$attachments a "
                            "join rdb$character_sets c "
                            "on c.rdb$character_set_id = a.mon$character_set_id "
                            "where a.mon$attachment_id = current_connection";
    // The server answers 1 for a snapshot transaction and 2 for read committed with record
    // versions.
    const QString isolation = "select mon$isolation_mode from mon$transactions "
                              "where mon$transaction_id = current_transaction";
    // -1 means waiting for a lock without limit, 0 not waiting at all.
    const QString lockTimeout = "select mon$lock_timeout from mon$transactions "
                                "where mon$transaction_id = current_transaction";
    // Tells the dialects apart: in dialect 3 the division is one of integers, so 1/2 is 0 and the
    // result 0; in dialect 1 it is 0.5, and times 10 gives 5.
    const QString division = "select cast(1/2 * 10 as integer) from rdb$database";

    QTest::newRow("RoleName") << QStringList {"RoleName=ACCOUNTANT"} << role << "ACCOUNTANT";
    QTest::newRow("RoleName empty sets none") << QStringList {"RoleName="} << role << "NONE";
    QTest::newRow("ServerCharSet") << QStringList {"ServerCharSet=BIG_5"} << charSet << "BIG_5";
    QTest::newRow("ServerCharSet empty leaves the driver's own")
        << QStringList {"ServerCharSet="} << charSet << "UTF8";
    QTest::newRow("isolation key repeatableread")
        << QStringList {"Firebird TransIsolation=RepeatableRead"} << isolation << "1";
    // The spelling with one "t" has to be accepted, and gives the same mode 2 as having no key.
    QTest::newRow("isolation key as stored, ReadCommited")
        << QStringList {"Firebird TransIsolation=ReadCommited"} << isolation << "2";
    QTest::newRow("no isolation key") << QStringList {} << isolation << "2";
    // The key counts only with the connection's own driver name in front; were this one taken, the
    // mode would be 1.
    QTest::newRow("isolation key of another driver")
        << QStringList {"Ledgerbase TransIsolation=RepeatableRead"} << isolation << "2";
    QTest::newRow("WaitOnLocks true with spaces")
        << QStringList {"WaitOnLocks= true "} << lockTimeout << "-1";
    QTest::newRow("WaitOnLocks False") << QStringList {"WaitOnLocks=False"} << lockTimeout << "0";
    // Only the word "true" turns waiting on, so "1" gives the same timeout of 0 as "False".
    QTest::newRow("WaitOnLocks 1 is false") << QStringList {"WaitOnLocks=1"} << lockTimeout << "0";
    QTest::newRow("SqlDialect 3") << QStringList {"SqlDialect=3"} << division << "0";
    // The key is in lower case here: names are matched whatever their case.
    QTest::newRow("SqlDialect 1") << QStringList {"sqldialect=1"} << division << "5";
}

void TestConnection::keysReachTheClient()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, query);
    QFETCH(QString, value);
    FirebirdTestDatabase database;
    if (!database.create(accountKinds))
        return;
    useFiles(halvane(database.path(), "SYSDBA", password, lines));

    const auto connection = makeConnection();
    TRawCommand command(*connection);
    // The isolation and lock waiting are those of the transactions that change data, such as a
    // re-coding run's.
    connection->beginTransaction();
    // The query asks about current_transaction, so it has to run between the begin and the
    // rollback. Outside them it would describe whatever transaction the statement was given.
    const QList<QStringList> rows = command.run(query);
    connection->rollback();
    // Comes before first(), which must not be called on an empty list; a failed comparison leaves
    // the test here.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value(0).trimmed(), value);
}

// A BIG_5 database attached in BIG_5: Chinese names cross correctly in both directions.
void TestConnection::big5NamesBothWays()
{
    FirebirdTestDatabase database;
    if (!database.create(accountKinds, "BIG_5"))
        return;
    useFiles(halvane(database.path(), "SYSDBA", password, {"ServerCharSet=BIG_5"}));

    const auto connection = makeConnection();
    TRawCommand command(*connection);
    // Four bytes for two characters shows that the name is stored in Big5; in UTF-8 it would take
    // six.
    QCOMPARE(command.run("select ACC_NAME, octet_length(ACC_NAME) from ACC_KIND "
                         "where ACC_NO = ?",
                         {"1101"}),
             (QList<QStringList> {{QStringLiteral("現金"), "4"}}));
    QVERIFY(command.run("insert into ACC_KIND values (?, ?)", {"1102", QStringLiteral("銀行存款")})
                .isEmpty());
    // Read over the other attachment, so the insert must also have been committed, although no
    // transaction was begun for it.
    QCOMPARE(database.query("select ACC_NAME from ACC_KIND where ACC_NO = '1102'"),
             QList<QStringList> {{QStringLiteral("銀行存款")}});
}

void TestConnection::attemptFailure_data()
{
    QTest::addColumn<QString>("database"); // "%1" stands for the database file
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("drivers");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("exact"); // or the beginning of the text

    // The driver library named here can be loaded and only its client cannot, so the failure has
    // to name the client.
    const QByteArray missingClient("[Firebird]\nLibraryName=libsqlfb.so\n"
                                   "VendorLib=libnosuchclient.so.2\n"
                                   "GetDriverFunc=getSQLDriverFIREBIRD\n");
    // What follows this is the server's own text, which is why rows using it compare only the
    // beginning.
    const QString connectionFailed
        = "Driver Error: [0x0015]: Connection failed\r\nSQL Server Error: ";

    QTest::newRow("client library missing")
        << "%1" << QStringList {} << missingClient << "Unable to Load libnosuchclient.so.2" << true;
    QTest::newRow("database file missing")
        << "%1.missing" << QStringList {} << QByteArray(firebirdDrivers) << connectionFailed
        << false;
    QTest::newRow("Database of spaces is empty once the file is read")
        << "   " << QStringList {} << QByteArray(firebirdDrivers) << "Missing Database property"
        << true;
    QTest::newRow("SqlDialect a word")
        << "%1" << QStringList {"SqlDialect= three "} << QByteArray(firebirdDrivers)
        << "'three' is not a valid integer value" << true;
    QTest::newRow("Connection Timeout a word")
        << "%1" << QStringList {"Connection Timeout=soon"} << QByteArray(firebirdDrivers)
        << "'soon' is not a valid integer value" << true;
    // BlobSize is read when the database is already attached, so in this row the attempt has to
    // undo a real attachment to leave the count at 0.
    QTest::newRow("BlobSize a word, found after connecting")
        << "%1" << QStringList {"BlobSize=big"} << QByteArray(firebirdDrivers)
        << "'big' is not a valid integer value" << true;
}

void TestConnection::attemptFailure()
{
    QFETCH(QString, database);
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, drivers);
    QFETCH(QString, failure);
    QFETCH(bool, exact);
    FirebirdTestDatabase testDatabase;
    if (!testDatabase.create(accountKinds))
        return;
    // replace() changes the fetched text in place: "%1.missing" becomes the database's path with
    // ".missing" after it, while the row of spaces has no "%1" and stays as it is.
    useFiles(halvane(database.replace("%1", testDatabase.path()), "SYSDBA", password, lines),
             drivers);

    const auto connection = makeConnection();
    // Tried twice on one connection: a failed attempt must leave nothing behind that makes the
    // next one fail differently, or succeed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString message = openFailure(*connection);
        // An inexact row also needs some text after the beginning, so an empty server message
        // fails the test.
        if (exact)
            QCOMPARE(message, failure);
        else
            QVERIFY2(message.startsWith(failure) && message.size() > failure.size(),
                     qPrintable(message));
        QVERIFY(!message.contains(password));
        QCOMPARE(connection->state(), TSQLConnection::State::Closed);
        QVERIFY(!connection->sqlConnection());
        QVERIFY(!connection->metaData());
        // Nothing of the attempt stays attached.
        QCOMPARE(testDatabase.query(otherAttachments), QList<QStringList> {{"0"}});
    }
}

// Only a parameter list given directly keeps the spaces: the file reader trims every value.
void TestConnection::databaseOfSpacesReachesTheClient()
{
    const auto connection = makeConnection();
    // No useFiles() here: with loading switched off, the parameters are those of the list below.
    connection->setLoadParamsOnConnect(false);
    connection->setParams({"Database=   ", "User_Name=SYSDBA", "Password=" + password});
    const QString message = openFailure(*connection);
    // The failure is the one of connecting, not "Missing Database property" as for the same spaces
    // read from a file, so the value was passed on untrimmed.
    QVERIFY2(message.startsWith("Driver Error: [0x0015]: Connection failed\r\n"
                                "SQL Server Error: "),
             qPrintable(message));
    QVERIFY(!message.contains(password));
    QCOMPARE(connection->lastFailureText(), message);
}

void TestConnection::sqlDialectWordFailsUntilRestart()
{
    FirebirdTestDatabase database;
    if (!database.create(accountKinds))
        return;
    useFiles(halvane(database.path(), "SYSDBA", password, {"SqlDialect=three"}));
    const auto connection = makeConnection();
    QCOMPARE(openFailure(*connection), "'three' is not a valid integer value");

    // The section stays loaded after a failed attempt: correcting the file does not help...
    useFiles(halvane(database.path(), "SYSDBA", password, {"SqlDialect=3"}));
    QCOMPARE(openFailure(*connection), "'three' is not a valid integer value");
    // ...until the program starts again.
    QCOMPARE(openFailure(*makeConnection()), QString());
}

void TestConnection::statementFailureKeepsConnectionOpen()
{
    FirebirdTestDatabase database;
    if (!database.create(accountKinds))
        return;
    useFiles(halvane(database.path(), "SYSDBA", password));
    const auto connection = makeConnection();
    TRawCommand command(*connection);
    try {
        command.run("select NO_SUCH_COLUMN from ACC_KIND");
        QFAIL("the statement ran");
    } catch (const TDatabaseFailure &failure) {
        // 0x0065 marks a failed statement, where a failed attempt to connect has 0x0015.
        QVERIFY2(failure.message().startsWith("Driver Error: [0x0065]: SQL Error\r\n"
                                              "SQL Server Error: "),
                 qPrintable(failure.message()));
        QVERIFY(failure.message().contains("NO_SUCH_COLUMN"));
    }
    QVERIFY(connection->isOpen());
    // A failed open is kept in lastFailureText(), a failed statement is not. The connection stays
    // usable as well: no dependent is told to close, and the same command runs again below.
    QVERIFY(connection->lastFailureText().isEmpty());
    QCOMPARE(command.closingCalls(), 0);
    QCOMPARE(command.run("select count(*) from ACC_KIND"), QList<QStringList> {{"1"}});
}

void TestConnection::closeReadsSettingsAfresh()
{
    FirebirdTestDatabase database;
    if (!database.create(accountKinds))
        return;
    useFiles(halvane(database.path(), "SYSDBA", password, {"RoleName=ACCOUNTANT"}));
    const auto connection = makeConnection();
    TRawCommand command(*connection);
    const QString role = "select trim(current_role) from rdb$database";
    QCOMPARE(command.run(role), QList<QStringList> {{"ACCOUNTANT"}});

    useFiles(halvane(database.path(), "SYSDBA", password));
    // After a successful open, close() is enough to have the section read again; only a failed
    // attempt keeps the old one. The command is told once, and its next run() opens the connection
    // by itself, now without a role.
    connection->close();
    QVERIFY(!connection->isOpen());
    QCOMPARE(command.closingCalls(), 1);
    QCOMPARE(command.run(role), QList<QStringList> {{"NONE"}});
}

void TestConnection::closesAtDestruction()
{
    FirebirdTestDatabase database;
    if (!database.create(accountKinds))
        return;
    useFiles(halvane(database.path(), "SYSDBA", password));
    auto connection = makeConnection();
    TRawCommand command(*connection);
    QCOMPARE(command.run("select count(*) from ACC_KIND"), QList<QStringList> {{"1"}});
    QVERIFY(command.holdsCommand());
    QCOMPARE(database.query(otherAttachments), QList<QStringList> {{"1"}});

    // Destroys the connection while the command still refers to it. The command has to release its
    // client objects during this call, because it outlives the connection and is itself destroyed
    // only at the end of the test.
    connection.reset();
    // The dataset let go of its command while the connection's objects were still there.
    QCOMPARE(command.closingCalls(), 1);
    QVERIFY(command.connectionPresentWhenClosing());
    QVERIFY(!command.holdsCommand());
    QCOMPARE(database.query(otherAttachments), QList<QStringList> {{"0"}});
}

void TestConnection::keepConnectionOff()
{
    FirebirdTestDatabase database;
    if (!database.create(accountKinds))
        return;
    useFiles(halvane(database.path(), "SYSDBA", password));
    const auto connection = makeConnection();
    // Neither command runs a statement: setActive() alone plays the dataset whose cursor is open,
    // and dependentClosed() is called in place of a dataset that has just closed.
    TRawCommand reading(*connection);
    TRawCommand writing(*connection);
    connection->open();

    // Kept open by default, active dependent or not.
    connection->dependentClosed();
    QVERIFY(connection->isOpen());

    // From here the connection closes once no dependent is active. The first call finds `reading`
    // active and leaves it open; the second finds none and closes it, telling both dependents once
    // each.
    connection->setKeepConnection(false);
    reading.setActive(true);
    connection->dependentClosed();
    QVERIFY(connection->isOpen());
    reading.setActive(false);
    connection->dependentClosed();
    QVERIFY(!connection->isOpen());
    QCOMPARE(reading.closingCalls(), 1);
    QCOMPARE(writing.closingCalls(), 1);
    QCOMPARE(database.query(otherAttachments), QList<QStringList> {{"0"}});
}

void TestConnection::explicitTransaction()
{
    FirebirdTestDatabase database;
    if (!database.create(accountKinds))
        return;
    useFiles(halvane(database.path(), "SYSDBA", password));
    const auto connection = makeConnection();
    TRawCommand command(*connection);
    const QString insert = "insert into ACC_KIND values (?, ?)";
    const QString count = "select count(*) from ACC_KIND";

    connection->beginTransaction();
    // Beginning a transaction opens the connection; nothing else has opened it before.
    QVERIFY(connection->isOpen());
    command.run(insert, {"2101", "a"});
    command.run(insert, {"2102", "b"});
    // Inside the transaction the count is the 1 row of the script plus 2. After the rollback the
    // other attachment sees 1 again.
    QCOMPARE(command.run(count), QList<QStringList> {{"3"}});
    connection->rollback();
    QCOMPARE(database.query(count), QList<QStringList> {{"1"}});

    connection->beginTransaction();
    command.run(insert, {"2101", "a"});
    connection->commit();
    QCOMPARE(database.query(count), QList<QStringList> {{"2"}});

    // Closing ends a transaction uncommitted: nothing is left to roll back or commit.
    connection->beginTransaction();
    command.run(insert, {"2102", "b"});
    connection->close();
    // Stands outside the try block, so a rollback() that raised anything here would fail the test.
    // commit() does raise, since returning quietly would pass lost changes off as saved.
    connection->rollback();
    try {
        connection->commit();
        QFAIL("commit on a closed connection");
    } catch (const TDatabaseFailure &failure) {
        QCOMPARE(failure.message(), "Driver Error: [0x0010]: Invalid Transaction ID");
    }
    // Still the 2 rows from the commit above: the insert of 2102 went with the closed connection.
    QCOMPARE(database.query(count), QList<QStringList> {{"2"}});
}

TARNWICK_TEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
