// The program started with arguments, as from a shell: the real executable, the settings files
// and journal folder of the test, a ledger on the loopback server read back through the
// Firebird client alone.
#include "LedgerFixture.h"
#include "OperatorWindow.h"
#include "TestMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString NewCodeMissing = QStringLiteral("替代科目代號不存在於目前資料中..!");
const QString NewCodeBlank = QStringLiteral("新代號不可為空白..!");

using Rows = LedgerFixture::Rows;

// "run XXXXXXXX" closes the output of a run that changed the ledger; the id, or empty.
QString runOf(const CommandResult &result)
{
    static const QRegularExpression last(QStringLiteral("\nrun ([0-9A-Z]{8})\n$"));
    const QRegularExpressionMatch match = last.match(u'\n' + result.out);
    return match.hasMatch() ? match.captured(1) : QString();
}

QStringList historyLines()
{
    const CommandResult history = runTarnwick({"history"});
    if (history.exitCode != 0)
        return {QStringLiteral("history failed: ") + history.err};
    return history.out.split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void recodeMovesTheLinesAndRecordsTheRun();
    void nameIsTheListedOneUnlessGiven_data();
    void nameIsTheListedOneUnlessGiven();
    void laterPassesChangeWhatTheDatabaseHoldsEqual_data();
    void laterPassesChangeWhatTheDatabaseHoldsEqual();
    void dryRunChangesNothing();
    void progressBarOnlyOnATerminal();
    void refusedNewCodeChangesNothing_data();
    void refusedNewCodeChangesNothing();
    void mappingRecodesEveryPairInOneRun();
    void mappingWithOneBadPairChangesNothing();
    void mappingFileRefused_data();
    void mappingFileRefused();
    void usage_data();
    void usage();

    void undoPutsBackExactlyTheRunsLines();
    void undoRefusedWhenAMovedLineChanged_data();
    void undoRefusedWhenAMovedLineChanged();
    void undoRefusedFromTheJournal();
    void undoOnAnotherDatabaseIsRefused();
    void runWithoutOutcomeIsUnknownAndCanBeUndone();
    void historyLimit();
    void controlCharactersRoundTrip();

    void runFailsWhenTheLedgerChangesUnderIt();
    void journalThatCannotBeWrittenStopsTheRun_data();
    void journalThatCannotBeWrittenStopsTheRun();

private:
    // Runs "recode" and expects it done; the run id.
    QString recode(const QStringList &arguments);
    QString writeMapping(const QByteArray &content);

    QTemporaryDir m_settings;
    LedgerFixture m_ledger;
    std::unique_ptr<JournalFolder> m_journal;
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
    m_journal = std::make_unique<JournalFolder>();
}

void TestCommandLine::cleanup()
{
    // Whatever the test did, the journal holds no password.
    QVERIFY(!m_journal->journal().contains(m_ledger.password().toUtf8()));
    m_journal.reset();
}

QString TestCommandLine::recode(const QStringList &arguments)
{
    const CommandResult result = runTarnwick(QStringList {"recode"} + arguments);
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

void TestCommandLine::recodeMovesTheLinesAndRecordsTheRun()
{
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
    QCOMPARE(fields.size(), 8);
    QCOMPARE(fields[0], run);
    QVERIFY2(QRegularExpression(
                 QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)"))
                 .match(fields[1])
                 .hasMatch(),
             qPrintable(fields[1]));
    QVERIFY(!fields[2].isEmpty());
    QCOMPARE(fields[3], m_ledger.database());
    QCOMPARE(fields.mid(4), (QStringList {"1103", "1101", "2", "kept"}));

    // The journal holds ledger lines: its folder is its user's alone.
    QCOMPARE(QFileInfo(QFileInfo(m_journal->journalPath()).absolutePath()).permissions()
                 & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
    // The record holds what an undo needs: each line's key and what it carried before.
    const QList<QByteArray> journal = m_journal->journal().split('\n');
    QCOMPARE(journal.size(), 3);
    const QJsonObject record = QJsonDocument::fromJson(journal[0]).object();
    QCOMPARE(record["from"].toString(), QStringLiteral("command line"));
    const QJsonArray lines = record["pairs"][0]["lines"].toArray();
    QCOMPARE(lines.size(), 2);
    const QJsonObject second = lines[1].toObject();
    QCOMPARE(second["key"].toString().size(), 16);
    QCOMPARE(second["code"].toString(), QStringLiteral("1103"));
    QVERIFY(second["name"].isNull());
    QCOMPARE(second["others"].toObject(),
             (QJsonObject {
                 {"LINE_NO", "2"}, {"AMOUNT", "20.50"}, {"REF", QJsonObject {{"hex", "80FF"}}}}));
    // Bytes that read as UTF-8 text are kept as text.
    QCOMPARE(lines[0]["others"]["REF"].toString(), QStringLiteral("AB"));
    QCOMPARE(QJsonDocument::fromJson(journal[1]).object()["outcome"].toString(),
             QStringLiteral("kept"));
}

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
             LedgerFixture::linesWith({{"4", {"4", "2101", name, "40.00", QString()}}}));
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
    QVERIFY(runTarnwick({"undo", run}).exitCode == 0);
    QCOMPARE(m_ledger.lines(), LedgerFixture::Lines);
}

void TestCommandLine::dryRunChangesNothing()
{
    const CommandResult result = runTarnwick({"recode", "1103", "1101", "--dry-run"});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, QStringLiteral("1103\t1101\t2\ndry run: nothing changed\n"));
    QCOMPARE(m_ledger.lines(), LedgerFixture::Lines);
    QCOMPARE(historyLines(), QStringList());
}

void TestCommandLine::progressBarOnlyOnATerminal()
{
    // script(1) gives the program a terminal; its results still go to a file.
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        QSKIP("script(1) is not installed");
    const auto quoted
        = [](QString text) { return u'\'' + text.replace(u'\'', QStringLiteral("'\\''")) + u'\''; };
    const QString results = m_settings.filePath(QStringLiteral("results.txt"));
    QProcess terminal;
    terminal.start(
        script,
        {"-qec", quoted(programPath()) + " recode 1103 1101 >" + quoted(results), "/dev/null"});
    QVERIFY(terminal.waitForFinished(120'000));
    QCOMPARE(terminal.exitCode(), 0);
    const QByteArray shown = terminal.readAllStandardOutput();
    QVERIFY2(shown.startsWith("\r[----------------------------------------] 0/1\r[########"),
             shown.constData());
    // Cleared when done.
    QVERIFY2(shown.endsWith(QByteArray(70, ' ') + '\r'), shown.constData());
    QFile file(results);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith("1103\t1101\t2\nrun "));
}

void TestCommandLine::refusedNewCodeChangesNothing_data()
{
    QTest::addColumn<QString>("newCode");
    QTest::addColumn<QString>("warning");
    QTest::newRow("unlisted") << "9999" << NewCodeMissing;
    QTest::newRow("blank") << " \t " << NewCodeBlank;
    QTest::newRow("full-width spaces") << "　　" << NewCodeMissing;
}

void TestCommandLine::refusedNewCodeChangesNothing()
{
    QFETCH(QString, newCode);
    QFETCH(QString, warning);
    const CommandResult result = runTarnwick({"recode", "1103", newCode});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, warning + u'\n');
    QCOMPARE(result.out, QString());
    QCOMPARE(m_ledger.lines(), LedgerFixture::Lines);
    QCOMPARE(historyLines(), QStringList());
}

void TestCommandLine::mappingRecodesEveryPairInOneRun()
{
    const QString mapping = writeMapping("\xEF\xBB\xBF# old,new[,name]\r\n"
                                         "1103,1101\r\n"
                                         "\r\n"
                                         "\"1102\",2101,\"Bank, \"\"long\"\"\"\r\n");
    const QString run = recode({"--mapping", mapping});
    QVERIFY(!run.isEmpty());
    const Rows recoded
        = LedgerFixture::linesWith({{"1", {"1", "1101", "現金", "10.00", "4142"}},
                                    {"2", {"2", "1101", "現金", "20.50", "80FF"}},
                                    {"4", {"4", "2101", "Bank, \"long\"", "40.00", QString()}}});
    QCOMPARE(m_ledger.lines(), recoded);
    const QStringList history = historyLines();
    QCOMPARE(history.size(), 2);
    QVERIFY(history[0].startsWith(run + u'\t'));
    QVERIFY(history[0].endsWith("\t1103\t1101\t2\tkept"));
    QVERIFY(history[1].startsWith(run + u'\t'));
    QVERIFY(history[1].endsWith("\t1102\t2101\t1\tkept"));

    const CommandResult undone = runTarnwick({"undo", run});
    QCOMPARE(undone.exitCode, 0);
    QCOMPARE(undone.out, QStringLiteral("3\nrun %1\n").arg(runOf(undone)));
    QCOMPARE(m_ledger.lines(), LedgerFixture::Lines);
}

void TestCommandLine::mappingWithOneBadPairChangesNothing()
{
    const QString mapping = writeMapping("1103,1101\n1102,9999\n2201,  \n");
    const CommandResult result = runTarnwick({"recode", "--mapping", mapping});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err,
             QStringLiteral("%1:2: %2\n%1:3: %3\n").arg(mapping, NewCodeMissing, NewCodeBlank));
    QCOMPARE(m_ledger.lines(), LedgerFixture::Lines);
    QCOMPARE(historyLines(), QStringList());
}

void TestCommandLine::mappingFileRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QTest::newRow("quote left open")
        << QByteArray("1103,1101\n\"1102,2101\n") << ":2: a quote is not closed";
    QTest::newRow("one field") << QByteArray("1103\n") << ":1: expected old,new or old,new,name";
    QTest::newRow("four fields") << QByteArray("1103,1101,a,b\n")
                                 << ":1: expected old,new or old,new,name";
    QTest::newRow("old code twice")
        << QByteArray("1103,1101\n1103,2101\n") << ":2: the old code 1103 is on line 1 already";
    QTest::newRow("old and new code both")
        << QByteArray("1102,2101\n1103,1102\n")
        << ":2: 1102 is an old code on line 1 and a new code here; a code may be only one of "
           "them";
    QTest::newRow("no pair") << QByteArray("# nothing\n\n") << ": no pair of codes";
    QTest::newRow("not UTF-8") << QByteArray("1103,1101,\xB2\x7B\xAA\xF7\n") << ": not UTF-8 text";
}

void TestCommandLine::mappingFileRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    const QString mapping = writeMapping(content);
    const CommandResult result = runTarnwick({"recode", "--mapping", mapping});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, mapping + reason + ".\n");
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
}

void TestCommandLine::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, problem);
    const CommandResult result = runTarnwick(arguments);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.startsWith("tarnwick: " + problem + "\nusage: tarnwick "),
             qPrintable(result.err));
    QCOMPARE(result.out, QString());

    const CommandResult help = runTarnwick({"--help"});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.startsWith("usage: tarnwick "));
    const CommandResult version = runTarnwick({"--version"});
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out, QStringLiteral("tarnwick 1.0\n"));
}

void TestCommandLine::undoPutsBackExactlyTheRunsLines()
{
    const QString run = recode({"1103", "1101"});
    QVERIFY(!run.isEmpty());
    // A line that comes under the new code afterwards, in another way.
    QVERIFY(m_ledger.execute("insert into ACC_MAST values (6, '1101', '現金', 60, null)"));

    const CommandResult undone = runTarnwick({"undo", run.toLower()});
    QCOMPARE(undone.exitCode, 0);
    const QString undo = runOf(undone);
    QCOMPARE(undone.out, QStringLiteral("2\nrun %1\n").arg(undo));
    QCOMPARE(m_ledger.lines(),
             LedgerFixture::linesWith({{"6", {"6", "1101", "現金", "60.00", QString()}}}));

    const QStringList history = historyLines();
    QCOMPARE(history.size(), 2);
    QVERIFY2(history[0].endsWith("\t1103\t1101\t2\tkept, undone by " + undo),
             qPrintable(history[0]));
    QVERIFY2(history[1].endsWith("\t1101\t1103\t2\tundo of " + run + ", kept"),
             qPrintable(history[1]));

    const CommandResult twice = runTarnwick({"undo", run});
    QCOMPARE(twice.exitCode, 1);
    QCOMPARE(twice.err,
             QStringLiteral("Run %1 has been undone already, by run %2.\n").arg(run, undo));
    const CommandResult ofTheUndo = runTarnwick({"undo", undo});
    QCOMPARE(ofTheUndo.exitCode, 1);
    QCOMPARE(ofTheUndo.err,
             QStringLiteral("Run %1 is the undo of run %2; it cannot be undone itself.\n")
                 .arg(undo, run));
}

void TestCommandLine::undoRefusedWhenAMovedLineChanged_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("name edited")
        << "update ACC_MAST set ACC_NAME = '現金２' where LINE_NO = 2"
        << "key %1 (AMOUNT=20.50, LINE_NO=2, REF=0x80FF): carries 1101 現金２, where the run "
           "wrote 1101 現金";
    QTest::newRow("moved on") << "update ACC_MAST set ACC_NO = '1102' where LINE_NO = 2"
                              << "key %1 (AMOUNT=20.50, LINE_NO=2, REF=0x80FF): carries 1102 "
                                 "現金, where the run wrote 1101 現金";
    QTest::newRow("amount edited") << "update ACC_MAST set AMOUNT = 21 where LINE_NO = 2"
                                   << "key %1 (AMOUNT=20.50, LINE_NO=2, REF=0x80FF): AMOUNT "
                                      "changed since the run";
    QTest::newRow("deleted") << "delete from ACC_MAST where LINE_NO = 2"
                             << "key %1 (AMOUNT=20.50, LINE_NO=2, REF=0x80FF): no longer there";
}

void TestCommandLine::undoRefusedWhenAMovedLineChanged()
{
    QFETCH(QString, change);
    QFETCH(QString, obstacle);
    const QString run = recode({"1103", "1101"});
    QVERIFY(!run.isEmpty());
    QVERIFY(m_ledger.execute(change));
    const Rows before = m_ledger.lines();
    const QString key = QJsonDocument::fromJson(m_journal->journal().split('\n').first())
                            .object()["pairs"][0]["lines"][1]["key"]
                            .toString();

    const CommandResult undone = runTarnwick({"undo", run});
    QCOMPARE(undone.exitCode, 1);
    QCOMPARE(undone.out, QString());
    QCOMPARE(undone.err,
             QStringLiteral("Run %1 cannot be undone: 1 of its 2 lines no longer "
                            "carry what it wrote, so nothing was changed:\n%2.\n")
                 .arg(run, obstacle.arg(key)));
    QCOMPARE(m_ledger.lines(), before);
    const QStringList history = historyLines();
    QCOMPARE(history.size(), 2);
    QVERIFY2(history[1].contains("\tundo of " + run + ", failed: Run " + run),
             qPrintable(history[1]));
}

void TestCommandLine::undoRefusedFromTheJournal()
{
    const CommandResult unknown = runTarnwick({"undo", "0000ZZZZ"});
    QCOMPARE(unknown.exitCode, 1);
    QCOMPARE(unknown.err,
             QStringLiteral("There is no run 0000ZZZZ in the journal %1.\n")
                 .arg(m_journal->journalPath()));

    // A run that failed: the ledger allows each amount once.
    QVERIFY(
        m_ledger.execute("alter table ACC_MAST add constraint ONE_NAME unique (ACC_NO, ACC_NAME)"));
    const CommandResult failed = runTarnwick({"recode", "1102", "1101", "--name", "現金"});
    QVERIFY(m_ledger.execute("alter table ACC_MAST drop constraint ONE_NAME"));
    QCOMPARE(failed.exitCode, 1);
    QVERIFY2(failed.err.startsWith("Driver Error: [0x0065]: SQL Error\r\nSQL Server Error: "
                                   "violation of PRIMARY or UNIQUE KEY constraint"),
             qPrintable(failed.err));
    QCOMPARE(m_ledger.lines(), LedgerFixture::Lines);
    const QStringList history = historyLines();
    QCOMPARE(history.size(), 1);
    QVERIFY2(history[0].contains("\t1102\t1101\t1\tfailed: Driver Error: [0x0065]: SQL "
                                 "Error\\r\\nSQL Server Error: violation of PRIMARY"),
             qPrintable(history[0]));
    const QString run = history[0].section(u'\t', 0, 0);
    const CommandResult undone = runTarnwick({"undo", run});
    QCOMPARE(undone.exitCode, 1);
    QCOMPARE(
        undone.err,
        QStringLiteral("Run %1 failed and kept nothing; there is nothing to undo.\n").arg(run));
}

void TestCommandLine::undoOnAnotherDatabaseIsRefused()
{
    const QString run = recode({"1103", "1101"});
    QVERIFY(!run.isEmpty());
    // The same file under another name is another database as far as the journal can tell.
    const QString elsewhere = QString(m_ledger.database()).replace("localhost", "127.0.0.1");
    QVERIFY(elsewhere != m_ledger.database());
    settingsfiles::writeConnections(
        m_settings.path(), settingsfiles::halvane(elsewhere, "SYSDBA", m_ledger.password()));
    const CommandResult undone = runTarnwick({"undo", run});
    QCOMPARE(undone.exitCode, 1);
    QCOMPARE(undone.err,
             QStringLiteral("Run %1 changed the database %2, but the connection "
                            "Halvane names %3 now; nothing was changed.\n")
                 .arg(run, m_ledger.database(), elsewhere));
    QCOMPARE(m_ledger.lines(),
             LedgerFixture::linesWith({{"1", {"1", "1101", "現金", "10.00", "4142"}},
                                       {"2", {"2", "1101", "現金", "20.50", "80FF"}}}));
}

void TestCommandLine::runWithoutOutcomeIsUnknownAndCanBeUndone()
{
    const QString run = recode({"1103", "1101"});
    QVERIFY(!run.isEmpty());
    // As if the program had ended between the commit and the outcome.
    const QList<QByteArray> lines = m_journal->journal().split('\n');
    QCOMPARE(lines.size(), 3);
    QFile journal(m_journal->journalPath());
    QVERIFY(journal.open(QIODevice::WriteOnly | QIODevice::Truncate));
    journal.write(lines[0] + '\n');
    journal.close();
    QVERIFY2(historyLines().value(0).endsWith("\t1103\t1101\t2\toutcome unknown"),
             qPrintable(historyLines().value(0)));

    const CommandResult undone = runTarnwick({"undo", run});
    QCOMPARE(undone.exitCode, 0);
    QCOMPARE(m_ledger.lines(), LedgerFixture::Lines);
}

void TestCommandLine::historyLimit()
{
    const QString first = recode({"1103", "1101"});
    const QString second = recode({"1102", "2101"});
    const QString third = recode({"2201", "1103", "--name", "x"});
    QVERIFY(first < second && second < third);
    const CommandResult limited = runTarnwick({"history", "--limit", "2"});
    QCOMPARE(limited.exitCode, 0);
    const QStringList lines = limited.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith(second + u'\t'));
    QVERIFY(lines[1].startsWith(third + u'\t'));
}

// Tabs, line breaks, quotes and backslashes in codes and names: escaped in the journal and in
// the output, and put back exactly.
void TestCommandLine::controlCharactersRoundTrip()
{
    QVERIFY(m_ledger.execute("insert into ACC_MAST values (7, 'C' || ascii_char(9) || '1',"
                             " 'x' || ascii_char(1) || '\"\\' || ascii_char(10) || 'y', 7, null)"));
    const Rows before = m_ledger.lines();
    QCOMPARE(before.last(), (QStringList {"7", "C\t1", "x\x01\"\\\ny", "7.00", QString()}));

    const CommandResult result = runTarnwick({"recode", "C\t1", "2101", "--name", "t\tn\\q\"r\n"});
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.out.startsWith("C\\t1\t2101\t1\nrun "), qPrintable(result.out));
    QCOMPARE(m_ledger.lines().last(),
             (QStringList {"7", "2101", "t\tn\\q\"r\n", "7.00", QString()}));
    QVERIFY(historyLines().value(0).endsWith("\tC\\t1\t2101\t1\tkept"));

    const CommandResult undone = runTarnwick({"undo", runOf(result)});
    QCOMPARE(undone.exitCode, 0);
    QCOMPARE(m_ledger.lines(), before);
}

void TestCommandLine::runFailsWhenTheLedgerChangesUnderIt()
{
    // Another user commits a line under the old code while the run's name statement works.
    QVERIFY(m_ledger.execute(
        "create trigger SLIPS_IN for ACC_MAST after update as\n"
        "begin\n"
        "  if (old.ACC_NO = '1103' and not exists (select 1 from ACC_MAST where LINE_NO = 99))"
        " then\n"
        "    in autonomous transaction do\n"
        "      insert into ACC_MAST values (99, '1103', 'slipped in', 0, null);\n"
        "end"));
    const CommandResult result = runTarnwick({"recode", "1103", "1101"});
    QVERIFY(m_ledger.execute("drop trigger SLIPS_IN"));

    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err,
             QStringLiteral("The ledger changed while the run worked: 2 lines carried "
                            "1103 when the run read them, but a statement changed 3. "
                            "Nothing was changed; start the run again.\n"));
    QCOMPARE(m_ledger.lines(),
             LedgerFixture::linesWith({{"99", {"99", "1103", "slipped in", "0.00", QString()}}}));
    QVERIFY2(historyLines().value(0).contains("\tfailed: The ledger changed"),
             qPrintable(historyLines().value(0)));
}

void TestCommandLine::journalThatCannotBeWrittenStopsTheRun_data()
{
    QTest::addColumn<QString>("journalIs");
    QTest::addColumn<QString>("reason");
    // Before anything changes.
    QTest::newRow("a folder") << "folder"
                              << "Cannot write the journal %1: Is a directory";
    // At the record, after the statements: they are rolled back.
    QTest::newRow("a full disk") << "/dev/full"
                                 << "Cannot write the journal %1: No space left on device";
}

void TestCommandLine::journalThatCannotBeWrittenStopsTheRun()
{
    QFETCH(QString, journalIs);
    QFETCH(QString, reason);
    QVERIFY(m_journal->spoil(journalIs));
    const QString path = m_journal->journalPath();

    const CommandResult result = runTarnwick({"recode", "1103", "1101"});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, reason.arg(path) + ".\n");
    QCOMPARE(m_ledger.lines(), LedgerFixture::Lines);
}

TARNWICK_TEST_GUILESS_MAIN(TestCommandLine)

#include "tst_commandline.moc"
