/*
 * Exercises a Firebird SQL driver through its connection, command and cursor interfaces, on
 * databases the tests create for themselves. initTestCase loads the driver once into m_driver, and
 * later tests open their connections from it; entryPoint alone asks for further driver objects.
 * The usual path is to create a database from the accounts script, connect, run statements with
 * run() or with direct command and cursor calls, and compare codes, messages and rows. Effects of
 * a write are often read back with database.query, on a connection other than the one under test.
 * Beyond m_driver and the constants the tests share no state, so only initTestCase has to come
 * first.
 */
#include "DriverHarness.h"
#include "FirebirdTestDatabase.h"
#include "TestMain.h"

#include <QDeadlineTimer>
#include <QTest>

#include <future>

using namespace sqldriver;
using namespace driverharness;

// Lets Options travel through Qt Test's data tables, where addColumn and QFETCH store values by
// metatype. The macro has to stand at global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(driverharness::Options)

namespace {

// Expected values throughout the tests are counted from these rows: ACC_KIND holds two, and
// ACC_MAST holds four, with IDs 1 to 3 under code 1101 and ID 4 under 1102. Adding or removing a
// row here shifts those counts. FIXED is char(6), so 'AB' is stored with four blanks after it,
// which trimChar relies on. The role and its grant serve the RoleName case.
const QString accounts = QStringLiteral(R"(
create table ACC_KIND (ACC_NO varchar(20) not null, ACC_NAME varchar(40));
create table ACC_MAST (ID integer not null, ACC_NO varchar(20), ACC_NAME varchar(40),
    FIXED char(6));
insert into ACC_KIND values ('1101', '現金');
insert into ACC_KIND values ('1102', '銀行存款');
insert into ACC_MAST values (1, '1101', '現金', 'AB');
insert into ACC_MAST values (2, '1101', '現金', 'AB');
insert into ACC_MAST values (3, '1101', '現金', 'AB');
insert into ACC_MAST values (4, '1102', '銀行存款', 'AB');
create role CLERK;
grant CLERK to SYSDBA;
)");

// An execution without rows yields an empty outer list, which differs from a list holding one
// empty row.
const QList<QStringList> noRows;

} // namespace

// The driver library through its contract, on embedded database files.
class TestFirebirdDriver : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order they are declared here, this one first by its
    // name. A slot ending in _data fills the table for the slot of the same name without the
    // ending, which then runs once for each row with freshly made local objects.
    void initTestCase();
    void entryPoint_data();
    void entryPoint();
    void missingDatabaseFile();
    void statementError();
    void connectionOptions_data();
    void connectionOptions();
    void callsInTheWrongState();
    void parameters_data();
    void parameters();
    void rowsAffected_data();
    void rowsAffected();
    void cursor_data();
    void cursor();
    void cursorOutlivesItsCommand();
    void cursorsOfOneCommandInTurn();
    void bytesCrossUnchanged();
    void characterSets_data();
    void characterSets();
    void characterOutsideTheColumnsCharacterSet_data();
    void characterOutsideTheColumnsCharacterSet();
    void trimChar_data();
    void trimChar();
    void autoCommitIsVisibleToAnotherConnection_data();
    void autoCommitIsVisibleToAnotherConnection();
    void explicitTransaction_data();
    void explicitTransaction();
    void autoCommitOffSharesOneTransaction();
    void isolation_data();
    void isolation();
    void lockConflictWithoutWaiting();
    void readOnlyTransactionsRefused();
    void cancelStopsTheRunningStatement();

private:
    // Gives back an empty Ref when the connection fails, with the failure already recorded, so
    // callers have to check the result and leave. The name hides QObject::connect inside this
    // class.
    Ref<ISQLConnection> connect(const FirebirdTestDatabase &database, const Options &options = {});

    // Held from initTestCase until the test object goes, and used by every test that connects. It
    // is loaded once because no test changes it.
    Ref<ISQLDriver> m_driver;
};

void TestFirebirdDriver::initTestCase()
{
    // Looked up before loadDriver so that a library that cannot be found is reported by name. A
    // failure in initTestCase makes Qt Test skip all the other tests, so they may call
    // entryPoint() and use m_driver without checking them again.
    QVERIFY2(driverharness::entryPoint(),
             "libsqlfb.so or its entry point getSQLDriverFIREBIRD is missing");
    m_driver = loadDriver();
    QVERIFY(m_driver);
}

Ref<ISQLConnection> TestFirebirdDriver::connect(const FirebirdTestDatabase &database,
                                                const Options &options)
{
    Outcome failure;
    auto connection
        = connectTo(m_driver.get(), database.database(), database.password(), options, &failure);
    // QFAIL expands to a plain return and cannot be used in a function that returns a value, so
    // the failure is recorded with qFail directly and the empty Ref is returned below. The code is
    // printed in base 16.
    if (!connection)
        QTest::qFail(qPrintable(QStringLiteral("connect failed with 0x%1: %2")
                                    .arg(failure.code, 0, 16)
                                    .arg(failure.message)),
                     __FILE__, __LINE__);
    return connection;
}

void TestFirebirdDriver::entryPoint_data()
{
    // The client library is named by the caller of the entry point, so loading can fail in several
    // ways: no such file, a library that loads but is no Firebird client, and no name at all. All
    // of these have to end in the same code, DriverInitFailed.
    QTest::addColumn<QByteArray>("clientLibrary");
    QTest::addColumn<int>("expected");

    QTest::newRow("Firebird client") << QByteArray("libfbclient.so.2") << int(Success);
    QTest::newRow("missing library") << QByteArray("libfbclient.so.99") << int(DriverInitFailed);
    QTest::newRow("not a Firebird client") << QByteArray("libz.so.1") << int(DriverInitFailed);
    QTest::newRow("empty name") << QByteArray("") << int(DriverInitFailed);
}

void TestFirebirdDriver::entryPoint()
{
    QFETCH(QByteArray, clientLibrary);
    QFETCH(int, expected);

    // Starts as a non-null value that points to nothing. On a failed call the null check below can
    // then pass only if the entry point itself wrote null; had the variable started as null, an
    // untouched pointer would pass too. The value is never dereferenced, since a failed comparison
    // leaves the function before release().
    ISQLDriver *driver = reinterpret_cast<ISQLDriver *>(1);
    QCOMPARE(driverharness::entryPoint()(clientLibrary.constData(), "", &driver), expected);
    QCOMPARE(driver != nullptr, expected == Success);
    // A raw pointer holds this reference, so it has to be given back by hand.
    if (driver)
        driver->release();
}

void TestFirebirdDriver::missingDatabaseFile()
{
    // The folder exists and only the file in it does not, so opening the file is the step that
    // fails. connectTo is called directly because the connect helper would record the expected
    // failure as a failed test.
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("missing.fdb"));

    Outcome failure;
    QVERIFY(!connectTo(m_driver.get(), path, {}, {}, &failure));
    QCOMPARE(failure.code, ConnectionFailed);
    // The whole text is compared, which fixes how the parts of a Firebird error are joined: one to
    // a line, with a dash before every part after the first. The path is filled in because the
    // temporary folder has another name on each run.
    QCOMPARE(failure.message,
             QStringLiteral("I/O error during \"open\" operation for file \"%1\"\n"
                            "-Error while trying to open file\n"
                            "-No such file or directory")
                 .arg(path));
}

void TestFirebirdDriver::statementError()
{
    FirebirdTestDatabase database;
    if (!database.create(accounts))
        return;
    const auto connection = connect(database);
    QVERIFY(connection);

    // Column 8 in the message is where NOPE begins: "select " takes up the first seven characters.
    // Putting anything in front of the statement, even a blank, would move it.
    const Run failed = run(connection.get(), QStringLiteral("select NOPE from ACC_KIND"));
    QCOMPARE(failed.code, SqlError);
    QCOMPARE(failed.message,
             QStringLiteral("Dynamic SQL Error\n-SQL error code = -206\n-Column unknown\n-NOPE\n"
                            "-At line 1, column 8"));

    // The connection goes on working.
    const Run next = run(connection.get(), QStringLiteral("select count(*) from ACC_KIND"));
    QCOMPARE(next.code, Success);
    QCOMPARE(next.rows, (QList<QStringList> {{"2"}}));
}

void TestFirebirdDriver::connectionOptions_data()
{
    QTest::addColumn<Options>("options");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expected");

    // Asks the server which character set it assigned to this attachment, not what the driver was
    // told. The monitoring table lists other attachments too, hence the filter on
    // current_connection. System names are blank-padded, and trim removes the padding so that the
    // result equals "UTF8" exactly.
    const QString charSet = QStringLiteral(
        "select trim(c.RDB$CHARACTER_SET_NAME) from MON$ATTACHMENTS a"
        " join RDB$CHARACTER_SETS c on c.RDB$CHARACTER_SET_ID = a.MON$CHARACTER_SET_ID"
        " where a.MON$ATTACHMENT_ID = current_connection");
    // Dialect 1 divides integers as floating-point numbers.
    const QString dialect = QStringLiteral("select 1/2 from RDB$DATABASE");
    // Without a role current_role answers NONE. The CLERK case needs the create role and grant
    // lines at the end of the accounts script.
    const QString role = QStringLiteral("select current_role from RDB$DATABASE");

    QTest::newRow("character set UTF8 by default") << Options {} << charSet << "UTF8";
    QTest::newRow("empty ServerCharSet asks for UTF8")
        << Options {{ConnectionOption::ServerCharSet, QString()}} << charSet << "UTF8";
    QTest::newRow("ServerCharSet")
        << Options {{ConnectionOption::ServerCharSet, "BIG_5"}} << charSet << "BIG_5";
    QTest::newRow("dialect 3 by default") << Options {} << dialect << "0";
    // The same division tells the dialects apart: dialect 3 drops the fraction and 1/2 gives 0,
    // while dialect 1 gives one half, written out with sixteen decimals.
    QTest::newRow("SqlDialect") << Options {{ConnectionOption::SqlDialect, 1}} << dialect
                                << "0.5000000000000000";
    QTest::newRow("no role by default") << Options {} << role << "NONE";
    QTest::newRow("RoleName") << Options {{ConnectionOption::RoleName, "CLERK"}} << role << "CLERK";
}

void TestFirebirdDriver::connectionOptions()
{
    QFETCH(Options, options);
    QFETCH(QString, query);
    QFETCH(QString, expected);

    FirebirdTestDatabase database;
    if (!database.create(accounts))
        return;
    const auto connection = connect(database, options);
    QVERIFY(connection);
    const Run result = run(connection.get(), query);
    // Compared ahead of the rows so that, if the statement fails, the log shows the database's own
    // words and not just a missing row.
    QCOMPARE(result.message, QString());
    QCOMPARE(result.rows, (QList<QStringList> {{expected}}));
}

void TestFirebirdDriver::callsInTheWrongState()
{
    FirebirdTestDatabase database;
    if (!database.create(accounts))
        return;

    // The calls below build on one another in order: a connection not yet opened, one opened
    // without a statement, a command at various stages of preparation, and last a command whose
    // connection has closed.
    Ref<ISQLConnection> connection;
    QCOMPARE(m_driver->getSQLConnection(connection.receive()), Success);
    Ref<ISQLCommand> command;
    QCOMPARE(connection->getSQLCommand(command.receive()), InvalidHandle);
    QVERIFY(!command);
    QCOMPARE(messageOf(connection.get()), QStringLiteral("The connection is not open"));
    // An unknown isolation level is refused when it is set, while the connection is still closed,
    // and not later when a transaction would first use it.
    QCOMPARE(connection->setOption(ConnectionOption::TransIsolation, 7), InvalidIsolationLevel);

    // Opens the very object that was refused a command above, which the connect helper could not
    // do, as it returns a connection already open. The earlier refusals must not have spoiled it.
    QCOMPARE(connection->connect(database.path().toUtf8().constData(), "SYSDBA", ""), Success);
    // Begins at -1 so that the 0 expected below has to come from getOption.
    std::int32_t maxActiveStatements = -1;
    QCOMPARE(connection->getOption(ConnectionOption::MaxActiveStatements, &maxActiveStatements),
             Success);
    QCOMPARE(maxActiveStatements, 0);
    // The connection is open but no transaction has been begun on it, so there is nothing to
    // commit and the call says so instead of quietly succeeding.
    QCOMPARE(connection->commit(), InvalidTransactionId);

    QCOMPARE(connection->getSQLCommand(command.receive()), Success);
    ISQLCursor *cursor = nullptr;
    // A command that has nothing prepared answers InvalidHandle, the same code as one without an
    // open connection.
    QCOMPARE(command->execute(&cursor), InvalidHandle);
    // Transaction control as statement text is turned down at prepare; transactions are ended
    // through the connection's commit and rollback.
    QCOMPARE(command->prepare("commit", 0), NotSupported);
    // The second argument states how many parameters the caller expects, and prepare checks it
    // against the text. One question mark and a count of 2 is refused, with both numbers in the
    // message; the same text with 1 succeeds below.
    QCOMPARE(command->prepare("select ACC_NAME from ACC_KIND where ACC_NO = ?", 2),
             InvalidParameter);
    QCOMPARE(messageOf(command.get()), QStringLiteral("The statement has 1 parameters, not 2"));
    QCOMPARE(command->prepare("select ACC_NAME from ACC_KIND where ACC_NO = ?", 1), Success);
    // Parameters are numbered from 1, so with one parameter the number 2 is already out of range.
    // The refused call sets nothing, which is why execute then still finds parameter 1 without a
    // value.
    QCOMPARE(command->setParameter(2, "1101", 4), OutOfRange);
    QCOMPARE(command->execute(&cursor), ParameterNotSet);
    QCOMPARE(messageOf(command.get()), QStringLiteral("Parameter 1 has no value"));

    // The command stays usable as an object after its connection has closed: it accepts a value,
    // and only execute fails. Giving the parameter its value first leaves the closed connection as
    // the one thing execute can object to.
    QCOMPARE(connection->disconnect(), Success);
    QCOMPARE(command->setParameter(1, "1101", 4), Success);
    QCOMPARE(command->execute(&cursor), InvalidHandle);
    QCOMPARE(messageOf(command.get()), QStringLiteral("The connection is not open"));
    // Covers all the execute calls above at once: none of them may have handed out a cursor along
    // with an error.
    QVERIFY(!cursor);
}

void TestFirebirdDriver::parameters_data()
{
    // These texts would change or break the statement if they were pasted into it. Put between
    // quotes, x' or 'x'='x would turn the lookup into ACC_NO = 'x' or 'x'='x', which holds for
    // every row. The blanks guard against trimming, and the last two rows keep empty text and null
    // apart.
    QTest::addColumn<QString>("value");

    QTest::newRow("apostrophe") << QStringLiteral("O'Brien");
    QTest::newRow("colon") << QStringLiteral("a:b :name");
    QTest::newRow("question mark") << QStringLiteral("why?");
    QTest::newRow("statement text") << QStringLiteral("x' or 'x'='x");
    QTest::newRow("leading and trailing blanks") << QStringLiteral(" 1101 ");
    QTest::newRow("empty text") << QStringLiteral("");
    QTest::newRow("null") << QString();
}

void TestFirebirdDriver::parameters()
{
    QFETCH(QString, value);

    FirebirdTestDatabase database;
    if (!database.create(accounts))
        return;
    const auto connection = connect(database);
    QVERIFY(connection);

    // ID 9 is free, as the script uses 1 to 4, so the row can be read back by ID whatever the
    // value did to ACC_NO.
    const Run insert
        = run(connection.get(), QStringLiteral("insert into ACC_MAST (ID, ACC_NO) values (9, ?)"),
              {value});
    QCOMPARE(insert.message, QString());
    QCOMPARE(insert.rowsAffected, 1);
    QVERIFY(!insert.gaveCursor);

    // The database itself is asked whether the column is null, in a second column. QString
    // compares a null string equal to an empty one, so comparing the value alone could not show
    // that '' had been stored as null, or the reverse; the isNull comparison below is there for
    // the same reason.
    const QList<QStringList> stored = database.query(
        QStringLiteral("select ACC_NO, ACC_NO is null from ACC_MAST where ID = 9"));
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored[0][0], value);
    QCOMPARE(stored[0][0].isNull(), value.isNull());
    QCOMPARE(stored[0][1], value.isNull() ? "TRUE" : "FALSE");

    // The value matches itself and nothing else: it never became part of the statement.
    const Run lookup = run(connection.get(),
                           QStringLiteral("select ID from ACC_MAST where ACC_NO = ?"), {value});
    QCOMPARE(lookup.message, QString());
    // In SQL a comparison with null is never true, so the null row finds nothing although a null
    // was stored.
    QCOMPARE(lookup.rows, value.isNull() ? noRows : QList<QStringList> {{"9"}});
    // Four rows from the script and the one inserted here.
    QCOMPARE(database.query(QStringLiteral("select count(*) from ACC_MAST")),
             (QList<QStringList> {{"5"}}));
}

void TestFirebirdDriver::rowsAffected_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("parameters");
    // The expected numbers in the rows are wrapped in qint64 because a data row accepts only
    // values of exactly its column's type; a bare 3 would be an int.
    QTest::addColumn<qint64>("expected");

    QTest::newRow("three rows") << QStringLiteral(
        "update ACC_MAST set ACC_NAME = ? where ACC_NO = ?")
                                << QStringList {"x", "1101"} << qint64(3);
    // A change that matches nothing is a success with a count of 0, not an error. Code 9999 does
    // not occur in the script.
    QTest::newRow("no row") << QStringLiteral("update ACC_MAST set ACC_NAME = ? where ACC_NO = ?")
                            << QStringList {"x", "9999"} << qint64(0);
    // The value is passed as text although ID is an integer column, so the conversion is part of
    // what this row checks.
    QTest::newRow("insert") << QStringLiteral("insert into ACC_MAST (ID) values (?)")
                            << QStringList {"5"} << qint64(1);
    QTest::newRow("delete") << QStringLiteral("delete from ACC_MAST where ACC_NO = ?")
                            << QStringList {"1102"} << qint64(1);
}

void TestFirebirdDriver::rowsAffected()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, parameters);
    QFETCH(qint64, expected);

    FirebirdTestDatabase database;
    if (!database.create(accounts))
        return;
    const auto connection = connect(database);
    QVERIFY(connection);
    const Run result = run(connection.get(), sql, parameters);
    QCOMPARE(result.message, QString());
    QCOMPARE(result.rowsAffected, expected);
}

void TestFirebirdDriver::cursor_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("ids");

    // A query that finds nothing still has to give a cursor; its first next() then reports
    // NoMoreData.
    QTest::newRow("no row") << QStringLiteral("9999") << QStringList {};
    QTest::newRow("one row") << QStringLiteral("1102") << QStringList {"4"};
    QTest::newRow("three rows") << QStringLiteral("1101") << QStringList {"1", "2", "3"};
}

void TestFirebirdDriver::cursor()
{
    QFETCH(QString, code);
    QFETCH(QStringList, ids);

    FirebirdTestDatabase database;
    if (!database.create(accounts))
        return;
    const auto connection = connect(database);
    QVERIFY(connection);
    Ref<ISQLCommand> command;
    QCOMPARE(connection->getSQLCommand(command.receive()), Success);
    QCOMPARE(command->prepare("select ID as CODE_ID, ACC_NAME from ACC_MAST where ACC_NO = ? "
                              "order by ID",
                              1),
             Success);
    // The length is given as -1 here, with text that ends in a zero byte, where other tests pass
    // the exact number of bytes. The temporary UTF-8 array lives only until this statement ends,
    // so it is gone by the time execute runs.
    QCOMPARE(command->setParameter(1, code.toUtf8().constData(), -1), Success);
    Ref<ISQLCursor> cursor;
    QCOMPARE(command->execute(cursor.receive()), Success);
    QVERIFY(cursor);

    std::uint16_t columns = 0;
    QCOMPARE(cursor->getColumnCount(&columns), Success);
    QCOMPARE(columns, 2);
    const char *name = nullptr;
    // Columns count from 1. The first is reported under its alias CODE_ID, not as ID, the second
    // under its own name, and number 3 of two columns is out of range.
    QCOMPARE(cursor->getColumnName(1, &name), Success);
    QCOMPARE(name, "CODE_ID");
    QCOMPARE(cursor->getColumnName(2, &name), Success);
    QCOMPARE(name, "ACC_NAME");
    QCOMPARE(cursor->getColumnName(3, &name), OutOfRange);

    const char *value = nullptr;
    std::int32_t length = 0;
    bool isNull = false;
    // A new cursor stands before the first row, so reading without a next() gives EndOfResultSet
    // even when there are rows.
    QCOMPARE(cursor->getString(1, &value, &length, &isNull), EndOfResultSet);
    for (const QString &id : ids) {
        QCOMPARE(cursor->next(), Success);
        QCOMPARE(cursor->getString(1, &value, &length, &isNull), Success);
        QCOMPARE(QString::fromUtf8(value, length), id);
        QVERIFY(!isNull);
    }
    // Asked twice because the end has to be lasting: a further next() must neither start over nor
    // turn into another error. Reading a value after the end answers as it did before the first
    // row.
    QCOMPARE(cursor->next(), NoMoreData);
    QCOMPARE(cursor->next(), NoMoreData);
    QCOMPARE(cursor->getString(1, &value, &length, &isNull), EndOfResultSet);
}

void TestFirebirdDriver::cursorOutlivesItsCommand()
{
    FirebirdTestDatabase database;
    if (!database.create(accounts))
        return;
    const auto connection = connect(database);
    QVERIFY(connection);
    // A raw pointer, so that the test decides when its reference to the command ends.
    ISQLCommand *command = nullptr;
    QCOMPARE(connection->getSQLCommand(&command), Success);
    QCOMPARE(command->prepare("select ACC_NO from ACC_KIND order by ACC_NO", 0), Success);
    Ref<ISQLCursor> cursor;
    QCOMPARE(command->execute(cursor.receive()), Success);
    // Given up before the first row has been fetched, so both rows have to be read without the
    // test holding the command. In order of ACC_NO the second is 1102.
    command->release();

    QCOMPARE(cursor->next(), Success);
    QCOMPARE(cursor->next(), Success);
    const char *value = nullptr;
    std::int32_t length = 0;
    bool isNull = false;
    QCOMPARE(cursor->getString(1, &value, &length, &isNull), Success);
    QCOMPARE(QByteArray(value, length), "1102");
    QCOMPARE(cursor->next(), NoMoreData);
}

// A command reads each execution through a cursor of its own, also where it hands out again the
// one released before: what it reads is the new execution's rows, also once another text is
// prepared in between.
void TestFirebirdDriver::cursorsOfOneCommandInTurn()
{
    FirebirdTestDatabase database;
    if (!database.create(accounts))
        return;
    const auto connection = connect(database);
    QVERIFY(connection);
    Ref<ISQLCommand> command;
    QCOMPARE(connection->getSQLCommand(command.receive()), Success);
    // Executes the command and reads the cursor to its end. The cursor's Ref goes out of scope on
    // return, so each call releases its cursor before the next execution begins. QCOMPARE cannot
    // be used in here because it returns no value; a failed execution is returned as a row of text
    // that matches no expected result. The column count comes from the cursor, so the same code
    // reads the one-column and the two-column query.
    const auto rows = [&] {
        Ref<ISQLCursor> cursor;
        QList<QStringList> read;
        if (command->execute(cursor.receive()) != Success)
            return QList<QStringList> {{"execute failed"}};
        std::uint16_t columns = 0;
        cursor->getColumnCount(&columns);
        while (cursor->next() == Success) {
            QStringList row;
            for (std::uint16_t column = 1; column <= columns; ++column) {
                const char *value = nullptr;
                std::int32_t length = 0;
                bool isNull = false;
                cursor->getString(column, &value, &length, &isNull);
                row.append(QString::fromUtf8(value, length));
            }
            read.append(row);
        }
        return read;
    };

    // Prepared once and executed three times with only the parameter changed. The results shrink
    // from three rows to one to none, so a row left over from an earlier execution would show.
    QCOMPARE(command->prepare("select ID from ACC_MAST where ACC_NO = ? order by ID", 1), Success);
    QCOMPARE(command->setParameter(1, "1101", 4), Success);
    QCOMPARE(rows(), (QList<QStringList> {{"1"}, {"2"}, {"3"}}));
    QCOMPARE(command->setParameter(1, "1102", 4), Success);
    QCOMPARE(rows(), (QList<QStringList> {{"4"}}));
    QCOMPARE(command->setParameter(1, "none", 4), Success);
    QCOMPARE(rows(), noRows);

    // The new text has two columns in place of one and no parameter in place of one, so nothing
    // kept from the earlier statement fits it. Reading it twice with nothing changed in between
    // shows that an execution starts again at the first row.
    QCOMPARE(command->prepare("select ACC_NO, ACC_NAME from ACC_KIND order by ACC_NO", 0), Success);
    QCOMPARE(rows(), (QList<QStringList> {{"1101", "現金"}, {"1102", "銀行存款"}}));
    QCOMPARE(rows(), (QList<QStringList> {{"1101", "現金"}, {"1102", "銀行存款"}}));
}

void TestFirebirdDriver::bytesCrossUnchanged()
{
    FirebirdTestDatabase database;
    if (!database.create(accounts))
        return;
    const auto connection = connect(database);
    QVERIFY(connection);

    // A record key is eight bytes of character set OCTETS: read as they are, and bound back as
    // they were read, it finds its row again.
    Ref<ISQLCommand> readKey;
    QCOMPARE(connection->getSQLCommand(readKey.receive()), Success);
    QCOMPARE(readKey->prepare("select RDB$DB_KEY from ACC_MAST where ID = 3", 0), Success);
    Ref<ISQLCursor> keys;
    QCOMPARE(readKey->execute(keys.receive()), Success);
    QCOMPARE(keys->next(), Success);
    const char *value = nullptr;
    std::int32_t length = 0;
    bool isNull = true;
    QCOMPARE(keys->getString(1, &value, &length, &isNull), Success);
    // Takes a copy of the bytes by length, because value is used again for the other cursor below
    // and a key may contain zero bytes.
    const QByteArray key(value, length);
    QCOMPARE(key.size(), 8);

    Ref<ISQLCommand> findRow;
    QCOMPARE(connection->getSQLCommand(findRow.receive()), Success);
    // Parameters are numbered by their place in the text, so the cast takes number 1 and the key
    // number 2. The cast to OCTETS sends the bytes to the server and back without a character set
    // applying to them.
    QCOMPARE(findRow->prepare("select ID, cast(? as varchar(4) character set octets)"
                              " from ACC_MAST where RDB$DB_KEY = ?",
                              2),
             Success);
    // The bytes are not valid UTF-8, and the second is zero. The size of 4 has to be given, as a
    // length found by looking for the end of the text would stop after one byte.
    const QByteArray notUtf8("\xff\x00\xfe\x80", 4);
    QCOMPARE(findRow->setParameter(1, notUtf8.constData(), std::int32_t(notUtf8.size())), Success);
    QCOMPARE(findRow->setParameter(2, key.constData(), std::int32_t(key.size())), Success);
    Ref<ISQLCursor> row;
    QCOMPARE(findRow->execute(row.receive()), Success);
    QCOMPARE(row->next(), Success);
    QCOMPARE(row->getString(1, &value, &length, &isNull), Success);
    // The key was read from the row with ID 3, so it has to lead back to that one, and the last
    // next() shows that it matches no other.
    QCOMPARE(QByteArray(value, length), "3");
    QCOMPARE(row->getString(2, &value, &length, &isNull), Success);
    QCOMPARE(QByteArray(value, length), notUtf8);
    QCOMPARE(row->next(), NoMoreData);
}

void TestFirebirdDriver::characterSets_data()
{
    QTest::addColumn<QString>("databaseCharSet");
    QTest::addColumn<QString>("serverCharSet");

    // The four rows pair both database character sets with both settings of the connection, so the
    // two agree in some cases and differ in others. An empty ServerCharSet means UTF8, as
    // connectionOptions checks.
    QTest::newRow("UTF8 database, ServerCharSet empty") << "UTF8"
                                                        << "";
    QTest::newRow("UTF8 database, ServerCharSet BIG_5") << "UTF8"
                                                        << "BIG_5";
    QTest::newRow("BIG_5 database, ServerCharSet empty") << "BIG_5"
                                                         << "";
    QTest::newRow("BIG_5 database, ServerCharSet BIG_5") << "BIG_5"
                                                         << "BIG_5";
}

void TestFirebirdDriver::characterSets()
{
    QFETCH(QString, databaseCharSet);
    QFETCH(QString, serverCharSet);

    FirebirdTestDatabase database;
    if (!database.create(accounts, databaseCharSet))
        return;
    const auto connection = connect(database, {{ConnectionOption::ServerCharSet, serverCharSet}});
    QVERIFY(connection);

    // Text crosses in three ways here: out of a column, into a comparison, and into a stored
    // value. Each can go astray without the others, so each gets its own statement.
    const Run read
        = run(connection.get(), QStringLiteral("select ACC_NAME from ACC_KIND where ACC_NO = ?"),
              {"1101"});
    QCOMPARE(read.message, QString());
    QCOMPARE(read.rows, (QList<QStringList> {{"現金"}}));

    const Run lookup
        = run(connection.get(), QStringLiteral("select ACC_NO from ACC_KIND where ACC_NAME = ?"),
              {"銀行存款"});
    QCOMPARE(lookup.message, QString());
    QCOMPARE(lookup.rows, (QList<QStringList> {{"1102"}}));

    // The new name takes twelve bytes in UTF-8 and eight in Big5 but is four characters in either.
    // Bytes stored under a mistaken character set would therefore show in the character count
    // below, even if they happened to read back unchanged.
    const Run write
        = run(connection.get(), QStringLiteral("update ACC_MAST set ACC_NAME = ? where ID = 1"),
              {"銀行存款"});
    QCOMPARE(write.message, QString());
    QCOMPARE(write.rowsAffected, 1);
    // Stored as four characters, read back here over UTF8.
    QCOMPARE(database.query(QStringLiteral(
                 "select ACC_NAME, char_length(ACC_NAME) from ACC_MAST where ID = 1")),
             (QList<QStringList> {{"銀行存款", "4"}}));
}

void TestFirebirdDriver::characterOutsideTheColumnsCharacterSet_data()
{
    QTest::addColumn<QString>("serverCharSet");
    QTest::addColumn<QString>("name");

    // 们 is the simplified form of 們; Big5 holds only the traditional one.
    QTest::newRow("simplified character, ServerCharSet empty") << ""
                                                               << "我们";
    QTest::newRow("simplified character, ServerCharSet BIG_5") << "BIG_5"
                                                               << "我们";
    // The emoji lies outside the Basic Multilingual Plane and takes two UTF-16 units in a QString.
    // It follows two characters that Big5 does hold, so a partly convertible text has to be
    // refused as a whole.
    QTest::newRow("emoji, ServerCharSet empty") << ""
                                                << "現金😀";
    QTest::newRow("emoji, ServerCharSet BIG_5") << "BIG_5"
                                                << "現金😀";
}

void TestFirebirdDriver::characterOutsideTheColumnsCharacterSet()
{
    QFETCH(QString, serverCharSet);
    QFETCH(QString, name);

    FirebirdTestDatabase database;
    // The columns are in BIG_5 for every row and only the connection's character set varies.
    // Wherever the text is converted, the outcome has to be the same error; a replacement
    // character must not be stored in its place.
    if (!database.create(accounts, QStringLiteral("BIG_5")))
        return;
    const auto connection = connect(database, {{ConnectionOption::ServerCharSet, serverCharSet}});
    QVERIFY(connection);

    const Run write = run(connection.get(),
                          QStringLiteral("update ACC_MAST set ACC_NAME = ? where ID = 1"), {name});
    QCOMPARE(write.code, SqlError);
    // Only the last line of the message is compared, so the lines in front of it may differ.
    QVERIFY2(write.message.endsWith(
                 QStringLiteral("\n-Cannot transliterate character between character sets")),
             qPrintable(write.message));
    // The refused update has to leave the old name in place.
    QCOMPARE(database.query(QStringLiteral("select ACC_NAME from ACC_MAST where ID = 1")),
             (QList<QStringList> {{"現金"}}));
}

void TestFirebirdDriver::trimChar_data()
{
    QTest::addColumn<Options>("options");
    QTest::addColumn<QStringList>("expected");

    // The first expected value is AB and the four blanks that fill up char(6). The second ends in
    // one blank, which is part of the stored name, and stays in all three rows.
    QTest::newRow("off by default") << Options {} << QStringList {"AB    ", "現金 "};
    QTest::newRow("off") << Options {{ConnectionOption::TrimChar, 0}}
                         << QStringList {"AB    ", "現金 "};
    QTest::newRow("on") << Options {{ConnectionOption::TrimChar, 1}} << QStringList {"AB", "現金 "};
}

void TestFirebirdDriver::trimChar()
{
    QFETCH(Options, options);
    QFETCH(QStringList, expected);

    FirebirdTestDatabase database;
    // The script stores the name without a blank at its end, so the added statement puts one
    // there. It has to follow the inserts, as it changes the row with ID 1.
    if (!database.create(accounts + "update ACC_MAST set ACC_NAME = '現金 ' where ID = 1;"))
        return;
    const auto connection = connect(database, options);
    QVERIFY(connection);
    // Only fixed-length text is trimmed: a blank stored in a VARCHAR is data.
    const Run result = run(connection.get(),
                           QStringLiteral("select FIXED, ACC_NAME from ACC_MAST where ID = 1"));
    QCOMPARE(result.message, QString());
    QCOMPARE(result.rows, (QList<QStringList> {expected}));
}

void TestFirebirdDriver::autoCommitIsVisibleToAnotherConnection_data()
{
    QTest::addColumn<Options>("options");

    QTest::newRow("commit") << Options {};
    // Commit retaining keeps the transaction's context alive after the commit, yet the change has
    // to reach other connections just as with an ordinary commit.
    QTest::newRow("commit retaining") << Options {{ConnectionOption::CommitRetain, 1}};
}

void TestFirebirdDriver::autoCommitIsVisibleToAnotherConnection()
{
    QFETCH(Options, options);

    FirebirdTestDatabase database;
    if (!database.create(accounts))
        return;
    const auto writer = connect(database, options);
    const auto reader = connect(database);
    QVERIFY(writer && reader);

    const QString count = QStringLiteral("select count(*) from ACC_KIND");
    // The reader queries once before anything is written. The later counts of 3 and then 2 can
    // come out only if that first query did not tie the reader to an old view of the data.
    QCOMPARE(run(reader.get(), count).rows, (QList<QStringList> {{"2"}}));
    QCOMPARE(run(writer.get(), QStringLiteral("insert into ACC_KIND values (?, ?)"),
                 {"1103", "應收帳款"})
                 .code,
             Success);
    QCOMPARE(run(reader.get(), count).rows, (QList<QStringList> {{"3"}}));
    QCOMPARE(
        run(writer.get(), QStringLiteral("delete from ACC_KIND where ACC_NO = ?"), {"1101"}).code,
        Success);
    QCOMPARE(run(reader.get(), count).rows, (QList<QStringList> {{"2"}}));
}

void TestFirebirdDriver::explicitTransaction_data()
{
    QTest::addColumn<bool>("commit");
    // The row as both connections see it once the transaction has ended: changed in two columns
    // after a commit, as the script left it after a rollback.
    QTest::addColumn<QList<QStringList>>("expected");

    QTest::newRow("commit") << true << QList<QStringList> {{"2", "1102", "銀行存款"}};
    QTest::newRow("rollback") << false << QList<QStringList> {{"2", "1101", "現金"}};
}

void TestFirebirdDriver::explicitTransaction()
{
    QFETCH(bool, commit);
    QFETCH(QList<QStringList>, expected);

    FirebirdTestDatabase database;
    if (!database.create(accounts))
        return;
    const auto connection = connect(database);
    const auto other = connect(database);
    QVERIFY(connection && other);
    const QString row = QStringLiteral("select ID, ACC_NO, ACC_NAME from ACC_MAST where ID = 2");
    const QList<QStringList> before {{"2", "1101", "現金"}};

    // A second begin is refused while a transaction is open, and the open one carries on: the
    // updates below still run inside it.
    QCOMPARE(connection->beginTransaction(ReadCommitted), Success);
    QCOMPARE(connection->beginTransaction(ReadCommitted), LocalTransactionActive);
    // Two statements change two columns of one row, so that a commit or rollback covering only the
    // last statement would leave a mixture which matches neither expected row.
    QCOMPARE(run(connection.get(), QStringLiteral("update ACC_MAST set ACC_NAME = ? where ID = 2"),
                 {"銀行存款"})
                 .rowsAffected,
             1);
    QCOMPARE(run(connection.get(), QStringLiteral("update ACC_MAST set ACC_NO = ? where ID = 2"),
                 {"1102"})
                 .rowsAffected,
             1);
    // The connection sees its own changes before the commit, while the other one goes on reading
    // the last committed version and is not held up.
    QCOMPARE(run(connection.get(), row).rows, (QList<QStringList> {{"2", "1102", "銀行存款"}}));
    QCOMPARE(run(other.get(), row).rows, before);

    QCOMPARE(commit ? connection->commit() : connection->rollback(), Success);
    QCOMPARE(run(connection.get(), row).rows, expected);
    QCOMPARE(run(other.get(), row).rows, expected);
    // The explicit transaction is over, and the query run after it has left none behind to commit.
    QCOMPARE(connection->commit(), InvalidTransactionId);
}

void TestFirebirdDriver::autoCommitOffSharesOneTransaction()
{
    FirebirdTestDatabase database;
    if (!database.create(accounts))
        return;
    // With AutoCommit off no beginTransaction is needed: the first insert opens a transaction, and
    // later statements join it until commit. The connection therefore counts 3 while the other
    // still counts 2.
    auto connection = connect(database, {{ConnectionOption::AutoCommit, 0}});
    const auto other = connect(database);
    QVERIFY(connection && other);
    const QString count = QStringLiteral("select count(*) from ACC_KIND");
    const QString insert = QStringLiteral("insert into ACC_KIND (ACC_NO) values (?)");

    QCOMPARE(run(connection.get(), insert, {"1103"}).code, Success);
    QCOMPARE(run(connection.get(), count).rows, (QList<QStringList> {{"3"}}));
    QCOMPARE(run(other.get(), count).rows, (QList<QStringList> {{"2"}}));
    QCOMPARE(connection->commit(), Success);
    QCOMPARE(run(other.get(), count).rows, (QList<QStringList> {{"3"}}));

    // Disconnecting rolls back what is still open.
    QCOMPARE(run(connection.get(), insert, {"1104"}).code, Success);
    // The insert of 1104 was not committed, so the other connection still counts 3 afterwards and
    // not 4.
    QCOMPARE(connection->disconnect(), Success);
    QCOMPARE(run(other.get(), count).rows, (QList<QStringList> {{"3"}}));
}

void TestFirebirdDriver::isolation_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("explicitly");
    // What the reader counts inside its transaction after the writer has committed a third row: 3
    // if it sees later commits, 2 if it keeps the view from its start.
    QTest::addColumn<QString>("countAfterOthersCommit");

    // Begun with the isolation given, or, with AutoCommit off, by the first change with the
    // isolation the options name.
    for (const bool explicitly : {true, false}) {
        const char *how = explicitly ? "begun" : "by the options";
        QTest::addRow("read committed, %s", how) << int(ReadCommitted) << explicitly << "3";
        QTest::addRow("repeatable read, %s", how) << int(RepeatableRead) << explicitly << "2";
        // Firebird has no dirty read; it reads committed data.
        QTest::addRow("dirty read, %s", how) << int(DirtyRead) << explicitly << "3";
    }
}

void TestFirebirdDriver::isolation()
{
    QFETCH(int, level);
    QFETCH(bool, explicitly);
    QFETCH(QString, countAfterOthersCommit);

    FirebirdTestDatabase database;
    if (!database.create(accounts))
        return;
    // In the second form the isolation level travels only through the options, and no call to
    // beginTransaction names it.
    const auto reader = explicitly
        ? connect(database)
        : connect(database,
                  {{ConnectionOption::TransIsolation, level}, {ConnectionOption::AutoCommit, 0}});
    const auto writer = connect(database);
    QVERIFY(reader && writer);
    const QString count = QStringLiteral("select count(*) from ACC_KIND");

    // The transaction has to be open before the writer inserts, or repeatable read would start
    // late enough to count 3. Without an explicit begin, an update that sets each name to itself
    // opens it and leaves the data as it was. The writer adds a new row, so the two do not meet in
    // a lock.
    if (explicitly)
        QCOMPARE(reader->beginTransaction(TransIsolation(level)), Success);
    else
        QCOMPARE(run(reader.get(), QStringLiteral("update ACC_KIND set ACC_NAME = ACC_NAME")).code,
                 Success);
    QCOMPARE(run(reader.get(), count).rows, (QList<QStringList> {{"2"}}));
    QCOMPARE(
        run(writer.get(), QStringLiteral("insert into ACC_KIND (ACC_NO) values ('1103')")).code,
        Success);
    QCOMPARE(run(reader.get(), count).rows, (QList<QStringList> {{countAfterOthersCommit}}));
    // Once the transaction has ended the next query takes a fresh view, so all cases count 3.
    QCOMPARE(reader->commit(), Success);
    QCOMPARE(run(reader.get(), count).rows, (QList<QStringList> {{"3"}}));
}

void TestFirebirdDriver::lockConflictWithoutWaiting()
{
    FirebirdTestDatabase database;
    if (!database.create(accounts))
        return;
    const auto holder = connect(database);
    // Both connections are used from this one thread. If the blocked update waited for the lock,
    // the holder's commit further down would never be reached and the test would hang.
    const auto blocked = connect(database, {{ConnectionOption::WaitOnLocks, 0}});
    QVERIFY(holder && blocked);
    const QString update = QStringLiteral("update ACC_MAST set ACC_NAME = ? where ID = 1");

    QCOMPARE(holder->beginTransaction(ReadCommitted), Success);
    // The uncommitted change is what holds the row until the commit below.
    QCOMPARE(run(holder.get(), update, {"held"}).rowsAffected, 1);

    const Run refused = run(blocked.get(), update, {"refused"});
    QCOMPARE(refused.code, SqlError);
    // Only the beginning is compared, because the message goes on with a transaction number that
    // is not known in advance.
    QVERIFY2(refused.message.startsWith(
                 QStringLiteral("deadlock\n-update conflicts with concurrent update\n"
                                "-concurrent transaction number is ")),
             qPrintable(refused.message));

    QCOMPARE(holder->commit(), Success);
    // The same statement on the same connection works once the row is free, so the refusal has
    // left nothing open that would get in its way.
    QCOMPARE(run(blocked.get(), update, {"after"}).rowsAffected, 1);
    QCOMPARE(database.query(QStringLiteral("select ACC_NAME from ACC_MAST where ID = 1")),
             (QList<QStringList> {{"after"}}));
}

// Some sites log every transaction from a trigger on transaction start, which makes a read-only
// transaction fail as it starts: queries then run in a transaction of their own each, and none
// stays open afterwards.
void TestFirebirdDriver::readOnlyTransactionsRefused()
{
    FirebirdTestDatabase database;
    if (!database.create(accounts + FirebirdTestDatabase::LogEveryTransaction))
        return;
    const auto connection = connect(database);
    QVERIFY(connection);
    const QString name = QStringLiteral("select ACC_NAME from ACC_KIND where ACC_NO = ?");
    const QString logged = QStringLiteral("select count(*) from TX_LOG");
    // value(0) gives an empty default where a row or column is absent, so a failed query counts as
    // 0 here. The later check asks for at least three more lines, not exactly three, since reading
    // the log can add lines as well.
    const qint64 before = database.query(logged).value(0).value(0).toLongLong();

    // Two queries in a row, because the way round a refused read-only transaction has to work
    // again after the first time.
    QCOMPARE(run(connection.get(), name, {"1101"}).rows, (QList<QStringList> {{"現金"}}));
    QCOMPARE(run(connection.get(), name, {"1102"}).rows, (QList<QStringList> {{"銀行存款"}}));
    QCOMPARE(run(connection.get(), QStringLiteral("update ACC_MAST set FIXED = 'CD' where ID = 1"))
                 .rowsAffected,
             1);
    // FIXED is char(6), so CD comes back with four blanks.
    QCOMPARE(database.query(QStringLiteral("select FIXED from ACC_MAST where ID = 1")),
             (QList<QStringList> {{"CD    "}}));
    // Each of the three committed its own transaction, and the trigger's line with it.
    QVERIFY(database.query(logged).value(0).value(0).toLongLong() >= before + 3);
    // Counts the open transactions of all other user attachments, leaving out the one that asks
    // and the system's own. The tested connection is still attached at this point, so 0 means that
    // it holds no transaction open.
    QCOMPARE(database.query(QStringLiteral(
                 "select count(*) from MON$TRANSACTIONS t join MON$ATTACHMENTS a"
                 " on a.MON$ATTACHMENT_ID = t.MON$ATTACHMENT_ID"
                 " where a.MON$ATTACHMENT_ID <> current_connection and a.MON$SYSTEM_FLAG = 0")),
             (QList<QStringList> {{"0"}}));
}

// Another thread cancels; the statement fails at once in the database's words, and the connection
// goes on. With nothing running, nothing happens.
void TestFirebirdDriver::cancelStopsTheRunningStatement()
{
    FirebirdTestDatabase database;
    if (!database.create(accounts))
        return;
    const auto connection = connect(database);
    QVERIFY(connection);
    const QString count = QStringLiteral("select count(*) from ACC_MAST");
    const QList<QStringList> four {{"4"}};

    // Begins as true so that the false expected with nothing running has to be written by cancel.
    bool cancelled = true;
    QCOMPARE(connection->cancel(&cancelled), Success);
    QVERIFY(!cancelled);
    QCOMPARE(run(connection.get(), count).rows, four);

    // Minutes of work, unless cancelled.
    std::future<Run> running = std::async(std::launch::async, [&] {
        // launch::async gives this a thread of its own; a deferred run would not start until
        // running.get(), after the cancel. Until that get() returns, the test's thread makes no
        // call on this connection other than cancel.
        return run(connection.get(),
                   "execute block as declare i bigint = 0; begin"
                   " while (i < 5000000000) do i = i + 1; end");
    });
    const QDeadlineTimer deadline(60'000);
    bool seenRunning = false;
    // Waits until the server lists the statement as active, since a cancel sent too early would
    // find nothing to stop. The query contains the searched words itself, so its own attachment
    // has to be left out or it would find itself.
    while (!seenRunning && !deadline.hasExpired())
        seenRunning = database.query("select count(*) from MON$STATEMENTS where MON$STATE = 1"
                                     " and MON$ATTACHMENT_ID <> current_connection"
                                     " and MON$SQL_TEXT containing 'while (i <'")
            == QList<QStringList> {{"1"}};
    // Cancels before checking seenRunning. A failed check returns at once, and the destructor of a
    // future from std::async waits for its thread, so checking first could hold the test up until
    // the loop had counted to its end.
    QCOMPARE(connection->cancel(&cancelled), Success);
    QVERIFY2(seenRunning, "the statement was never seen running");
    QVERIFY(cancelled);
    // Waits for the cancelled statement to return, after which this thread may run statements on
    // the connection again.
    const Run stopped = running.get();
    QCOMPARE(stopped.code, SqlError);
    QCOMPARE(stopped.message, QStringLiteral("operation was cancelled"));

    QCOMPARE(run(connection.get(), count).rows, four);
}

// The .moc include that follows has to stay, because the Q_OBJECT class is declared in this source
// file and not in a header.
TARNWICK_TEST_GUILESS_MAIN(TestFirebirdDriver)
#include "tst_firebirddriver.moc"
