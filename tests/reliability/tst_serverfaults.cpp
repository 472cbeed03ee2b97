// Faults that come from outside the program while the operator works: the server dies in the
// middle of a run, the database refuses the commit, another user holds locks on the rows, the
// server restarts between lookups. All through a private loopback server that the test kills
// and starts again; what became of each run is read from the database through the bare client,
// and from the journal through the program's own history, started as from a shell.
#include "FirebirdTestDatabase.h"
#include "LedgerFixture.h"
#include "OperatorWindow.h"
#include "OtherUser.h"
#include "RestartableServer.h"
#include "TestMain.h"
#include "app/TarnwickApplication.h"
#include "skin/SkinEdit.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <future>
#include <memory>

using namespace settingsfiles;

namespace {

using Rows = QList<QStringList>;

const QString Done = QStringLiteral("處理完成..!");
const QString LostConnection
    = QStringLiteral("Driver Error: [0x0015]: Connection failed\r\nSQL Server Error: ");
const QString LockConflict
    = QStringLiteral("Driver Error: [0x0065]: SQL Error\r\nSQL Server Error: deadlock\n-update "
                     "conflicts with concurrent update\n-concurrent transaction number is ");

// Enough lines under the old code that a run takes a while: the server dies under real work.
constexpr int LedgerRows = 30'000;
// The line at which a statement of the run waits while its point is held: about half of the
// lines are written by then.
constexpr int HeldLine = LedgerRows / 2;

// A run waits at a point while another transaction holds the point's row of HOLDS: in the name
// statement or the code statement at the held line, or in the commit. A commit that changed the
// ledger is refused while REFUSALS has a row.
const QString Schema
    = QStringLiteral(
          "create table ACC_KIND (ACC_NO varchar(20) not null, ACC_NAME varchar(60));"
          "create table ACC_MAST (LINE_NO integer not null primary key, ACC_NO varchar(20),"
          "                       ACC_NAME varchar(60));"
          "insert into ACC_KIND values ('1101', '現金');"
          "insert into ACC_KIND values ('1103', '零用金');"
          "insert into ACC_MAST values (0, '1102', '銀行存款');"
          "create table HOLDS (POINT varchar(10) not null primary key);"
          "insert into HOLDS values ('name');"
          "insert into HOLDS values ('code');"
          "insert into HOLDS values ('commit');"
          "create table REFUSALS (REASON varchar(60));"
          "create exception LEDGER_CLOSED 'The ledger is closed for the year-end';"
          "set term ^;"
          "create trigger ACC_MAST_CHANGED for ACC_MAST after update as"
          " begin"
          "   rdb$set_context('USER_TRANSACTION', 'LEDGER', '1');"
          "   if (old.LINE_NO = %1 and new.ACC_NAME is distinct from old.ACC_NAME) then"
          "     update HOLDS set POINT = POINT where POINT = 'name';"
          "   if (old.LINE_NO = %1 and new.ACC_NO is distinct from old.ACC_NO) then"
          "     update HOLDS set POINT = POINT where POINT = 'code';"
          " end^"
          "create trigger LEDGER_COMMIT on transaction commit as"
          " begin"
          "   if (rdb$get_context('USER_TRANSACTION', 'LEDGER') = '1') then"
          "   begin"
          "     if (exists (select * from REFUSALS)) then exception LEDGER_CLOSED;"
          "     update HOLDS set POINT = POINT where POINT = 'commit';"
          "   end"
          " end^"
          "set term ;^")
          .arg(HeldLine);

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

// The outcomes `tarnwick history` shows for a run settled from the database when the commit's
// answer never came, and for one kept.
const QString KeptNothing = QStringLiteral("failed: kept nothing, as the database shows");
const QString Kept = QStringLiteral("kept");
const QString KeptAsTheDatabaseShows = QStringLiteral("kept, as the database shows");

// Whether history shows a run failed in the words of an error box: the same words, escaped as
// every field of its output, less the period the box adds to words that end without one.
bool failedAsTheBoxSays(const QString &shown, QString box)
{
    box.replace(u'\\', QLatin1String("\\\\"))
        .replace(u'\t', QLatin1String("\\t"))
        .replace(u'\n', QLatin1String("\\n"))
        .replace(u'\r', QLatin1String("\\r"));
    const QString failed = QStringLiteral("failed: ") + box;
    return shown == failed || shown + u'.' == failed;
}

// Waits until the file holds a whole line containing the text, looking every PollInterval for
// at most WaitLimit; gives what went wrong, or nothing. Uses nothing of Qt Test.
QString waitForLine(const QString &path, const QByteArray &text)
{
    const QDeadlineTimer deadline(OtherUser::WaitLimit);
    while (!deadline.hasExpired()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray content = file.readAll();
            const qsizetype at = content.indexOf(text);
            if (at >= 0 && content.indexOf('\n', at) >= 0)
                return {};
        }
        QThread::msleep(OtherUser::PollInterval.count());
    }
    return QStringLiteral("%1 held no line with %2 within %3 s")
        .arg(path, QString::fromUtf8(text))
        .arg(OtherUser::WaitLimit.count() / 1000);
}

} // namespace

class TestServerFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void killedServerLeavesLedgerAndJournalAgreeing_data();
    void killedServerLeavesLedgerAndJournalAgreeing();
    void refusedCommitIsRecordedFailed();
    void rowsLockedByAnotherUser_data();
    void rowsLockedByAnotherUser();
    void restartedServerIsReachedAgain_data();
    void restartedServerIsReachedAgain();

private:
    void useDatabase(const FirebirdTestDatabase &database, const QStringList &moreLines = {});
    void lookUpNewCode(const QString &code);
    // Every line of the database under the old code again, as before a run.
    void resetLedger(FirebirdTestDatabase &database, int rows);
    // The journal's runs, one line a pair, as `tarnwick history` shows them.
    QStringList history();

    QTemporaryDir m_folder;
    RestartableServer m_server {m_folder.filePath("server")};
    FirebirdTestDatabase m_ledger;
    FirebirdTestDatabase m_small;
    std::unique_ptr<JournalFolder> m_journal;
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

void TestServerFaults::init()
{
    m_journal = std::make_unique<JournalFolder>();
}

void TestServerFaults::cleanup()
{
    m_window.close();
    m_journal.reset();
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

void TestServerFaults::resetLedger(FirebirdTestDatabase &database, int rows)
{
    QVERIFY(database.execute(
        "update ACC_MAST set ACC_NO = '1103', ACC_NAME = '零用金' where LINE_NO > 0"
        " and (ACC_NO is distinct from '1103' or ACC_NAME is distinct from '零用金')"));
    QCOMPARE(database.query(LedgerSummary), ledgerBefore(rows));
}

QStringList TestServerFaults::history()
{
    // The same settings and journal as the window; words that do not change with the language.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    process.start(programPath(), {QStringLiteral("history")});
    const bool finished = process.waitForFinished(120'000);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QTest::qFail(
            qPrintable(
                QStringLiteral("tarnwick history failed: %1 %2").arg(process.errorString(), err)),
            __FILE__, __LINE__);
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

void TestServerFaults::killedServerLeavesLedgerAndJournalAgreeing_data()
{
    QTest::addColumn<QString>("held"); // the point the run is made to wait at; empty: none
    // The state the kill waits for: a statement of the run's running, or a line in the journal.
    QTest::addColumn<QString>("runningStatement");
    QTest::addColumn<QByteArray>("journalLine");
    // What history shows: "failed" in the words of the error box, "kept nothing" as the database
    // shows, "kept"; empty: any that fits the ledger.
    QTest::addColumn<QString>("outcome");

    // Before the record: the run failed, and says so.
    QTest::newRow("while the name statement runs") << "name"
                                                   << "set ACC_NAME" << QByteArray() << "failed";
    QTest::newRow("while the code statement runs") << "code"
                                                   << "set ACC_NO" << QByteArray() << "failed";
    // The record is on the disk and the commit cannot end: its answer never comes, and the
    // database shows that the run kept nothing.
    QTest::newRow("while the commit runs")
        << "commit" << QString() << QByteArray("\"pairs\":") << "kept nothing";
    // The commit may or may not get through before the server dies.
    QTest::newRow("once the record is on the disk")
        << QString() << QString() << QByteArray("\"pairs\":") << QString();
    QTest::newRow("once the outcome is on the disk")
        << QString() << QString() << QByteArray("\"outcome\":\"kept\"") << "kept";
}

// Whenever the server dies, the run's one transaction goes with it or has been committed whole,
// and the journal agrees with the ledger: a ledger as before with a run that failed or that the
// database shows kept nothing, a ledger as after with a run kept. The operator hears that the
// run is over, then reads the client's words.
void TestServerFaults::killedServerLeavesLedgerAndJournalAgreeing()
{
    QFETCH(QString, held);
    QFETCH(QString, runningStatement);
    QFETCH(QByteArray, journalLine);
    QFETCH(QString, outcome);
    resetLedger(m_ledger, LedgerRows);
    useDatabase(m_ledger);
    m_window.enter("bsSkinEdit1", "1103");
    lookUpNewCode("1101");
    QVERIFY(m_window.boxTexts().isEmpty());

    OtherUser holder(m_ledger);
    if (!held.isEmpty()) {
        const QString holding = holder.change(
            QStringLiteral("update HOLDS set POINT = POINT where POINT = '%1'").arg(held));
        QVERIFY2(holding.isEmpty(), qPrintable(holding));
    }
    const QString journalPath = m_journal->journalPath();
    std::future<QString> killed = std::async(std::launch::async, [&]() -> QString {
        const QString seen = !runningStatement.isEmpty()
            ? OtherUser(m_ledger).waitForStatement(runningStatement)
            : waitForLine(journalPath, journalLine);
        // The server dies even when the state never showed, and a run held where it did not
        // die is let go, so that it cannot wait on.
        const QString killing = m_server.kill();
        const QString letGo = !killing.isEmpty() && !held.isEmpty() ? holder.end(false) : QString();
        return QStringList {seen, killing, letGo}.join(u'\n').trimmed();
    });
    m_window.click("bsSkinButton1");
    const QString killing = killed.get();
    // Back first, for the cases after this one whatever becomes of it.
    QVERIFY(m_server.restart());
    QVERIFY2(killing.isEmpty(), qPrintable(killing));

    const QStringList boxes = m_window.boxTexts();
    QVERIFY(!boxes.isEmpty());
    QCOMPARE(boxes.first(), Done);
    const bool runHit = boxes.size() == 2;
    if (runHit)
        QVERIFY2(boxes.at(1).startsWith(LostConnection), qPrintable(boxes.at(1)));
    else
        QCOMPARE(boxes.size(), 1);
    if (!held.isEmpty())
        QVERIFY2(runHit, "the kill came after the run had ended");

    const Rows ledger = m_ledger.query(LedgerSummary);
    QVERIFY2(ledger == ledgerBefore(LedgerRows) || ledger == ledgerAfter(LedgerRows),
             qPrintable(QStringLiteral("The ledger is neither as before nor as after the run:\n")
                        + describe(ledger)));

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

    const QStringList runs = history();
    // TRecordedTransaction::run passes a lost connection on without recording the failure when
    // the run's record is not yet written: such a run leaves nothing in the journal. Once it is
    // recorded, these cases pass and the mark goes.
    if (outcome == "failed")
        QEXPECT_FAIL("", "A run that loses the server before its record leaves no record", Abort);
    QCOMPARE(runs.size(), 1);
    const QStringList fields = runs.first().split(u'\t');
    QCOMPARE(fields.size(), 8);
    QCOMPARE(fields.mid(4, 3), (QStringList {"1103", "1101", QString::number(LedgerRows)}));
    const QString shown = fields.at(7);
    const QString both = describe(ledger) + QStringLiteral("\nhistory: ") + shown;
    const bool failedAsItSaid = runHit && failedAsTheBoxSays(shown, boxes.at(1));
    if (ledger == ledgerBefore(LedgerRows))
        QVERIFY2(failedAsItSaid || shown == KeptNothing, qPrintable(both));
    else
        QVERIFY2(shown == Kept || shown == KeptAsTheDatabaseShows, qPrintable(both));
    if (outcome == "failed")
        QVERIFY2(failedAsItSaid, qPrintable(both));
    else if (!outcome.isEmpty())
        QCOMPARE(shown, outcome == "kept" ? Kept : KeptNothing);
}

// A commit the database refuses keeps nothing, and the journal says the run failed, in the
// database's words.
void TestServerFaults::refusedCommitIsRecordedFailed()
{
    resetLedger(m_small, 3);
    QVERIFY(m_small.execute("insert into REFUSALS values ('year-end')"));
    const auto reopen = qScopeGuard([this] { m_small.execute("delete from REFUSALS"); });
    useDatabase(m_small);
    m_window.enter("bsSkinEdit1", "1103");
    lookUpNewCode("1101");
    m_window.click("bsSkinButton1");

    const QStringList boxes = m_window.boxTexts();
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.first(), Done);
    QVERIFY2(boxes.at(1).contains("LEDGER_CLOSED\n-The ledger is closed for the year-end"),
             qPrintable(boxes.at(1)));
    QCOMPARE(m_small.query(LedgerSummary), ledgerBefore(3));
    const QStringList runs = history();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().section(u'\t', 4, 6), QStringLiteral("1103\t1101\t3"));
    QVERIFY2(failedAsTheBoxSays(runs.first().section(u'\t', 7), boxes.at(1)),
             qPrintable(runs.first()));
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
    resetLedger(m_small, 3);
    OtherUser other(m_small);
    const QString holding = other.change("update ACC_MAST set ACC_NAME = 'held' where LINE_NO = 2");
    QVERIFY2(holding.isEmpty(), qPrintable(holding));

    useDatabase(m_small, {"WaitOnLocks=" + waitOnLocks});
    m_window.enter("bsSkinEdit1", "1103");
    lookUpNewCode("1101");
    QVERIFY(m_window.boxTexts().isEmpty());

    // A waiting run is seen waiting on the row before the other user ends.
    std::future<QString> otherEnded = std::async(std::launch::async, [&]() -> QString {
        if (!waiting)
            return {};
        const QString seen = OtherUser(m_small).waitForStatement("set ACC_NAME");
        // The other user ends even when the run was never seen, so that it cannot wait on.
        const QString ended = other.end(otherCommits);
        return QStringList {seen, ended}.join(u'\n').trimmed();
    });
    m_window.click("bsSkinButton1");
    const QString ended = waiting ? otherEnded.get() : other.end(otherCommits);
    QVERIFY2(ended.isEmpty(), qPrintable(ended));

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

    if (killed) {
        const QString killing = m_server.kill();
        QVERIFY2(killing.isEmpty(), qPrintable(killing));
    } else {
        QVERIFY(m_server.stop());
    }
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
