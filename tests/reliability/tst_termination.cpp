// The system asks the program to end (SIGTERM at log-out or shutdown, SIGINT on a terminal,
// SIGHUP): the real program as a process, the window under an X server of the test's own typed
// into with xdotool, against a ledger on the loopback server that the test reads through the
// bare Firebird client. When the program has reached the database is told by the server's own
// lists of attachments and running statements, for the program's process.
#include "FirebirdTestDatabase.h"
#include "LeakCheck.h"
#include "LedgerFixture.h"
#include "OperatorWindow.h"
#include "OtherUser.h"
#include "TestMain.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

#include <signal.h>
#include <sys/prctl.h>

namespace {

using Rows = QList<QStringList>;

constexpr int LedgerRows = 30'000;
// The line at which the run's name statement waits while the test holds the row of HOLDS.
constexpr int HeldLine = LedgerRows / 2;

const QString Schema = QStringLiteral(
    "create table ACC_KIND (ACC_NO varchar(20) not null, ACC_NAME varchar(60));"
    "create table ACC_MAST (LINE_NO integer not null primary key, ACC_NO varchar(20),"
    "                       ACC_NAME varchar(60));"
    "insert into ACC_KIND values ('1101', '現金');"
    "insert into ACC_KIND values ('1103', '零用金');"
    "insert into ACC_MAST values (0, '1102', '銀行存款');"
    "set term ^;"
    "execute block as declare i integer = 1; begin"
    "  while (i <= %1) do begin"
    "    insert into ACC_MAST values (:i, '1103', '零用金'); i = i + 1;"
    "  end "
    "end^"
    "create table HOLDS (POINT varchar(10) not null primary key)^"
    "insert into HOLDS values ('name')^"
    "create trigger ACC_MAST_HELD for ACC_MAST after update as"
    " begin"
    "   if (old.LINE_NO = %2 and new.ACC_NAME is distinct from old.ACC_NAME) then"
    "     update HOLDS set POINT = POINT;"
    " end^"
    "set term ;^");

const QString LedgerSummary
    = QStringLiteral("select ACC_NO, ACC_NAME, count(*) from ACC_MAST"
                     " group by ACC_NO, ACC_NAME order by ACC_NO, ACC_NAME");
const Rows LedgerBefore {{"1102", "銀行存款", "1"},
                         {"1103", "零用金", QString::number(LedgerRows)}};
const Rows LedgerAfter {{"1101", "現金", QString::number(LedgerRows)}, {"1102", "銀行存款", "1"}};

// The program's statements in the server's list of running statements, for its process.
const QString RunningStatements = QStringLiteral(
    "select count(*) from MON$STATEMENTS s join MON$ATTACHMENTS a"
    " on a.MON$ATTACHMENT_ID = s.MON$ATTACHMENT_ID"
    " where a.MON$REMOTE_PID = ? and s.MON$STATE = 1 and s.MON$SQL_TEXT containing ?");
// Its code lookups that are over: prepared and kept, not running.
const QString FinishedLookups = QStringLiteral(
    "select count(*) from MON$STATEMENTS s join MON$ATTACHMENTS a"
    " on a.MON$ATTACHMENT_ID = s.MON$ATTACHMENT_ID"
    " where a.MON$REMOTE_PID = ? and s.MON$STATE <> 1 and s.MON$SQL_TEXT containing 'ACC_KIND'");

constexpr int EndWithinMs = 10'000;

QString signalName(int signal)
{
    switch (signal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    default:
        return QStringLiteral("SIGHUP");
    }
}

QString stopText(int signal)
{
    return QStringLiteral("The run was stopped because the program was asked to end (%1). "
                          "Nothing was changed.")
        .arg(signalName(signal));
}

// A child process that dies with the test, however the test ends.
void startDyingWithTheTest(QProcess &process, const QString &program, const QStringList &arguments)
{
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process.start(program, arguments);
}

// An X server of the test's own, on the first free display.
class XServer
{
public:
    XServer()
    {
        startDyingWithTheTest(
            m_server, QStringLiteral("Xvfb"),
            {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        // It writes its display's number once it takes connections.
        const QDeadlineTimer deadline(30'000);
        while (!m_server.canReadLine() && !deadline.hasExpired()
               && m_server.state() != QProcess::NotRunning)
            m_server.waitForReadyRead(int(deadline.remainingTime()));
        if (m_server.canReadLine())
            m_display = QStringLiteral(":") + QString::fromLatin1(m_server.readLine()).trimmed();
    }
    ~XServer()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(10'000))
            m_server.kill();
        m_server.waitForFinished();
    }

    // Empty when the server did not start.
    QString display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

} // namespace

class TestTermination : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowEndsOnRequest_data();
    void windowEndsOnRequest();
    void commandLineEndsOnRequest_data();
    void commandLineEndsOnRequest();

private:
    void startProgram(const QStringList &arguments);
    // Runs xdotool on the test's display; false (the test failed) when it fails.
    bool xdotool(const QStringList &arguments);
    bool waitFor(const QString &sql, const QStringList &parameters, const char *what);
    // Holds the row of HOLDS, so that a run's name statement waits at HeldLine until the test
    // ends.
    bool holdRuns();
    bool waitForRunningUpdate();
    void endWith(int signal, int exitCode);
    // The run recorded as stopped, with the ledger as before; or kept, with the ledger re-coded.
    void verifyLedgerAgreesWithTheJournal(int signal);

    QTemporaryDir m_settings;
    const FirebirdTestServer m_server;
    FirebirdTestDatabase m_ledger;
    std::unique_ptr<XServer> m_x;
    std::unique_ptr<JournalFolder> m_journal;
    std::unique_ptr<QProcess> m_program;
    std::unique_ptr<OtherUser> m_holder;
};

void TestTermination::initTestCase()
{
    QVERIFY(m_settings.isValid());
    QVERIFY(m_ledger.createForServer(m_server, Schema.arg(LedgerRows).arg(HeldLine)));
    settingsfiles::useFolder(m_settings.path());
    settingsfiles::writeConnections(
        m_settings.path(),
        settingsfiles::halvane(m_ledger.database(), m_ledger.userName(), m_ledger.password()));
}

void TestTermination::init()
{
    if (m_ledger.query(LedgerSummary) != LedgerBefore)
        QVERIFY(m_ledger.execute("update ACC_MAST set ACC_NO = '1103', ACC_NAME = '零用金'"
                                 " where LINE_NO > 0"));
    QCOMPARE(m_ledger.query(LedgerSummary), LedgerBefore);
    m_journal = std::make_unique<JournalFolder>();
}

void TestTermination::cleanup()
{
    if (m_program && m_program->state() != QProcess::NotRunning) {
        m_program->kill();
        m_program->waitForFinished();
    }
    if (QTest::currentTestFailed() && m_program)
        qWarning("The program said: %s", m_program->readAllStandardError().constData());
    m_program.reset();
    m_holder.reset();
    m_x.reset();
    m_journal.reset();
}

void TestTermination::startProgram(const QStringList &arguments)
{
    m_program = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (m_x) {
        environment.insert(QStringLiteral("DISPLAY"), m_x->display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    withoutLeakCheckAtExit(environment);
    m_program->setProcessEnvironment(environment);
    startDyingWithTheTest(*m_program, programPath(), arguments);
    QVERIFY2(m_program->waitForStarted(), qPrintable(m_program->errorString()));
}

bool TestTermination::xdotool(const QStringList &arguments)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_x->display());
    tool.setProcessEnvironment(environment);
    startDyingWithTheTest(tool, QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(30'000)) {
        tool.kill();
        tool.waitForFinished();
    }
    if (tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0)
        return true;
    QTest::qFail(qPrintable(QStringLiteral("xdotool %1 failed: %2")
                                .arg(arguments.join(u' '),
                                     QString::fromLocal8Bit(tool.readAllStandardError()))),
                 __FILE__, __LINE__);
    return false;
}

bool TestTermination::waitFor(const QString &sql, const QStringList &parameters, const char *what)
{
    const QDeadlineTimer deadline(60'000);
    while (!deadline.hasExpired()) {
        if (m_program->state() == QProcess::NotRunning)
            break;
        const Rows found = m_ledger.query(sql, parameters);
        if (QTest::currentTestFailed())
            return false;
        if (found != Rows {{"0"}})
            return true;
    }
    QTest::qFail(qPrintable(QStringLiteral("The program never got as far as %1").arg(what)),
                 __FILE__, __LINE__);
    return false;
}

bool TestTermination::holdRuns()
{
    m_holder = std::make_unique<OtherUser>(m_ledger);
    const QString holding = m_holder->change(QStringLiteral("update HOLDS set POINT = POINT"));
    if (holding.isEmpty())
        return true;
    QTest::qFail(qPrintable(holding), __FILE__, __LINE__);
    return false;
}

bool TestTermination::waitForRunningUpdate()
{
    return waitFor(RunningStatements,
                   {QString::number(m_program->processId()), QStringLiteral("update ACC_MAST")},
                   "running an update");
}

void TestTermination::endWith(int signal, int exitCode)
{
    QCOMPARE(::kill(pid_t(m_program->processId()), signal), 0);
    QVERIFY2(m_program->waitForFinished(EndWithinMs), "the program did not end");
    QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program->exitCode(), exitCode);
}

void TestTermination::verifyLedgerAgreesWithTheJournal(int signal)
{
    const Rows ledger = m_ledger.query(LedgerSummary);
    // The journal as the program's own history reads it: one run, one pair.
    const CommandResult history = runTarnwick({"history"});
    QCOMPARE(history.exitCode, 0);
    const QStringList lines = history.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    const QString outcome = lines.first().section(u'\t', 7);
    if (ledger == LedgerAfter) {
        QCOMPARE(outcome, QStringLiteral("kept"));
        return;
    }
    QCOMPARE(ledger, LedgerBefore);
    QCOMPARE(outcome, QStringLiteral("failed: ") + stopText(signal));
}

void TestTermination::windowEndsOnRequest_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("situation");

    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const QByteArray name = signalName(signal).toLatin1();
        // The Firebird client is loaded and attached, with handlers of its own.
        QTest::addRow("%s after a lookup", name.constData()) << signal << "looked up";
        // A nested event loop runs: the window's own warning, or the error box, which belongs
        // to no window.
        QTest::addRow("%s with a warning open", name.constData()) << signal << "warning";
        QTest::addRow("%s with the error box open", name.constData()) << signal << "error";
        QTest::addRow("%s during a run", name.constData()) << signal << "run";
    }
}

// The window closes as Alt+F4 closes it, with exit status 0; a run in progress is stopped,
// rolled back and recorded as stopped first.
void TestTermination::windowEndsOnRequest()
{
    QFETCH(int, signal);
    QFETCH(QString, situation);

    m_x = std::make_unique<XServer>();
    QVERIFY2(!m_x->display().isEmpty(), "Xvfb did not start");
    if (situation == "run")
        QVERIFY(holdRuns());
    startProgram({});
    QProcess search;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_x->display());
    search.setProcessEnvironment(environment);
    startDyingWithTheTest(search, QStringLiteral("xdotool"),
                          {"search", "--sync", "--onlyvisible", "--name", "^會計科目更新$"});
    QVERIFY2(search.waitForFinished(30'000) && search.exitCode() == 0, "no window came up");
    const QString window = QString::fromLatin1(search.readAllStandardOutput()).split(u'\n').first();
    QVERIFY(xdotool({"windowfocus", "--sync", window}));

    const QString pid = QString::number(m_program->processId());
    if (situation == "looked up") {
        QVERIFY(xdotool({"type", "1103"}));
        QVERIFY(xdotool({"key", "Tab"}));
        QVERIFY(waitFor(FinishedLookups, {pid}, "a finished lookup"));
    } else if (situation == "warning") {
        QVERIFY(xdotool({"type", "9999"}));
        QVERIFY(xdotool({"key", "Tab"}));
        QVERIFY(xdotool({"search", "--sync", "--onlyvisible", "--name", "^Warning$"}));
    } else if (situation == "error") {
        // Longer than the column: the database refuses it.
        QVERIFY(xdotool({"type", "1234567890123456789012345"}));
        QVERIFY(xdotool({"key", "Tab"}));
        QVERIFY(xdotool({"search", "--sync", "--onlyvisible", "--name", "^Tarnwick$"}));
    } else {
        QVERIFY(xdotool({"type", "1103"}));
        QVERIFY(xdotool({"key", "Tab"}));
        QVERIFY(xdotool({"type", "1101"}));
        // Past the new code's name to the confirm button.
        QVERIFY(xdotool({"key", "Tab", "Tab", "Tab", "space"}));
        QVERIFY(waitForRunningUpdate());
    }
    endWith(signal, 0);

    if (situation == "run") {
        verifyLedgerAgreesWithTheJournal(signal);
    } else {
        QCOMPARE(m_ledger.query(LedgerSummary), LedgerBefore);
        QCOMPARE(runTarnwick({"history"}).out, QString());
    }
}

void TestTermination::commandLineEndsOnRequest_data()
{
    QTest::addColumn<int>("signal");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        QTest::newRow(qPrintable(signalName(signal))) << signal;
}

// The run is stopped, rolled back and recorded as stopped; the exit status is the shell's for a
// program a signal ended.
void TestTermination::commandLineEndsOnRequest()
{
    QFETCH(int, signal);

    QVERIFY(holdRuns());
    startProgram({"recode", "1103", "1101"});
    QVERIFY(waitForRunningUpdate());
    endWith(signal, 128 + signal);

    QCOMPARE(QString::fromUtf8(m_program->readAllStandardError()), stopText(signal) + u'\n');
    QCOMPARE(QString::fromUtf8(m_program->readAllStandardOutput()), QString());
    QCOMPARE(m_ledger.query(LedgerSummary), LedgerBefore);
    verifyLedgerAgreesWithTheJournal(signal);
}

TARNWICK_TEST_GUILESS_MAIN(TestTermination)

#include "tst_termination.moc"
