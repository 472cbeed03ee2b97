// The system asks the program to end (SIGTERM at log-out or shutdown, SIGINT on a terminal,
// SIGHUP): the real program as a process, the window under an X server of the test's own typed
// into with xdotool, against a ledger reached through the loopback server or opened embedded from
// a file, which the test reads through the bare Firebird client once the program is gone.
//
// When the program has reached the database is told, on the server, by its own lists of
// attachments and running statements for the program's process; an embedded file is the
// program's alone while it runs, so there it is told by what the system shows of the process
// (the file among its open files, its main thread asleep in the event loop) and by the journal's
// files: a run's lines file stops growing once the run holds at the line the test made it spin
// on. A run holds at that line until it is cancelled: on the server the test holds a row the
// line's trigger updates, embedded the trigger loops.
#include "FirebirdTestDatabase.h"
#include "LeakCheck.h"
#include "LedgerFixture.h"
#include "OperatorWindow.h"
#include "OtherUser.h"
#include "TestMain.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <memory>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

using Rows = QList<QStringList>;

constexpr int LedgerRows = 30'000;
// The line at which the run's name statement holds while the test wants it to.
constexpr int HeldLine = LedgerRows / 2;

// HOLDS reads 'name' or, for a run to spin at the held line, 'spin'.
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
    " declare i bigint = 0;"
    " begin"
    "   if (old.LINE_NO = %2 and new.ACC_NAME is distinct from old.ACC_NAME) then begin"
    "     if (exists (select 1 from HOLDS where POINT = 'spin')) then"
    "       while (i < 1000000000000) do i = i + 1;"
    "     else"
    "       update HOLDS set POINT = POINT;"
    "   end"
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
// Its queries that are over: prepared and kept, not running.
const QString FinishedQueries = QStringLiteral(
    "select count(*) from MON$STATEMENTS s join MON$ATTACHMENTS a"
    " on a.MON$ATTACHMENT_ID = s.MON$ATTACHMENT_ID"
    " where a.MON$REMOTE_PID = ? and s.MON$STATE <> 1 and s.MON$SQL_TEXT containing ?");

const QString WaitingForTheJournal
    = QStringLiteral("Waiting for another program of yours to finish with the journal...\n");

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

// Told when a process opens a file: inotify's IN_OPEN.
class FileOpenings
{
public:
    explicit FileOpenings(const QString &path)
        : m_handle(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_handle >= 0)
            inotify_add_watch(m_handle, QFile::encodeName(path).constData(), IN_OPEN);
    }
    ~FileOpenings()
    {
        if (m_handle >= 0)
            close(m_handle);
    }

    // Whether the file was opened since the last look; waits up to the time given.
    bool opened(int withinMs)
    {
        pollfd watched {m_handle, POLLIN, 0};
        if (m_handle < 0 || poll(&watched, 1, withinMs) != 1)
            return false;
        char events[4096];
        return read(m_handle, events, sizeof events) > 0;
    }

private:
    int m_handle;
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
    // The ledger of the engine, which the connections file names from now on.
    void useEngine(const QString &engine);
    bool embedded() const { return m_ledger == &m_fileLedger; }

    void startProgram(const QStringList &arguments);
    // Runs xdotool on the test's display; false (the test failed) when it fails.
    bool xdotool(const QStringList &arguments);
    bool waitForWindow(const QString &title);
    bool waitUntil(const std::function<bool()> &reached, const char *what);
    // The program has reached the database and waits for its operator, its query over.
    bool waitForFinishedQuery(const QString &fragment);
    // Makes the next run, or undo, hold at HeldLine until the program ends.
    bool holdRuns();
    // The held run or undo is running its statements; `linesFiles` the runs' lines files there
    // are once it is, its own included.
    bool waitForRunningUpdate(int linesFiles);
    // Another program of the user holds the journal; its lock file is watched for the program's
    // attempts to take it.
    bool holdJournal();
    bool waitForJournalAttempt();
    // Standard error until it holds the text; false (the test failed) when it never does.
    bool waitForError(const QString &text);
    // A run moving every line of 1103 to 1101, recorded in the journal; with `unsettled` the
    // journal then lacks its outcome, as when the program ended between its commit and that.
    bool recordRun(bool unsettled);
    void endWith(int signal, int exitCode);
    // The outcomes the program's own history shows, one a pair, oldest first.
    QStringList outcomes();

    QTemporaryDir m_settings;
    const FirebirdTestServer m_server;
    FirebirdTestDatabase m_serverLedger;
    FirebirdTestDatabase m_fileLedger;
    FirebirdTestDatabase *m_ledger = nullptr;
    std::unique_ptr<XServer> m_x;
    std::unique_ptr<JournalFolder> m_journal;
    std::unique_ptr<QProcess> m_program;
    QByteArray m_err;
    std::unique_ptr<OtherUser> m_holder;
    std::unique_ptr<QLockFile> m_journalHolder;
    std::unique_ptr<FileOpenings> m_journalAttempts;
};

void TestTermination::initTestCase()
{
    QVERIFY(m_settings.isValid());
    const QString schema = Schema.arg(LedgerRows).arg(HeldLine);
    QVERIFY(m_serverLedger.createForServer(m_server, schema));
    QVERIFY(m_fileLedger.create(schema));
    settingsfiles::useFolder(m_settings.path());
}

void TestTermination::init()
{
    m_journal = std::make_unique<JournalFolder>();
    m_err.clear();
}

void TestTermination::useEngine(const QString &engine)
{
    m_ledger = engine == "embedded" ? &m_fileLedger : &m_serverLedger;
    // Before the lines go back, which would spin at the held line.
    QVERIFY(m_ledger->execute("update HOLDS set POINT = 'name'"));
    if (m_ledger->query(LedgerSummary) != LedgerBefore)
        QVERIFY(m_ledger->execute("update ACC_MAST set ACC_NO = '1103', ACC_NAME = '零用金'"
                                  " where LINE_NO > 0"));
    QCOMPARE(m_ledger->query(LedgerSummary), LedgerBefore);
    settingsfiles::writeConnections(
        m_settings.path(),
        settingsfiles::halvane(m_ledger->database(), m_ledger->userName(), m_ledger->password()));
}

void TestTermination::cleanup()
{
    if (m_program && m_program->state() != QProcess::NotRunning) {
        m_program->kill();
        m_program->waitForFinished();
    }
    if (QTest::currentTestFailed() && m_program)
        qWarning("The program said: %s", (m_err + m_program->readAllStandardError()).constData());
    m_program.reset();
    m_holder.reset();
    m_journalAttempts.reset();
    m_journalHolder.reset();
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

bool TestTermination::waitForWindow(const QString &title)
{
    QProcess search;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_x->display());
    search.setProcessEnvironment(environment);
    startDyingWithTheTest(search, QStringLiteral("xdotool"),
                          {"search", "--sync", "--onlyvisible", "--name", u'^' + title + u'$'});
    if (!search.waitForFinished(30'000) || search.exitCode() != 0) {
        QTest::qFail(qPrintable(QStringLiteral("no window %1 came up").arg(title)), __FILE__,
                     __LINE__);
        return false;
    }
    const QString window = QString::fromLatin1(search.readAllStandardOutput()).split(u'\n').first();
    return xdotool({"windowfocus", "--sync", window});
}

bool TestTermination::waitUntil(const std::function<bool()> &reached, const char *what)
{
    const QDeadlineTimer deadline(60'000);
    while (!deadline.hasExpired() && m_program->state() != QProcess::NotRunning) {
        if (reached())
            return true;
        if (QTest::currentTestFailed())
            return false;
        QThread::msleep(20);
    }
    QTest::qFail(qPrintable(QStringLiteral("The program never got as far as %1").arg(what)),
                 __FILE__, __LINE__);
    return false;
}

bool TestTermination::waitForFinishedQuery(const QString &fragment)
{
    const QString pid = QString::number(m_program->processId());
    if (!embedded())
        return waitUntil(
            [&] {
                return m_ledger->query(FinishedQueries, {pid, fragment}) != Rows {{"0"}};
            },
            "a finished query");
    // The main thread runs every query: asleep in the event loop's poll with the file open, it
    // has its answer.
    const QString proc = QStringLiteral("/proc/") + pid;
    const QString database = QFileInfo(m_ledger->path()).canonicalFilePath();
    return waitUntil(
        [&] {
            const QStringList handles
                = QDir(proc + QStringLiteral("/fd"))
                      .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
            const bool open = std::any_of(handles.cbegin(), handles.cend(), [&](const QString &fd) {
                return QFileInfo(proc + QStringLiteral("/fd/") + fd).canonicalFilePath()
                    == database;
            });
            QFile sleepingIn(proc + QStringLiteral("/task/") + pid + QStringLiteral("/wchan"));
            return open && sleepingIn.open(QIODevice::ReadOnly)
                && sleepingIn.readAll().contains("poll");
        },
        "a finished query");
}

bool TestTermination::holdRuns()
{
    if (embedded())
        return m_ledger->execute("update HOLDS set POINT = 'spin'").has_value();
    m_holder = std::make_unique<OtherUser>(*m_ledger);
    const QString holding = m_holder->change(QStringLiteral("update HOLDS set POINT = POINT"));
    if (holding.isEmpty())
        return true;
    QTest::qFail(qPrintable(holding), __FILE__, __LINE__);
    return false;
}

bool TestTermination::waitForRunningUpdate(int linesFiles)
{
    if (!embedded())
        return waitUntil(
            [&] {
                return m_ledger->query(RunningStatements,
                                       {QString::number(m_program->processId()),
                                        QStringLiteral("update ACC_MAST")})
                    != Rows {{"0"}};
            },
            "running an update");
    // The lines go to the file as they are read or restored, up to the held line.
    const QDir runs(QFileInfo(m_journal->journalPath()).absolutePath() + QStringLiteral("/runs"));
    qint64 size = -1;
    int unchanged = 0;
    return waitUntil(
        [&] {
            const QFileInfoList files = runs.entryInfoList(QDir::Files, QDir::Time);
            if (files.size() < linesFiles)
                return false;
            const qint64 now = files.first().size();
            unchanged = now > 0 && now == size ? unchanged + 1 : 0;
            size = now;
            return unchanged == 25;
        },
        "running an update");
}

bool TestTermination::holdJournal()
{
    const QString path = m_journal->journalPath() + QStringLiteral(".lock");
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    m_journalHolder = std::make_unique<QLockFile>(path);
    if (!m_journalHolder->tryLock(0))
        return false;
    m_journalAttempts = std::make_unique<FileOpenings>(path);
    return true;
}

bool TestTermination::waitForJournalAttempt()
{
    return waitUntil([&] { return m_journalAttempts->opened(20); }, "waiting for the journal");
}

bool TestTermination::waitForError(const QString &text)
{
    return waitUntil(
        [&] {
            m_program->waitForReadyRead(20);
            m_err += m_program->readAllStandardError();
            return QString::fromUtf8(m_err).contains(text);
        },
        "saying it waits");
}

bool TestTermination::recordRun(bool unsettled)
{
    const CommandResult run = runTarnwick({"recode", "1103", "1101"});
    if (run.exitCode != 0) {
        QTest::qFail(qPrintable(run.err), __FILE__, __LINE__);
        return false;
    }
    if (!unsettled)
        return true;
    QByteArray journal = m_journal->journal();
    journal.chop(1);
    journal.truncate(journal.lastIndexOf('\n') + 1);
    QFile file(m_journal->journalPath());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(journal) > 0;
}

void TestTermination::endWith(int signal, int exitCode)
{
    QCOMPARE(::kill(pid_t(m_program->processId()), signal), 0);
    QVERIFY2(m_program->waitForFinished(EndWithinMs), "the program did not end");
    QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program->exitCode(), exitCode);
    m_err += m_program->readAllStandardError();
}

QStringList TestTermination::outcomes()
{
    m_journalHolder.reset();
    const CommandResult history = runTarnwick({"history"});
    if (history.exitCode != 0)
        return {QStringLiteral("history failed: ") + history.err};
    QStringList outcomes;
    for (const QString &line : history.out.split(u'\n', Qt::SkipEmptyParts))
        outcomes.append(line.section(u'\t', 7));
    return outcomes;
}

void TestTermination::windowEndsOnRequest_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("situation");

    for (const char *engine : {"embedded", "server"}) {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            const QByteArray name = signalName(signal).toLatin1();
            const auto row = [&](const char *situation) {
                QTest::addRow("%s, %s %s", engine, name.constData(), situation)
                    << engine << signal << situation;
            };
            // The Firebird client is loaded and attached, with handlers of its own.
            row("after a lookup");
            // A nested event loop runs: the window's own warning, or the error box, which
            // belongs to no window.
            row("with a warning open");
            row("with the error box open");
            row("during a run");
            // Another program of the operator's holds the journal.
            row("waiting for the journal");
            // The history window, once it has asked the database about a run's outcome.
            row("in the history window");
            row("during an undo");
        }
    }
}

// The window closes as Alt+F4 closes it, with exit status 0, whatever it does at the request; a
// run or an undo in progress is stopped, rolled back and recorded as stopped first.
void TestTermination::windowEndsOnRequest()
{
    QFETCH(QString, engine);
    QFETCH(int, signal);
    QFETCH(QString, situation);
    useEngine(engine);

    const bool history = situation == "in the history window" || situation == "during an undo";
    if (history)
        QVERIFY(recordRun(situation == "in the history window"));
    if (situation == "during a run" || situation == "during an undo")
        QVERIFY(holdRuns());
    if (situation == "waiting for the journal")
        QVERIFY(holdJournal());
    m_x = std::make_unique<XServer>();
    QVERIFY2(!m_x->display().isEmpty(), "Xvfb did not start");
    startProgram(history ? QStringList {"history", "--window"} : QStringList {});
    QVERIFY(waitForWindow(history ? QStringLiteral("處理紀錄") : QStringLiteral("會計科目更新")));

    if (situation == "after a lookup") {
        QVERIFY(xdotool({"type", "1103"}));
        QVERIFY(xdotool({"key", "Tab"}));
        QVERIFY(waitForFinishedQuery(QStringLiteral("ACC_KIND")));
    } else if (situation == "with a warning open") {
        QVERIFY(xdotool({"type", "9999"}));
        QVERIFY(xdotool({"key", "Tab"}));
        QVERIFY(waitForWindow(QStringLiteral("Warning")));
    } else if (situation == "with the error box open") {
        // Longer than the column: the database refuses it.
        QVERIFY(xdotool({"type", "1234567890123456789012345"}));
        QVERIFY(xdotool({"key", "Tab"}));
        QVERIFY(waitForWindow(QStringLiteral("Tarnwick")));
    } else if (situation == "during a run" || situation == "waiting for the journal") {
        QVERIFY(xdotool({"type", "1103"}));
        QVERIFY(xdotool({"key", "Tab"}));
        QVERIFY(xdotool({"type", "1101"}));
        // Past the new code's name to the confirm button.
        QVERIFY(xdotool({"key", "Tab", "Tab", "Tab", "space"}));
        if (situation == "during a run")
            QVERIFY(waitForRunningUpdate(1));
        else
            QVERIFY(waitForJournalAttempt());
    } else if (situation == "in the history window") {
        QVERIFY(waitForFinishedQuery(QStringLiteral("RDB$RECORD_VERSION")));
    } else {
        // The newest run is chosen; its undo asks first, Yes being the default.
        QVERIFY(xdotool({"key", "Tab", "Tab", "space"}));
        QVERIFY(waitForWindow(QStringLiteral("確認")));
        QVERIFY(xdotool({"key", "Return"}));
        QVERIFY(waitForRunningUpdate(2));
    }
    endWith(signal, 0);
    if (QTest::currentTestFailed())
        return;

    if (situation == "during a run") {
        const QStringList recorded = outcomes();
        QCOMPARE(recorded.size(), 1);
        // The commit may have come first.
        if (m_ledger->query(LedgerSummary) == LedgerAfter) {
            QCOMPARE(recorded, QStringList {"kept"});
        } else {
            QCOMPARE(m_ledger->query(LedgerSummary), LedgerBefore);
            QCOMPARE(recorded, QStringList {"failed: " + stopText(signal)});
        }
    } else if (situation == "in the history window") {
        QCOMPARE(m_ledger->query(LedgerSummary), LedgerAfter);
        QCOMPARE(outcomes(), QStringList {"kept, as the database shows"});
    } else if (situation == "during an undo") {
        QCOMPARE(m_ledger->query(LedgerSummary), LedgerAfter);
        const QStringList recorded = outcomes();
        QCOMPARE(recorded.size(), 2);
        QCOMPARE(recorded.first(), QStringLiteral("kept"));
        QVERIFY2(recorded.last().endsWith("failed: " + stopText(signal)),
                 qPrintable(recorded.last()));
    } else {
        QCOMPARE(m_ledger->query(LedgerSummary), LedgerBefore);
        QCOMPARE(outcomes(), QStringList());
    }
}

void TestTermination::commandLineEndsOnRequest_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("situation");
    for (const char *engine : {"embedded", "server"}) {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            const QByteArray name = signalName(signal).toLatin1();
            const auto row = [&](const char *situation) {
                QTest::addRow("%s, %s %s", engine, name.constData(), situation)
                    << engine << signal << situation;
            };
            row("recode running its update");
            row("recode waiting for the journal");
            row("undo running its update");
            row("undo waiting for the journal");
            // Settling an outcome the journal cannot tell, which it then records.
            row("history waiting for the journal");
        }
    }
}

// The run is stopped, rolled back and recorded as stopped; a wait for the journal ends at once,
// having changed and recorded nothing. Either way standard error says so, and the exit status is
// the shell's for a program a signal ended.
void TestTermination::commandLineEndsOnRequest()
{
    QFETCH(QString, engine);
    QFETCH(int, signal);
    QFETCH(QString, situation);
    useEngine(engine);

    const QString command = situation.section(u' ', 0, 0);
    const bool waiting = situation.endsWith("waiting for the journal");
    if (command != "recode")
        QVERIFY(recordRun(command == "history"));
    if (waiting)
        QVERIFY(holdJournal());
    else
        QVERIFY(holdRuns());
    QStringList arguments {command};
    if (command == "recode")
        arguments << "1103"
                  << "1101";
    else if (command == "undo")
        arguments << QString::fromLatin1(m_journal->journal().mid(8, 8));
    startProgram(arguments);
    if (waiting)
        QVERIFY(waitForError(WaitingForTheJournal));
    else
        QVERIFY(waitForRunningUpdate(command == "undo" ? 2 : 1));
    endWith(signal, 128 + signal);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(QString::fromUtf8(m_err),
             (waiting ? WaitingForTheJournal : QString()) + stopText(signal) + u'\n');
    QCOMPARE(QString::fromUtf8(m_program->readAllStandardOutput()), QString());
    QCOMPARE(m_ledger->query(LedgerSummary), command == "recode" ? LedgerBefore : LedgerAfter);
    const QStringList recorded = outcomes();
    if (command == "recode") {
        QCOMPARE(recorded, waiting ? QStringList() : QStringList {"failed: " + stopText(signal)});
    } else if (command == "undo") {
        QCOMPARE(recorded.first(), QStringLiteral("kept"));
        QCOMPARE(recorded.size(), waiting ? 1 : 2);
        if (!waiting)
            QVERIFY2(recorded.last().endsWith("failed: " + stopText(signal)),
                     qPrintable(recorded.last()));
    } else {
        // Left to the next history.
        QCOMPARE(recorded, QStringList {"kept, as the database shows"});
    }
}

TARNWICK_TEST_GUILESS_MAIN(TestTermination)

#include "tst_termination.moc"
