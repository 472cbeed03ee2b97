// Faults that come from outside the program while the operator works: the server dies in the
// middle of a run, another user holds locks on the rows, the server restarts between lookups.
// All through a private loopback server that the test kills and starts again.
#include "FirebirdTestDatabase.h"
#include "OperatorWindow.h"
#include "RawCommand.h"
#include "RestartableServer.h"
#include "TestMain.h"
#include "app/TarnwickApplication.h"
#include "core/Failure.h"
#include "data/DataComponents.h"
#include "skin/SkinEdit.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <future>

using namespace settingsfiles;

namespace {

using Rows = QList<QStringList>;

const QString Done = QStringLiteral("處理完成..!");
const QString LostConnection
    = QStringLiteral("Driver Error: [0x0015]: Connection failed\r\nSQL Server Error: ");
const QString LockConflict
    = QStringLiteral("Driver Error: [0x0065]: SQL Error\r\nSQL Server Error: deadlock\n-update "
                     "conflicts with concurrent update\n-concurrent transaction number is ");

// Enough rows carrying the old code that a run takes a second or more, so that kills placed
// by a delay land inside it as well as after it.
constexpr int LedgerRows = 30'000;

const QString Schema = QStringLiteral(
    "create table ACC_KIND (ACC_NO varchar(20) not null, ACC_NAME varchar(60));"
    "create table ACC_MAST (LINE_NO integer not null primary key, ACC_NO varchar(20),"
    "                       ACC_NAME varchar(60));"
    "insert into ACC_KIND values ('1101', '現金');"
    "insert into ACC_KIND values ('1103', '零用金');"
    "insert into ACC_MAST values (0, '1102', '銀行存款');");

const QString Fill
    = QStringLiteral("set term ^;"
                     "execute block as declare i integer = 1; begin"
                     "  while (i <= %1) do begin"
                     "    insert into ACC_MAST values (:i, '1103', '零用金'); i = i + 1;"
                     "  end "
                     "end^"
                     "set term ;^");

const QString LedgerSummary
    = QStringLiteral("select ACC_NO, ACC_NAME, count(*) from ACC_MAST"
                     " group by ACC_NO, ACC_NAME order by ACC_NO, ACC_NAME");

Rows ledgerBefore(int rows)
{
    return {{"1102", "銀行存款", "1"}, {"1103", "零用金", QString::number(rows)}};
}

Rows ledgerAfter(int rows)
{
    return {{"1101", "現金", QString::number(rows)}, {"1102", "銀行存款", "1"}};
}

QString describe(const Rows &rows)
{
    QStringList lines;
    for (const QStringList &row : rows)
        lines << row.join(u' ');
    return lines.join(u'\n');
}

// A connection of the test's own, beside the window's, made the way the window makes its own
// but with the settings given here.
std::unique_ptr<TSQLConnection> otherConnection(const FirebirdTestDatabase &database)
{
    auto connection = std::make_unique<TSQLConnection>();
    TDataComponents::configureConnection(*connection);
    connection->setLoadParamsOnConnect(false);
    connection->setParams({"Database=" + database.database(), "User_Name=" + database.userName(),
                           "Password=" + database.password()});
    return connection;
}

// Waits, from a thread of its own, until another connection of the database has a statement
// whose text contains the fragment running; false when none shows within the time.
bool waitForStatement(const FirebirdTestDatabase &database, const QString &fragment)
{
    try {
        const auto monitor = otherConnection(database);
        TRawCommand command(*monitor);
        const QDeadlineTimer deadline(60'000);
        while (!deadline.hasExpired()) {
            // The monitoring tables hold still for as long as the transaction that reads them.
            monitor->beginTransaction();
            const Rows running = command.run(
                "select count(*) from MON$STATEMENTS where MON$STATE = 1"
                " and MON$ATTACHMENT_ID <> current_connection and MON$SQL_TEXT containing ?",
                {fragment});
            monitor->rollback();
            if (running != Rows {{"0"}})
                return true;
        }
    } catch (const TFailure &) { }
    return false;
}

} // namespace

class TestServerFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void killedServerLeavesTheLedgerWhole_data();
    void killedServerLeavesTheLedgerWhole();
    void rowsLockedByAnotherUser_data();
    void rowsLockedByAnotherUser();
    void restartedServerIsReachedAgain_data();
    void restartedServerIsReachedAgain();

private:
    void useDatabase(const FirebirdTestDatabase &database, const QStringList &moreLines = {});
    void lookUpNewCode(const QString &code);

    QTemporaryDir m_folder;
    RestartableServer m_server {m_folder.filePath("server")};
    FirebirdTestDatabase m_ledger;
    FirebirdTestDatabase m_small;
    OperatorWindow m_window;
};

void TestServerFaults::initTestCase()
{
    QVERIFY(m_folder.isValid());
    QVERIFY(m_server.start());
    QVERIFY(m_ledger.createForServer(m_server.server(), Schema + Fill.arg(LedgerRows)));
    QVERIFY(m_small.createForServer(m_server.server(), Schema + Fill.arg(3)));
    useFolder(m_folder.path());
}

void TestServerFaults::cleanupTestCase()
{
    QVERIFY(m_server.stop());
}

void TestServerFaults::cleanup()
{
    m_window.close();
}

void TestServerFaults::useDatabase(const FirebirdTestDatabase &database,
                                   const QStringList &moreLines)
{
    writeConnections(
        m_folder.path(),
        halvane(database.database(), database.userName(), database.password(), moreLines));
    m_window.open();
}

void TestServerFaults::lookUpNewCode(const QString &code)
{
    m_window.enter("bsSkinEdit2", code);
    m_window.tabFrom("bsSkinEdit2");
}

void TestServerFaults::killedServerLeavesTheLedgerWhole_data()
{
    QTest::addColumn<QString>("runningStatement"); // killed once it runs; empty: at once
    QTest::addColumn<int>("delay"); // milliseconds after that

    QTest::newRow("while the name statement runs") << "set ACC_NAME" << 0;
    QTest::newRow("while the code statement runs") << "set ACC_NO" << 0;
    QTest::newRow("right after the click") << "" << 0;
    QTest::newRow("0.3 s after the click") << "" << 300;
    QTest::newRow("1.5 s after the click") << "" << 1500;
    QTest::newRow("4 s after the click") << "" << 4000;
}

// Whenever the server dies, the run's one transaction goes with it or has been committed
// whole. The operator hears that the run is over, then reads the client's words.
void TestServerFaults::killedServerLeavesTheLedgerWhole()
{
    QFETCH(QString, runningStatement);
    QFETCH(int, delay);
    if (m_ledger.query(LedgerSummary) != ledgerBefore(LedgerRows))
        QVERIFY(m_ledger.execute("update ACC_MAST set ACC_NO = '1103', ACC_NAME = '零用金'"
                                 " where ACC_NO = '1101'"));
    QCOMPARE(m_ledger.query(LedgerSummary), ledgerBefore(LedgerRows));
    useDatabase(m_ledger);
    m_window.enter("bsSkinEdit1", "1103");
    lookUpNewCode("1101");
    QVERIFY(m_window.boxTexts().isEmpty());

    std::future<bool> killed = std::async(std::launch::async, [&] {
        if (!runningStatement.isEmpty() && !waitForStatement(m_ledger, runningStatement))
            return false;
        QThread::msleep(delay);
        return m_server.kill();
    });
    m_window.click("bsSkinButton1");
    QVERIFY(killed.get());
    QVERIFY(m_server.restart());

    const QStringList boxes = m_window.boxTexts();
    QVERIFY(!boxes.isEmpty());
    QCOMPARE(boxes.first(), Done);
    const bool runHit = boxes.size() == 2;
    if (runHit)
        QVERIFY2(boxes.at(1).startsWith(LostConnection), qPrintable(boxes.at(1)));
    else
        QCOMPARE(boxes.size(), 1);
    if (!runningStatement.isEmpty())
        QVERIFY2(runHit, "the kill came after the run had ended");

    const Rows ledger = m_ledger.query(LedgerSummary);
    // A kill while the commit was on its way may leave the run committed and reported lost.
    if (runHit)
        QVERIFY2(ledger == ledgerBefore(LedgerRows) || ledger == ledgerAfter(LedgerRows),
                 qPrintable(describe(ledger)));
    else
        QCOMPARE(ledger, ledgerAfter(LedgerRows));

    // A connection that saw the failure opens afresh at once; one that did not learns of the
    // dead link at its next use.
    m_window.boxes().clear();
    lookUpNewCode("1103");
    if (!runHit) {
        QCOMPARE(m_window.boxTexts().size(), 1);
        QVERIFY2(m_window.boxTexts().first().startsWith(LostConnection),
                 qPrintable(m_window.boxTexts().first()));
        m_window.boxes().clear();
        lookUpNewCode("1103");
    }
    QVERIFY(m_window.boxTexts().isEmpty());
    QCOMPARE(m_window.edit("bsSkinEdit4")->text(), QStringLiteral("零用金"));
}

void TestServerFaults::rowsLockedByAnotherUser_data()
{
    QTest::addColumn<QString>("waitOnLocks");
    QTest::addColumn<bool>("otherCommits"); // else it rolls back
    QTest::addColumn<bool>("runFails");

    QTest::newRow("not waiting") << "False" << false << true;
    QTest::newRow("waiting, the other rolls back") << "True" << false << false;
    // Firebird 3 refuses a change to a row that another transaction changed and committed
    // while the statement waited, even in read committed mode.
    QTest::newRow("waiting, the other commits") << "True" << true << true;
}

// Another user has changed a row of the old code and not yet committed. A run that fails on
// it changes nothing, and once the other user is done, pressing the button again goes through.
void TestServerFaults::rowsLockedByAnotherUser()
{
    QFETCH(QString, waitOnLocks);
    QFETCH(bool, otherCommits);
    QFETCH(bool, runFails);
    const bool waiting = waitOnLocks == "True";
    QVERIFY(m_small.execute("update ACC_MAST set ACC_NO = '1103', ACC_NAME = '零用金'"
                            " where LINE_NO > 0"));
    const auto other = otherConnection(m_small);
    TRawCommand otherCommand(*other);
    other->beginTransaction();
    otherCommand.run("update ACC_MAST set ACC_NAME = 'held' where LINE_NO = 2");
    const auto endOther = [&] { otherCommits ? other->commit() : other->rollback(); };

    useDatabase(m_small, {"WaitOnLocks=" + waitOnLocks});
    m_window.enter("bsSkinEdit1", "1103");
    lookUpNewCode("1101");
    QVERIFY(m_window.boxTexts().isEmpty());

    // A waiting run is seen waiting on the row before the other user ends.
    std::future<bool> otherEnded = std::async(std::launch::async, [&] {
        if (!waiting)
            return true;
        if (!waitForStatement(m_small, "set ACC_NAME"))
            return false;
        endOther();
        return true;
    });
    m_window.click("bsSkinButton1");
    QVERIFY(otherEnded.get());
    if (!waiting)
        endOther();

    if (!runFails) {
        QCOMPARE(m_window.boxTexts(), QStringList {Done});
        QCOMPARE(m_small.query(LedgerSummary), ledgerAfter(3));
        return;
    }
    QCOMPARE(m_window.boxTexts().size(), 2);
    QCOMPARE(m_window.boxTexts().first(), Done);
    QVERIFY2(m_window.boxTexts().at(1).startsWith(LockConflict),
             qPrintable(m_window.boxTexts().at(1)));
    const Rows otherChangeOnly {
        {"1102", "銀行存款", "1"}, {"1103", "held", "1"}, {"1103", "零用金", "2"}};
    QCOMPARE(m_small.query(LedgerSummary), otherCommits ? otherChangeOnly : ledgerBefore(3));

    m_window.boxes().clear();
    m_window.click("bsSkinButton1");
    QCOMPARE(m_window.boxTexts(), QStringList {Done});
    QCOMPARE(m_small.query(LedgerSummary), ledgerAfter(3));
}

void TestServerFaults::restartedServerIsReachedAgain_data()
{
    QTest::addColumn<bool>("killed");
    QTest::newRow("stopped") << false;
    QTest::newRow("killed") << true;
}

void TestServerFaults::restartedServerIsReachedAgain()
{
    QFETCH(bool, killed);
    useDatabase(m_small);
    lookUpNewCode("1101");
    QVERIFY(m_window.boxTexts().isEmpty());
    QCOMPARE(m_window.edit("bsSkinEdit4")->text(), QStringLiteral("現金"));

    QVERIFY(killed ? m_server.kill() : m_server.stop());
    QVERIFY(m_server.restart());

    lookUpNewCode("1103");
    QCOMPARE(m_window.boxTexts().size(), 1);
    QVERIFY2(m_window.boxTexts().first().startsWith(LostConnection),
             qPrintable(m_window.boxTexts().first()));
    QCOMPARE(m_window.edit("bsSkinEdit2")->text(), QStringLiteral("1103"));
    QCOMPARE(m_window.edit("bsSkinEdit4")->text(), QStringLiteral("現金"));

    m_window.boxes().clear();
    lookUpNewCode("1103");
    QVERIFY(m_window.boxTexts().isEmpty());
    QCOMPARE(m_window.edit("bsSkinEdit4")->text(), QStringLiteral("零用金"));
}

TARNWICK_TEST_MAIN_WITH(TApplication, TestServerFaults)

#include "tst_serverfaults.moc"
