// The program started with its commands, as from a shell: the real executable, the settings
// files and journal folder of the test, a ledger on the loopback server read back through the
// Firebird client alone.
#include "FirebirdTestDatabase.h"
#include "LedgerFixture.h"
#include "OperatorWindow.h"
#include "TestMain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <memory>

namespace {

// In English: the old account code is not among the present data; the new code is not among the
// present data; the new code may not be blank. Tests compare these texts whole, so they have to
// match the program's to the character.
const QString OldCodeMissing = QStringLiteral("原科目代號不存在目前資料中..!");
const QString NewCodeMissing = QStringLiteral("替代科目代號不存在於目前資料中..!");
const QString NewCodeBlank = QStringLiteral("新代號不可為空白..!");

using Rows = LedgerFixture::Rows;
const QString &Null = LedgerFixture::Null;

// One element for each pair of codes, oldest run first. When history fails, its message comes back
// as the one element, so that the caller's check fails with the reason in view.
QStringList historyLines()
{
    const CommandResult history = runTarnwick({"history"});
    if (history.exitCode != 0)
        return {QStringLiteral("history failed: ") + history.err};
    return history.out.split(u'\n', Qt::SkipEmptyParts);
}

QString loginName()
{
    // Looked up by user id, so a changed USER variable has no effect on the expected name.
    const passwd *entry = getpwuid(getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// The program started and left running, for the tests that act while it works.
std::unique_ptr<QProcess> startTarnwick(const QStringList &arguments,
                                        const CommandEnvironment &environment = {})
{
    // Destroying a QProcess that still runs kills it, so a test that returns early leaves no
    // program behind.
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(tarnwickEnvironment(environment));
    process->start(programPath(), arguments);
    if (!process->waitForStarted())
        QTest::qFail("tarnwick did not start", __FILE__, __LINE__);
    return process;
}

} // namespace

// One ledger and one settings folder serve the whole class; init() puts the rows and the
// connection section back and makes a new journal folder before each test and each data row. A
// test may therefore edit lines, or rewrite connections.ini, without tidying up. A change to the
// table's definition does outlast reset(), so constraints go through addConstraint(), which notes
// them for cleanup() to drop.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void recodeMovesTheLinesAndRecordsTheRun();
    void recordsTheTimeWithItsOffsetAndTheLogin_data();
    void recordsTheTimeWithItsOffsetAndTheLogin();
    void nameIsTheListedOneUnlessGiven_data();
    void nameIsTheListedOneUnlessGiven();
    void laterPassesChangeWhatTheDatabaseHoldsEqual_data();
    void laterPassesChangeWhatTheDatabaseHoldsEqual();
    void refusedCodesChangeNothing_data();
    void refusedCodesChangeNothing();
    void dryRunDoesAllOfTheRunAndRecordsNothing_data();
    void dryRunDoesAllOfTheRunAndRecordsNothing();
    void progressBarOnlyOnATerminal();

    void mappingRecodesEveryPairInOneRun();
    void mappingWithOneBadPairChangesNothing();
    void mappingWithAnOldCodeLeftOutIsRefused();
    void mappingRefusedByTheDatabaseAtALaterPairChangesNothing();
    void mappingFileRefused_data();
    void mappingFileRefused();

    void usage_data();
    void usage();
    void helpAndVersionNeedNoDisplay();
    void optionsEndBeforeACodeThatLooksLikeOne();
    void qtsOwnOptionsOpenTheWindow();
    void outputThatCannotBeWritten_data();
    void outputThatCannotBeWritten();
    void databaseNamedAsTheSettingsName_data();
    void databaseNamedAsTheSettingsName();

    void undoPutsBackExactlyTheRunsLines();
    void undoRefused_data();
    void undoRefused();
    void undoThatFailedLeavesTheRunToUndo();
    void outcomeLostWithTheProgramIsSettledByHistory();
    void historyLimit();
    void historyNamesLinesThatAreNoRecord();
    void controlCharactersRoundTrip();
    void runWaitsForTheJournalHoldingNothing();
    void twoProgramsRecordAtOnce();

private:
    // Runs "recode" and expects it done; the run id.
    QString recode(const QStringList &arguments);
    QString writeMapping(const QByteArray &content);
    bool addConstraint(const QString &name, const QString &definition);

    QTemporaryDir m_settings;
    LedgerFixture m_ledger;
    // A new one for each test, so history starts out empty.
    std::unique_ptr<JournalFolder> m_journal;
    QStringList m_constraints;
};

void TestCommandLine::initTestCase()
{
    QVERIFY(m_settings.isValid());
    QVERIFY(m_ledger.create());
    settingsfiles::useFolder(m_settings.path());
}

void TestCommandLine::init()
{
    settingsfiles::writeConnections(
        m_settings.path(),
        settingsfiles::halvane(m_ledger.database(), "SYSDBA", m_ledger.password()));
    QVERIFY(m_ledger.reset());
    // Sets XDG_DATA_HOME, so it has to be done before the test starts the program.
    m_journal = std::make_unique<JournalFolder>();
}

void TestCommandLine::cleanup()
{
    // A failed check must not leave a constraint on the ledger the next test shares.
    for (const QString &constraint : std::as_const(m_constraints))
        m_ledger.execute(QStringLiteral("alter table ACC_MAST drop constraint ") + constraint);
    // The constraints are dealt with first because a failing QVERIFY leaves the function, and what
    // follows it would not run.
    m_constraints.clear();
    // Whatever the test did, the journal holds no password.
    QVERIFY(!m_journal->journal().contains(m_ledger.password().toUtf8()));
    m_journal.reset();
}

QString TestCommandLine::recode(const QStringList &arguments)
{
    const CommandResult result = runTarnwick(QStringList {"recode"} + arguments);
    // Standard error has to be empty as well: it is no terminal here, so not even a progress bar
    // belongs there. A failure is recorded, yet the function still returns, with an empty id when
    // no run line was printed; callers check for that.
    if (result.exitCode != 0 || !result.err.isEmpty())
        QTest::qFail(qPrintable(QStringLiteral("recode %1: exit %2, %3")
                                    .arg(arguments.join(u' '))
                                    .arg(result.exitCode)
                                    .arg(result.err)),
                     __FILE__, __LINE__);
    return runOf(result);
}

QString TestCommandLine::writeMapping(const QByteArray &content)
{
    const QString path = m_settings.filePath(QStringLiteral("mapping.csv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) < 0)
        QTest::qFail("mapping.csv cannot be written", __FILE__, __LINE__);
    return path;
}

bool TestCommandLine::addConstraint(const QString &name, const QString &definition)
{
    // Noted before the statement runs, so that cleanup() tries to drop it however the test ends.
    m_constraints.append(name);
    return m_ledger.execute(
        QStringLiteral("alter table ACC_MAST add constraint %1 %2").arg(name, definition));
}

void TestCommandLine::recodeMovesTheLinesAndRecordsTheRun()
{
    // A journal folder made by something else, readable by all: the program makes it private.
    const QString folder = QFileInfo(m_journal->journalPath()).absolutePath();
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7755)));

    const CommandResult result = runTarnwick({"recode", "1103", "1101"});
    QCOMPARE(result.exitCode, 0);
    // No progress bar: standard error is no terminal here.
    QCOMPARE(result.err, QString());
    const QString run = runOf(result);
    QVERIFY2(!run.isEmpty(), qPrintable(result.out));
    QCOMPARE(result.out, QStringLiteral("1103\t1101\t2\nrun %1\n").arg(run));
    QCOMPARE(m_ledger.lines(),
             LedgerFixture::linesWith({{"1", {"1", "1101", "現金", "10.00", "4142"}},
                                       {"2", {"2", "1101", "現金", "20.50", "80FF"}}}));

    const QStringList history = historyLines();
    QCOMPARE(history.size(), 1);
    const QStringList fields = history.first().split(u'\t');
    // The fields are run, time, login, database, old code, new code, count and state. Time and
    // login are checked by the next test.
    QCOMPARE(fields.size(), 8);
    QCOMPARE(fields[0], run);
    QCOMPARE(fields[3], m_ledger.database());
    QCOMPARE(fields.mid(4), (QStringList {"1103", "1101", "2", "kept"}));

    // Neither the folder, which was open to others before the run, nor the journal file may keep a
    // permission for group or others.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(folder).permissions() & others, QFileDevice::Permissions());
    QCOMPARE(QFileInfo(m_journal->journalPath()).permissions() & others,
             QFileDevice::Permissions());
}

// Both offsets beside UTC have minutes in them and lie on either side of it, so a lost sign or a
// rounding to whole hours would show.
void TestCommandLine::recordsTheTimeWithItsOffsetAndTheLogin_data()
{
    QTest::addColumn<QString>("zone");
    QTest::newRow("UTC") << "UTC";
    QTest::newRow("Kathmandu, +05:45") << "Asia/Kathmandu";
    QTest::newRow("St John's, -03:30") << "America/St_Johns";
}

// The record's time is the clock's, in the user's zone with its offset; the user is the login,
// whatever USER says.
void TestCommandLine::recordsTheTimeWithItsOffsetAndTheLogin()
{
    QFETCH(QString, zone);
    const CommandEnvironment environment {{{"TZ", zone}, {"USER", "not-the-login"}}, {}};
    const QDateTime before = QDateTime::currentDateTimeUtc();
    QCOMPARE(runTarnwick({"recode", "1103", "1101"}, environment).exitCode, 0);
    const QDateTime after = QDateTime::currentDateTimeUtc();

    const QStringList fields = historyLines().value(0).split(u'\t');
    QCOMPARE(fields.value(2), loginName());
    const QDateTime time = QDateTime::fromString(fields.value(1), Qt::ISODateWithMs);
    QVERIFY2(time.isValid(), qPrintable(fields.value(1)));
    // Comparison is of instants, so a time written with +05:45 can be set against the UTC readings
    // taken around the command.
    QVERIFY2(time >= before.addMSecs(-1) && time <= after, qPrintable(fields.value(1)));
    // Asked of the zone for this very moment, so the test holds in summer time too, when St John's
    // is not at -03:30.
    const int offset = QTimeZone(zone.toLatin1()).offsetFromUtc(before);
    QCOMPARE(time.offsetFromUtc(), offset);
}

// The chart lists 2101 as 短期借款, which is the name written when none is given. An empty --name
// counts as given and writes an empty name, so the program has to tell it from an option left out.
void TestCommandLine::nameIsTheListedOneUnlessGiven_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("name");
    QTest::newRow("listed") << QStringList {"1102", "2101"} << "短期借款";
    QTest::newRow("given") << QStringList {"1102", "2101", "--name", "借款－銀行"} << "借款－銀行";
    QTest::newRow("given after =") << QStringList {"--name=a, 'b'", "1102", "2101"} << "a, 'b'";
    QTest::newRow("given empty") << QStringList {"1102", "2101", "--name", ""} << "";
}

void TestCommandLine::nameIsTheListedOneUnlessGiven()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, name);
    QVERIFY(!recode(arguments).isEmpty());
    QCOMPARE(m_ledger.lines(),
             LedgerFixture::linesWith({{"4", {"4", "2101", name, "40.00", Null}}}));
}

void TestCommandLine::laterPassesChangeWhatTheDatabaseHoldsEqual_data()
{
    QTest::addColumn<QString>("oldCode");
    QTest::addColumn<QString>("newCode");
    QTest::addColumn<Rows>("lines");
    QTest::newRow("other codes: the second pass finds nothing")
        << "1103"
        << "1101"
        << LedgerFixture::linesWith({{"1", {"1", "1101", "x", "10.00", "4142"}},
                                     {"2", {"2", "1101", "x", "20.50", "80FF"}}});
    QTest::newRow("the same code: both passes rename")
        << "1101"
        << "1101" << LedgerFixture::linesWith({{"3", {"3", "1101", "x", "30.00", "FFFE"}}});
    QTest::newRow("equal but for a trailing blank")
        << "1101"
        << "1101 " << LedgerFixture::linesWith({{"3", {"3", "1101 ", "x", "30.00", "FFFE"}}});
}

// A new code listed twice makes two passes of the same statements; what the second one changes
// depends on whether the database holds the two codes equal.
void TestCommandLine::laterPassesChangeWhatTheDatabaseHoldsEqual()
{
    QFETCH(QString, oldCode);
    QFETCH(QString, newCode);
    QFETCH(Rows, lines);
    QVERIFY(m_ledger.execute("insert into ACC_KIND values ('1101', '現金二')"));
    const QString run = recode({oldCode, newCode, "--name", "x"});
    QVERIFY(!run.isEmpty());
    QCOMPARE(m_ledger.lines(), lines);
    QCOMPARE(runTarnwick({"undo", run}).exitCode, 0);
    QCOMPARE(m_ledger.lines(), LedgerFixture::Lines);
}

void TestCommandLine::refusedCodesChangeNothing_data()
{
    QTest::addColumn<bool>("throughMapping");
    QTest::addColumn<QString>("oldCode");
    QTest::addColumn<QString>("newCode");
    QTest::addColumn<QString>("warning");
    // Each case is run once with the codes as arguments and once through a mapping file; the
    // warning must be the same, with file and line in front for the mapping.
    for (const bool throughMapping : {false, true}) {
        const char *how = throughMapping ? "mapping" : "arguments";
        const auto row = [&](const char *name, const char *oldCode, const char *newCode,
                             const QString &warning) {
            QTest::addRow("%s, %s", how, name) << throughMapping << QString::fromUtf8(oldCode)
                                               << QString::fromUtf8(newCode) << warning;
        };
        // A stray line under the mistyped code would be moved otherwise; one carries no code.
        row("old code unlisted", "2201", "1101", OldCodeMissing);
        row("old code empty", "", "1101", OldCodeMissing);
        row("new code unlisted", "1103", "9999", NewCodeMissing);
        // Blanks and tabs alone count as no code. Full-width spaces do not: they are looked up
        // like any code and reported as missing, as the next row expects.
        row("new code blank", "1103", " \t ", NewCodeBlank);
        row("new code of full-width spaces", "1103", "　　", NewCodeMissing);
    }
}

void TestCommandLine::refusedCodesChangeNothing()
{
    QFETCH(bool, throughMapping);
    QFETCH(QString, oldCode);
    QFETCH(QString, newCode);
    QFETCH(QString, warning);
    QVERIFY(m_ledger.execute("insert into ACC_MAST values (6, '', '無科目', 1.00, null)"));
    // CSV quoting, with inner quotes doubled: it carries the empty code and the blanks to the
    // program unchanged.
    const auto quoted
        = [](QString field) { return u'"' + field.replace(u'"', QLatin1String("\"\"")) + u'"'; };
    const QString mapping = throughMapping
        ? writeMapping((quoted(oldCode) + u',' + quoted(newCode) + u'\n').toUtf8())
        : QString();
    const CommandResult result
        = runTarnwick(throughMapping ? QStringList {"recode", "--mapping", mapping}
                                     : QStringList {"recode", oldCode, newCode});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err,
             (throughMapping ? mapping + QStringLiteral(":1: ") : QString()) + warning + u'\n');
    QCOMPARE(result.out, QString());
    QCOMPARE(m_ledger.lines(),
             LedgerFixture::linesWith({{"6", {"6", "", "無科目", "1.00", LedgerFixture::Null}}}));
    // A refused code stops the run before anything is recorded, so there is not even an empty
    // journal; a refusal by the database is another matter and does leave a record.
    QVERIFY(!QFileInfo::exists(m_journal->journalPath()));
}

// An old code left out of a mapping line is the empty code, looked up as any other.
void TestCommandLine::mappingWithAnOldCodeLeftOutIsRefused()
{
    QVERIFY(m_ledger.execute("insert into ACC_MAST values (6, '', '無科目', 1.00, null)"));
    const QString mapping = writeMapping(",1101\n");
    const CommandResult result = runTarnwick({"recode", "--mapping", mapping});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, mapping + QStringLiteral(":1: ") + OldCodeMissing + u'\n');
    QCOMPARE(m_ledger.lines(),
             LedgerFixture::linesWith({{"6", {"6", "", "無科目", "1.00", LedgerFixture::Null}}}));
}

void TestCommandLine::dryRunDoesAllOfTheRunAndRecordsNothing_data()
{
    QTest::addColumn<QString>("constraint");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    QTest::newRow("the run would go through")
        << QString() << 0 << "1103\t1101\t2\ndry run: nothing changed\n";
    // The database's own checks are part of the run: one name a code.
    QTest::newRow("the database would refuse it")
        << "unique (ACC_NO, ACC_NAME)" << 1 << "violation of PRIMARY or UNIQUE KEY constraint";
}

// A dry run needs no journal, writes none, and fails where the run would.
void TestCommandLine::dryRunDoesAllOfTheRunAndRecordsNothing()
{
    QFETCH(QString, constraint);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    if (!constraint.isEmpty())
        QVERIFY(addConstraint("ONE_NAME", constraint));
    // A journal that cannot be written at all.
    QVERIFY(m_journal->spoil(QStringLiteral("/dev/full")));

    const CommandResult result = runTarnwick({"recode", "1103", "1101", "--dry-run"});
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2((exitCode == 0 ? result.out : result.err).contains(said),
             qPrintable(result.out + result.err));
    QCOMPARE(m_ledger.lines(), LedgerFixture::Lines);
    QVERIFY(!QFileInfo::exists(QFileInfo(m_journal->journalPath()).absolutePath()
                               + QStringLiteral("/runs")));

    // On a fresh account nothing at all appears.
    QDir(QFileInfo(m_journal->journalPath()).absolutePath()).removeRecursively();
    QCOMPARE(runTarnwick({"recode", "1103", "1101", "--dry-run"}).exitCode, exitCode);
    QVERIFY(!QFileInfo::exists(QFileInfo(m_journal->journalPath()).absolutePath()));
}

void TestCommandLine::progressBarOnlyOnATerminal()
{
    // Standard error on a terminal of the test's own; the results still go to a file.
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(terminal >= 0);
    // Closes the terminal on each way out, since a failing check returns from the test at once.
    const auto closeTerminal = qScopeGuard([terminal] { ::close(terminal); });
    // Both calls have to succeed before the other end, named by ptsname(), can be opened for the
    // child.
    QVERIFY(grantpt(terminal) == 0 && unlockpt(terminal) == 0);
    const QString results = m_settings.filePath(QStringLiteral("results.txt"));

    QProcess process;
    process.setProcessEnvironment(tarnwickEnvironment());
    process.setStandardOutputFile(results);
    process.setStandardErrorFile(QString::fromLocal8Bit(ptsname(terminal)));
    process.start(programPath(), {"recode", "1103", "1101"});
    QVERIFY(process.waitForFinished(120'000));
    QCOMPARE(process.exitCode(), 0);

    QByteArray shown;
    // Lets the loop below end when there is nothing left to read instead of waiting for more.
    fcntl(terminal, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    for (ssize_t size; (size = ::read(terminal, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, size);
    // The bar, drawn over itself, its count running to the end, then cleared.
    QVERIFY2(shown.startsWith("\r[") && shown.contains("] 0/1") && shown.contains("] 1/1"),
             shown.constData());
    // After the final 1/1 there may be white space alone, ending in a carriage return: that is the
    // bar being wiped. trimmed() drops it, so the full count has to be the last text drawn.
    QVERIFY2(shown.endsWith('\r') && shown.trimmed().endsWith("1/1"), shown.constData());
    QFile file(results);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith("1103\t1101\t2\nrun "));
}

void TestCommandLine::mappingRecodesEveryPairInOneRun()
{
    // Holds a byte order mark, a comment, CRLF line ends, an empty line and quoted fields. The
    // name of the second pair reads as Bank, "long", with its comma and inner quotes. In the last
    // pair the quoted empty field asks for an empty name, whereas the first pair gives none and
    // gets the listed one.
    const QString mapping = writeMapping("\xEF\xBB\xBF# old,new[,name]\r\n"
                                         "1103,1101\r\n"
                                         "\r\n"
                                         "\"1102\",2101,\"Bank, \"\"long\"\"\"\r\n"
                                         "2201,2101,\"\"\r\n");
    // Without this entry the pair from 2201 would be refused, since the old code too must be in
    // the chart.
    QVERIFY(m_ledger.execute("insert into ACC_KIND values ('2201', '其他')"));
    const QString run = recode({"--mapping", mapping});
    QVERIFY(!run.isEmpty());
    const Rows recoded
        = LedgerFixture::linesWith({{"1", {"1", "1101", "現金", "10.00", "4142"}},
                                    {"2", {"2", "1101", "現金", "20.50", "80FF"}},
                                    {"4", {"4", "2101", "Bank, \"long\"", "40.00", Null}},
                                    {"5", {"5", "2101", "", "-5.25", "7F80"}}});
    QCOMPARE(m_ledger.lines(), recoded);
    const QStringList history = historyLines();
    QCOMPARE(history.size(), 3);
    QVERIFY(history[0].startsWith(run + u'\t'));
    QVERIFY(history[0].endsWith("\t1103\t1101\t2\tkept"));
    QVERIFY(history[1].endsWith("\t1102\t2101\t1\tkept"));
    QVERIFY(history[2].endsWith("\t2201\t2101\t1\tkept"));

    const CommandResult undone = runTarnwick({"undo", run});
    QCOMPARE(undone.exitCode, 0);
    QCOMPARE(undone.out, QStringLiteral("4\nrun %1\n").arg(runOf(undone)));
    QCOMPARE(m_ledger.lines(), LedgerFixture::Lines);
}

void TestCommandLine::mappingWithOneBadPairChangesNothing()
{
    // The first pair is good, and each of the other three is wrong in its own way. All three are
    // reported at once with their line numbers, so the checks go through the whole file before any
    // pair is run.
    const QString mapping = writeMapping("1103,1101\n1102,9999\n2101,  \n7777,1101\n");
    const CommandResult result = runTarnwick({"recode", "--mapping", mapping});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err,
             QStringLiteral("%1:2: %2\n%1:3: %3\n%1:4: %4\n")
                 .arg(mapping, NewCodeMissing, NewCodeBlank, OldCodeMissing));
    QCOMPARE(m_ledger.lines(), LedgerFixture::Lines);
    QVERIFY(!QFileInfo::exists(m_journal->journalPath()));
}

// The first pair goes through, the database refuses the second: the run is one transaction, so
// the first pair's lines are back as they were, and the run is recorded as failed.
void TestCommandLine::mappingRefusedByTheDatabaseAtALaterPairChangesNothing()
{
    QVERIFY(addConstraint("ONE_NAME", "unique (ACC_NO, ACC_NAME)"));
    const QString mapping = writeMapping("1102,2101\n1103,1101\n");
    const CommandResult result = runTarnwick({"recode", "--mapping", mapping});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains("violation of PRIMARY or UNIQUE KEY constraint \"ONE_NAME\""),
             qPrintable(result.err));
    QCOMPARE(m_ledger.lines(), LedgerFixture::Lines);
    const QStringList history = historyLines();
    // Both pairs are in history although nothing was kept. The first still shows the 1 line it had
    // changed before the transaction was taken back.
    QCOMPARE(history.size(), 2);
    QVERIFY2(history[0].contains("\t1102\t2101\t1\tfailed: "), qPrintable(history[0]));
}

void TestCommandLine::mappingFileRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    // Ending in its line break; a "." comes before it when the text ends in a letter.
    QTest::addColumn<QString>("reason");
    QTest::newRow("quote left open")
        << QByteArray("1103,1101\n\"1102,2101\n") << ":2: a quote is not closed.\n";
    QTest::newRow("one field") << QByteArray("1103\n") << ":1: expected old,new or old,new,name.\n";
    QTest::newRow("four fields") << QByteArray("1103,1101,a,b\n")
                                 << ":1: expected old,new or old,new,name.\n";
    QTest::newRow("a stray comma for a name")
        << QByteArray("1103,1101,\n")
        << ":1: the name is empty; to write an empty name on purpose, give it as \"\"\n";
    QTest::newRow("old code twice")
        << QByteArray("1103,1101\n1103,2101\n") << ":2: the old code 1103 is on line 1 already.\n";
    QTest::newRow("old code twice, as the database compares")
        << QByteArray("1103,1101\n1103 ,2101\n")
        << ":2: the old code 1103  is on line 1 already (the database holds \"1103\" and \"1103 \" "
           "to be one code)\n";
    QTest::newRow("old and new code both")
        << QByteArray("1102,2101\n1103,1102\n")
        << ":2: 1102 is an old code on line 1 and a new code here; a code may be only one of "
           "them.\n";
    QTest::newRow("old and new code both, as the database compares")
        << QByteArray("1103,1101 \n1101,1102\n")
        << ":1: 1101  is an old code on line 2 and a new code here; a code may be only one of "
           "them (the database holds \"1101\" and \"1101 \" to be one code)\n";
    // More codes than the database puts into classes in one statement: the two are far apart.
    QByteArray many;
    // Gives C000,D000 to C299,D299, 600 different codes on 300 lines, so the line added next is
    // number 301.
    for (int i = 0; i < 300; ++i)
        many += QStringLiteral("C%1,D%1\n").arg(i, 3, 10, QLatin1Char('0')).toLatin1();
    QTest::newRow("old code twice among many, as the database compares")
        << many + "C000 ,X\n"
        << ":301: the old code C000  is on line 1 already (the database holds \"C000\" and "
           "\"C000 \" to be one code)\n";
    QTest::newRow("old and new code both among many, as the database compares")
        << many + "D150  ,X\n"
        << ":151: D150 is an old code on line 301 and a new code here; a code may be only one of "
           "them (the database holds \"D150  \" and \"D150\" to be one code)\n";
    // More codes the database holds equal than one statement takes: many accounts into one.
    QByteArray intoOne;
    // Here 250 lines share the one new code D, and the message has to name the first of them.
    for (int i = 0; i < 250; ++i)
        intoOne += QStringLiteral("C%1,D\n").arg(i, 3, 10, QLatin1Char('0')).toLatin1();
    QTest::newRow("old and new code both among many the same, as the database compares")
        << intoOne + "D ,X\n"
        << ":1: D is an old code on line 251 and a new code here; a code may be only one of them "
           "(the database holds \"D \" and \"D\" to be one code)\n";
    // These last two problems belong to the file as a whole, so no line number follows the path.
    QTest::newRow("no pair") << QByteArray("# nothing\n\n") << ": no pair of codes.\n";
    QTest::newRow("not UTF-8") << QByteArray("1103,1101,\xB2\x7B\xAA\xF7\n")
                               << ": not UTF-8 text.\n";
}

void TestCommandLine::mappingFileRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    const QString mapping = writeMapping(content);
    const CommandResult result = runTarnwick({"recode", "--mapping", mapping});
    QCOMPARE(result.exitCode, 1);
    // The whole of standard error is compared. Codes such as C000 and X are not in the chart, yet
    // no warning about that appears: clashes within the file are found before the codes are looked
    // up.
    QCOMPARE(result.err, mapping + reason);
    QCOMPARE(m_ledger.lines(), LedgerFixture::Lines);
}

void TestCommandLine::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("problem");
    QTest::newRow("unknown command") << QStringList {"move"} << "unknown command move";
    QTest::newRow("one code") << QStringList {"recode", "1103"}
                              << "recode needs an old and a new code, or --mapping";
    QTest::newRow("mapping and codes")
        << QStringList {"recode", "--mapping", "m.csv", "1103", "1101"}
        << "recode --mapping takes no codes and no --name";
    QTest::newRow("unknown option")
        << QStringList {"recode", "1103", "1101", "--force"} << "unknown option --force";
    QTest::newRow("name without value")
        << QStringList {"recode", "1103", "1101", "--name"} << "--name needs a value";
    QTest::newRow("limit zero") << QStringList {"history", "--limit", "0"}
                                << "--limit needs a whole number above 0";
    QTest::newRow("undo without run") << QStringList {"undo"} << "undo needs one run";
    // Only right after history is it the window's.
    QTest::newRow("window after another option")
        << QStringList {"history", "--connection", "B", "--window"}
        << "--window goes right after history";
}

void TestCommandLine::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, problem);
    const CommandResult result = runTarnwick(arguments);
    // Exit code 2 stands for a command line that cannot be understood, against 1 for a run that
    // was refused or failed.
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.startsWith("tarnwick: " + problem + "\nusage: tarnwick "),
             qPrintable(result.err));
    QCOMPARE(result.out, QString());
}

// The command line needs no display: none is named, and Qt is not asked for one.
void TestCommandLine::helpAndVersionNeedNoDisplay()
{
    const CommandEnvironment noDisplay {
        {{"QT_QPA_PLATFORM", QString()}, {"DISPLAY", QString()}, {"WAYLAND_DISPLAY", QString()}},
        {}};
    const CommandResult help = runTarnwick({"--help"}, noDisplay);
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.startsWith("usage: tarnwick "));
    const CommandResult version = runTarnwick({"--version"}, noDisplay);
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out, QStringLiteral("tarnwick 1.0\n"));
    const CommandResult run = runTarnwick({"recode", "1103", "1101"}, noDisplay);
    QCOMPARE(run.exitCode, 0);
    QVERIFY(!runOf(run).isEmpty());
}

void TestCommandLine::optionsEndBeforeACodeThatLooksLikeOne()
{
    QVERIFY(m_ledger.execute("insert into ACC_KIND values ('--x', '負號')"));
    QVERIFY(m_ledger.execute("insert into ACC_MAST values (6, '--x', '負號', 6, null)"));
    // The first -- ends the options, so --x is read as the old code; without it --x would be an
    // unknown option.
    QVERIFY(!recode({"--", "--x", "1101"}).isEmpty());
    QCOMPARE(m_ledger.lines().last(), (QStringList {"6", "1101", "現金", "6.00", Null}));
}

// Qt's own options (a style, the session manager's session) go to the window; anything else is
// refused as the command line refuses it.
void TestCommandLine::qtsOwnOptionsOpenTheWindow()
{
    const CommandEnvironment offscreen {{{"QT_QPA_PLATFORM", "offscreen"}}, {}};
    const std::unique_ptr<QProcess> window
        = startTarnwick({"-style", "Fusion", "-session", "1a2b3c"}, offscreen);
    // The window stays open until it is killed, and this does so on each way out of the test, a
    // failing check included.
    const auto endWindow = qScopeGuard([&window] {
        window->kill();
        window->waitForFinished();
    });
    // The window's platform is loaded once the window is on its way.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&window] {
            // Linux lists the libraries a process has loaded here; the offscreen platform's plugin
            // among them shows that the window part was reached. The file is opened anew at each
            // try.
            QFile maps(QStringLiteral("/proc/%1/maps").arg(window->processId()));
            return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libqoffscreen");
        }(),
        60'000);
    // Still running, so the options were not refused: that would have ended the program with exit
    // code 2, as below.
    QCOMPARE(window->state(), QProcess::Running);

    const CommandResult refused = runTarnwick({"-frobnicate"}, offscreen);
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.err.startsWith("tarnwick: unknown option -frobnicate\nusage: "),
             qPrintable(refused.err));
}

// keepsARun marks the command that changes the ledger before its output fails, and so has a run to
// name in the message.
void TestCommandLine::outputThatCannotBeWritten_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("keepsARun");
    QTest::newRow("recode") << QStringList {"recode", "1103", "1101"} << true;
    QTest::newRow("history") << QStringList {"history"} << false;
    QTest::newRow("help") << QStringList {"--help"} << false;
}

// Output that cannot be written fails the command, and a run kept all the same is named.
void TestCommandLine::outputThatCannotBeWritten()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, keepsARun);
    // Gives history something to print; with nothing to write, a full device would go unnoticed.
    if (!keepsARun)
        QVERIFY(!recode({"1103", "1101"}).isEmpty());
    // /dev/full can be opened, but a write to it fails as on a full disk.
    const CommandResult result = runTarnwick(arguments, {{}, QStringLiteral("/dev/full")});
    QCOMPARE(result.exitCode, 1);
    if (!keepsARun) {
        QCOMPARE(result.err,
                 QStringLiteral("tarnwick: the output cannot be written: No space left on "
                                "device.\n"));
        return;
    }
    const QString run = historyLines().value(0).section(u'\t', 0, 0);
    QCOMPARE(result.err,
             QStringLiteral("Run %1 was kept, but its output cannot be written: No "
                            "space left on device.\n")
                 .arg(run));
    // Exit code 1 does not mean here that nothing changed: the lines were recoded and the run
    // stays kept.
    QVERIFY(historyLines().value(0).endsWith("\tkept"));
}

// In the settings and the expected name, %1 stands for host and port, %2 for the file's path and
// %3 for the port alone.
void TestCommandLine::databaseNamedAsTheSettingsName_data()
{
    QTest::addColumn<bool>("onTheServer");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("named");
    QTest::newRow("host and port in Database") << true << QStringList {"Database=%1:%2"} << "%1:%2";
    QTest::newRow("HostName and Server Port")
        << true << QStringList {"Database=%2", "HostName=localhost", "Server Port=%3"}
        << "localhost/%3:%2";
    // A port without a host opens the file itself, in this process.
    QTest::newRow("Server Port alone")
        << false << QStringList {"Database=%2", "Server Port=3050"} << "%2 (Server Port 3050)";
}

// The journal names the database as the settings name it, never with the password.
void TestCommandLine::databaseNamedAsTheSettingsName()
{
    QFETCH(bool, onTheServer);
    QFETCH(QStringList, settings);
    QFETCH(QString, named);
    FirebirdTestDatabase embedded;
    QString path;
    QString port;
    if (onTheServer) {
        // The ledger's address has the form localhost/port:path. The path is everything after the
        // first colon, so a colon within it does no harm; the port is what lies between the slash
        // and that colon.
        const QString attach = m_ledger.database();
        path = attach.section(u':', 1);
        port = attach.section(u':', 0, 0).section(u'/', 1);
    } else {
        // A small ledger of its own, with just the two columns a run needs and one line to move.
        QVERIFY(embedded.create("create table ACC_KIND (ACC_NO varchar(20), ACC_NAME varchar(60));"
                                "create table ACC_MAST (ACC_NO varchar(20), ACC_NAME varchar(60));"
                                "insert into ACC_KIND values ('1101', 'x');"
                                "insert into ACC_KIND values ('1103', 'y');"
                                "insert into ACC_MAST values ('1103', 'y');"));
        path = embedded.path();
    }
    const QString host = QStringLiteral("localhost/") + port;
    QStringList lines {"[Halvane]", "DriverName=Firebird", "User_Name=SYSDBA",
                       "Password=" + m_ledger.password()};
    for (const QString &line : std::as_const(settings))
        lines.append(QString(line).replace("%1", host).replace("%2", path).replace("%3", port));
    settingsfiles::writeConnections(m_settings.path(), lines.join(u'\n').toUtf8() + '\n');

    QVERIFY(!recode({"1103", "1101"}).isEmpty());
    const QString expected
        = QString(named).replace("%1", host).replace("%2", path).replace("%3", port);
    // Field 3, counted from 0, is the database. That the password is nowhere in the journal is
    // checked by cleanup().
    QCOMPARE(historyLines().value(0).section(u'\t', 3, 3), expected);
}

void TestCommandLine::undoPutsBackExactlyTheRunsLines()
{
    const QString run = recode({"1103", "1101"});
    QVERIFY(!run.isEmpty());
    // A line that comes under the new code afterwards, in another way.
    QVERIFY(m_ledger.execute("insert into ACC_MAST values (6, '1101', '現金', 60, null)"));

    // As an operator may type it: lower case, O for 0, a blank in front.
    const QString typed = u' ' + QString(run).replace(u'0', u'O').toLower();
    const CommandResult undone = runTarnwick({"undo", typed});
    QCOMPARE(undone.exitCode, 0);
    const QString undo = runOf(undone);
    QCOMPARE(undone.out, QStringLiteral("2\nrun %1\n").arg(undo));
    QCOMPARE(m_ledger.lines(),
             LedgerFixture::linesWith({{"6", {"6", "1101", "現金", "60.00", Null}}}));

    const QStringList history = historyLines();
    QCOMPARE(history.size(), 2);
    QVERIFY2(history[0].endsWith("\t1103\t1101\t2\tkept, undone by " + undo),
             qPrintable(history[0]));
    // The undo is recorded as a run of its own, with the two codes the other way round.
    QVERIFY2(history[1].endsWith("\t1101\t1103\t2\tundo of " + run + ", kept"),
             qPrintable(history[1]));
}

void TestCommandLine::undoRefused_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("no such run") << "none"
                                 << "There is no run 0000ZZZZ in the journal %2.";
    QTest::newRow("a run that failed")
        << "failed"
        << "Run %1 failed and kept nothing; there is nothing to undo.";
    QTest::newRow("a run undone already") << "undone"
                                          << "Run %1 has been undone already, by run %3.";
    QTest::newRow("an undo") << "the undo"
                             << "Run %3 is the undo of run %1; it cannot be undone itself.";
    QTest::newRow("on another database")
        << "elsewhere"
        << "Run %1 changed the database %4, but the connection Halvane names %5 now; nothing "
           "was changed.";
    // Transaction numbers differ from one execution to the next, so rows that have \d+ are matched
    // as patterns, with their parentheses escaped.
    QTest::newRow("a line's name edited since")
        << "update ACC_MAST set ACC_NAME = '現金２' where LINE_NO = 2"
        << "Run %1 cannot be undone: 1 of its 2 lines are no longer as it left them, so nothing "
           "was changed:\nkey %6: changed since the run, by transaction \\d+ \\(the run's was "
           "\\d+\\); it carries 1101 現金２, where the run wrote 1101 現金.";
    QTest::newRow("a line moved on since")
        << "update ACC_MAST set ACC_NO = '1102' where LINE_NO = 2"
        << "Run %1 cannot be undone: 1 of its 2 lines are no longer as it left them, so nothing "
           "was changed:\nkey %6: changed since the run, by transaction \\d+ \\(the run's was "
           "\\d+\\); it carries 1102 現金, where the run wrote 1101 現金.";
    QTest::newRow("a line deleted since")
        << "delete from ACC_MAST where LINE_NO = 2"
        << "Run %1 cannot be undone: 1 of its 2 lines are no longer as it left them, so nothing "
           "was changed:\nkey %6: no longer there.";
}

// How the run to undo got where it is, and what the undo says: nothing changes either way.
void TestCommandLine::undoRefused()
{
    QFETCH(QString, how);
    QFETCH(QString, refusal);
    QString run = QStringLiteral("0000ZZZZ");
    QString undo;
    QString key;
    const QString elsewhere = QString(m_ledger.database()).replace("localhost", "127.0.0.1");
    if (how == "failed") {
        QVERIFY(addConstraint("ONE_NAME", "unique (ACC_NO, ACC_NAME)"));
        QCOMPARE(runTarnwick({"recode", "1102", "1101", "--name", "現金"}).exitCode, 1);
        run = historyLines().value(0).section(u'\t', 0, 0);
    } else if (how != "none") {
        run = recode({"1103", "1101"});
        QVERIFY(!run.isEmpty());
        // Firebird's own key for the row, not LINE_NO; being raw bytes it reads as hex, as the
        // refusal prints it. Taken before the change, since the row may be deleted next.
        key = m_ledger.query("select RDB$DB_KEY from ACC_MAST where LINE_NO = 2").value(0).value(0);
    }
    // Asked before the test for a blank further down, as "the undo" has a blank in it and would be
    // run as SQL there.
    if (how == "undone" || how == "the undo") {
        const CommandResult undone = runTarnwick({"undo", run});
        QCOMPARE(undone.exitCode, 0);
        undo = runOf(undone);
    } else if (how == "elsewhere") {
        // The same file under another name is another database as far as the journal can tell.
        settingsfiles::writeConnections(
            m_settings.path(), settingsfiles::halvane(elsewhere, "SYSDBA", m_ledger.password()));
    } else if (how.contains(u' ')) {
        QVERIFY(m_ledger.execute(how));
    }
    const Rows before = m_ledger.lines();

    const CommandResult refused = runTarnwick({"undo", how == "the undo" ? undo : run});
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(refused.out, QString());
    const QString expected = QString(refusal)
                                 .replace("%1", run)
                                 .replace("%2", m_journal->journalPath())
                                 .replace("%3", undo)
                                 .replace("%4", m_ledger.database())
                                 .replace("%5", elsewhere)
                                 .replace("%6", key);
    // anchoredPattern() makes the pattern cover the whole of standard error, so text before or
    // after the refusal fails the test.
    if (refusal.contains("\\d"))
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(expected + u'\n'))
                     .match(refused.err)
                     .hasMatch(),
                 qPrintable(refused.err));
    else
        QCOMPARE(refused.err, expected + u'\n');
    QCOMPARE(m_ledger.lines(), before);
}

// An undo the database refuses is recorded as failed and leaves its run as it was: once what
// stood in the way is gone, the run is undone.
void TestCommandLine::undoThatFailedLeavesTheRunToUndo()
{
    const QString run = recode({"1103", "1101"});
    QVERIFY(!run.isEmpty());
    QVERIFY(addConstraint("NOT_BACK", "check (ACC_NO <> '1103')"));
    const CommandResult failed = runTarnwick({"undo", run});
    QCOMPARE(failed.exitCode, 1);
    QVERIFY2(failed.err.contains("NOT_BACK"), qPrintable(failed.err));
    // The failed undo is the second entry, while the run itself still reads as plainly kept and so
    // can be undone.
    QVERIFY2(historyLines().value(1).contains("\tundo of " + run + ", failed: "),
             qPrintable(historyLines().join(u'\n')));
    QVERIFY(historyLines().value(0).endsWith("\tkept"));

    QVERIFY(m_ledger.execute("alter table ACC_MAST drop constraint NOT_BACK"));
    m_constraints.clear();
    const CommandResult undone = runTarnwick({"undo", run});
    QCOMPARE(undone.exitCode, 0);
    QCOMPARE(m_ledger.lines(), LedgerFixture::Lines);
    QVERIFY(historyLines().value(0).endsWith("\tkept, undone by " + runOf(undone)));
}

// The program ended between its commit and the outcome's line: history tells what the database
// shows, and records it.
void TestCommandLine::outcomeLostWithTheProgramIsSettledByHistory()
{
    const QString run = recode({"1103", "1101"});
    QVERIFY(!run.isEmpty());
    QList<QByteArray> journal = m_journal->journal().split('\n');
    // Two records, each ended by a line break, split into three parts, the last one empty. The
    // first record tells of the run and the second of its outcome; writing back the first alone
    // leaves a run whose outcome is unknown.
    QCOMPARE(journal.size(), 3);
    QFile file(m_journal->journalPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(journal[0] + '\n');
    file.close();

    QVERIFY2(historyLines().value(0).endsWith("\t1103\t1101\t2\tkept, as the database shows"),
             qPrintable(historyLines().value(0)));
    // Asking for history also wrote to the journal: it added the outcome it found, so the undo
    // that follows starts from a settled run.
    QVERIFY(m_journal->journal().contains("\"settled\":true"));
    QCOMPARE(runTarnwick({"undo", run}).exitCode, 0);
    QCOMPARE(m_ledger.lines(), LedgerFixture::Lines);
}

void TestCommandLine::historyLimit()
{
    const QString first = recode({"1103", "1101"});
    const QString second = recode({"1102", "2101"});
    const QString third = recode({"1101", "1103", "--name", "x"});
    QVERIFY(first < second && second < third);
    const CommandResult limited = runTarnwick({"history", "--limit", "2"});
    QCOMPARE(limited.exitCode, 0);
    const QStringList lines = limited.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // The limit keeps the newest runs, still printed oldest first.
    QVERIFY(lines[0].startsWith(second + u'\t'));
    QVERIFY(lines[1].startsWith(third + u'\t'));
}

// A record cut short when the disk filled up, and a line that is no record: named, left out.
void TestCommandLine::historyNamesLinesThatAreNoRecord()
{
    const QString first = recode({"1103", "1101"});
    QFile journal(m_journal->journalPath());
    QVERIFY(journal.open(QIODevice::Append));
    journal.write("# a note\n{\"run\":\"1SD4");
    journal.close();
    const QString second = recode({"1102", "2101"});

    const CommandResult history = runTarnwick({"history"});
    QCOMPARE(history.exitCode, 0);
    QCOMPARE(history.err,
             QStringLiteral("The journal %1 has lines that are no record, left out: "
                            "3, 4\n")
                 .arg(m_journal->journalPath()));
    const QStringList lines = history.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith(first + u'\t') && lines[1].startsWith(second + u'\t'));
}

// Tabs, line breaks, quotes and backslashes in codes and names: escaped in the output, and put
// back exactly.
void TestCommandLine::controlCharactersRoundTrip()
{
    // ascii_char(9) is a tab, 1 a control character and 10 a line break, put together in SQL so
    // that the statement itself is plain text.
    QVERIFY(m_ledger.execute("insert into ACC_KIND values ('C' || ascii_char(9) || '1', 'c')"));
    QVERIFY(m_ledger.execute("insert into ACC_MAST values (7, 'C' || ascii_char(9) || '1',"
                             " 'x' || ascii_char(1) || '\"\\' || ascii_char(10) || 'y', 7, null)"));
    const Rows before = m_ledger.lines();
    QCOMPARE(before.last(), (QStringList {"7", "C\t1", "x\x01\"\\\ny", "7.00", Null}));

    const CommandResult result = runTarnwick({"recode", "C\t1", "2101", "--name", "t\tn\\q\"r\n"});
    QCOMPARE(result.exitCode, 0);
    // The tab inside the code is printed as a backslash and a t, so a reader who splits the line
    // at tabs still gets three fields.
    QVERIFY2(result.out.startsWith("C\\t1\t2101\t1\nrun "), qPrintable(result.out));
    QCOMPARE(m_ledger.lines().last(), (QStringList {"7", "2101", "t\tn\\q\"r\n", "7.00", Null}));
    QVERIFY(historyLines().value(0).endsWith("\tC\\t1\t2101\t1\tkept"));

    const CommandResult undone = runTarnwick({"undo", runOf(result)});
    QCOMPARE(undone.exitCode, 0);
    QCOMPARE(m_ledger.lines(), before);
}

// Another program of the user holds the journal: the run says it waits, holds no row of the
// ledger meanwhile (its transaction has not begun), and goes on once the journal is free.
void TestCommandLine::runWaitsForTheJournalHoldingNothing()
{
    QVERIFY(QDir().mkpath(QFileInfo(m_journal->journalPath()).absolutePath()));
    // Takes the lock beside the journal that the program itself uses; while this object lives, the
    // program sees the journal as held.
    auto other = std::make_unique<QLockFile>(m_journal->journalPath() + QStringLiteral(".lock"));
    QVERIFY(other->tryLock(0));
    const std::unique_ptr<QProcess> run = startTarnwick({"recode", "1103", "1101"});
    QByteArray said;
    // The message may come in pieces, so each try adds to what was read before.
    QTRY_VERIFY2_WITH_TIMEOUT((said += run->readAllStandardError())
                                  .startsWith("Waiting for another program of yours to finish "
                                              "with the journal"),
                              said.constData(), 60'000);
    // Firebird's monitoring tables list the transactions; the process id picks out those of the
    // started program. One that may write would count here, and 0 shows that none is open during
    // the wait.
    const Rows writing = m_ledger.query(
        QStringLiteral("select count(*) from MON$TRANSACTIONS t join MON$ATTACHMENTS a"
                       " on a.MON$ATTACHMENT_ID = t.MON$ATTACHMENT_ID"
                       " where a.MON$REMOTE_PID = %1 and t.MON$READ_ONLY = 0")
            .arg(run->processId()));
    QCOMPARE(writing, (Rows {{"0"}}));

    other.reset();
    QVERIFY(run->waitForFinished(120'000));
    QCOMPARE(run->exitCode(), 0);
    QVERIFY(runOf({0, QString::fromUtf8(run->readAllStandardOutput()), {}}) != QString());
    QCOMPARE(m_ledger.lines(),
             LedgerFixture::linesWith({{"1", {"1", "1101", "現金", "10.00", "4142"}},
                                       {"2", {"2", "1101", "現金", "20.50", "80FF"}}}));
}

// Two programs of one user run at once: each record whole, each run its own.
void TestCommandLine::twoProgramsRecordAtOnce()
{
    // Both are started before either is waited for. Their codes lie on different lines, 1 and 2
    // against 4, so it is the journal they meet at.
    const std::unique_ptr<QProcess> first = startTarnwick({"recode", "1103", "1101"});
    const std::unique_ptr<QProcess> second = startTarnwick({"recode", "1102", "2101"});
    for (QProcess *run : {first.get(), second.get()}) {
        QVERIFY(run->waitForFinished(120'000));
        QVERIFY2(run->exitCode() == 0, run->readAllStandardError().constData());
    }
    const CommandResult history = runTarnwick({"history"});
    // A record broken by the other program's writing would be named here.
    QCOMPARE(history.err, QString());
    const QStringList lines = history.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // Either run may come first, so the lines are searched and not taken by position.
    QVERIFY(lines.join(u'\n').contains("\t1103\t1101\t2\tkept"));
    QVERIFY(lines.join(u'\n').contains("\t1102\t2101\t1\tkept"));
}

TARNWICK_TEST_GUILESS_MAIN(TestCommandLine)

#include "tst_commandline.moc"
