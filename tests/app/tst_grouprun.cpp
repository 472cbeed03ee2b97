// One re-coding over three company databases at once, all kept or none: a database on each of
// two private servers (the second reached through a link the test can break) and an embedded
// file. The program is started as from a shell; each ledger is read back through the Firebird
// client alone, and what each database holds in limbo through RDB$TRANSACTIONS and gfix.
#include "BreakableLink.h"
#include "FirebirdTestGroup.h"
#include "LeakCheck.h"
#include "LedgerFixture.h"
#include "OperatorWindow.h"
#include "OtherUser.h"
#include "TestMain.h"
#include "data/SQLConnection.h"
#include "recoding/Connections.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

#include <memory>

namespace {

using Rows = LedgerFixture::Rows;
const QString &Null = LedgerFixture::Null;

const QString Ledger = QStringLiteral(R"(
create table ACC_KIND (ACC_NO varchar(20) not null, ACC_NAME varchar(60));
create table ACC_MAST (LINE_NO integer not null primary key, ACC_NO varchar(20),
                       ACC_NAME varchar(60));
insert into ACC_KIND values ('1101', '現金');
insert into ACC_KIND values ('1102', '銀行存款');
insert into ACC_KIND values ('2101', '短期借款');
insert into ACC_MAST values (1, '1101', '現金');
insert into ACC_MAST values (2, '1101', null);
insert into ACC_MAST values (3, '2101', '短期借款');
commit;
)");

// A company whose books are closed: its database refuses at commit, in phase one, any
// transaction that changed a ledger line.
const QString ClosedBooks = QStringLiteral(R"(
create exception E_CLOSED 'the books of this company are closed';
set term ^;
create trigger MAST_CHANGED for ACC_MAST after update as
begin
  rdb$set_context('USER_TRANSACTION', 'CHANGED', '1');
end^
create trigger CLOSED_BOOKS on transaction commit as
begin
  if (rdb$get_context('USER_TRANSACTION', 'CHANGED') = '1') then exception E_CLOSED;
end^
set term ;^
commit;
)");

// A company whose ledger lines may not change any more.
const QString ClosedLedger = QStringLiteral(R"(
create exception E_CLOSED 'the ledger of this company is closed';
set term ^;
create trigger MAST_CLOSED for ACC_MAST before update as
begin
  exception E_CLOSED;
end^
set term ;^
commit;
)");

const QStringList Names {"A", "B", "C"};
const QString ReadLines = QStringLiteral("select ACC_NO, ACC_NAME from ACC_MAST");
const QString NewCodeMissing = QStringLiteral("替代科目代號不存在於目前資料中..!");

// Each database holds a line of its own beside the shared ones, so that a line put into the
// wrong database shows.
Rows ledgerOf(qsizetype database, bool recoded)
{
    const QString code = recoded ? QStringLiteral("1102") : QStringLiteral("1101");
    const QString name = recoded ? QStringLiteral("銀行存款") : QStringLiteral("現金");
    return {{"1", code, name},
            {"2", code, recoded ? name : Null},
            {"3", "2101", "短期借款"},
            {QString::number(10 + database), code, name}};
}

// A section of the connections file in the form the README shows.
QByteArray section(const QString &name, const QString &database, const QString &password)
{
    return settingsfiles::section(name, database, "SYSDBA", password,
                                  {"ServerCharSet=", "WaitOnLocks=True"});
}

QStringList connectionArguments()
{
    QStringList arguments;
    for (const QString &name : Names)
        arguments << QStringLiteral("--connection") << name;
    return arguments;
}

QString describe(const CommandResult &result)
{
    return QStringLiteral("exit %1\nout: %2\nerr: %3")
        .arg(result.exitCode)
        .arg(result.out, result.err);
}

} // namespace

class TestGroupRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keptInEveryDatabase();
    void mappingKeptInEveryDatabase();
    void refusalInOneDatabaseChangesNothing_data();
    void refusalInOneDatabaseChangesNothing();
    void connectionsRefusedBeforeAnythingStarts_data();
    void connectionsRefusedBeforeAnythingStarts();
    void databaseThatCannotBeReachedIsNamed();
    void programEndingBetweenThePhases_data();
    void programEndingBetweenThePhases();
    void programEndingInPhaseTwo();
    void nextGroupRunSettlesFirst();
    void rolledBackByHandAgainstTheDecision();
    void requestToEndStopsTheRunInEveryDatabase();
    void undoRestoresEveryDatabase();
    void laterRunUndoneThenEarlier();
    void lineEditedInOneDatabaseRefusesUndoInAll();
    void damagedLinesOfOneDatabaseRefuseUndoInAll();

private:
    Rows ledger(qsizetype database);
    // Whether each database holds the ledger as recoded (or as at first), and nothing in limbo.
    void verifyAll(bool recoded);
    QString transactionsInLimbo(qsizetype database);
    void writeConnections(const QByteArray &more = {});
    CommandResult history();
    // The lines history gives the run, one for each database.
    QStringList historyOf(const QString &run);
    // The probe started on the group; its first line.
    QString startProbe(QProcess &probe, const QString &step);

    QTemporaryDir m_settings;
    FirebirdTestServers m_servers;
    std::unique_ptr<FirebirdTestGroup> m_group;
    std::unique_ptr<BreakableLink> m_link;
    std::unique_ptr<JournalFolder> m_journal;
};

void TestGroupRun::initTestCase()
{
    QVERIFY(m_settings.isValid());
    settingsfiles::useFolder(m_settings.path());
}

void TestGroupRun::init()
{
    using enum GroupHost;
    m_group = std::make_unique<FirebirdTestGroup>();
    QVERIFY(m_group->create({FirstServer, SecondServer, File}, Ledger, m_servers));
    for (qsizetype i = 0; i < m_group->size(); ++i)
        QCOMPARE(
            m_group->database(i).execute(
                QStringLiteral("insert into ACC_MAST values (%1, '1101', '現金')").arg(10 + i)),
            std::optional<qint64>(1));
    m_link = std::make_unique<BreakableLink>(m_group->server(1)->port());
    QVERIFY(!m_link->port().isEmpty());
    writeConnections();
    m_journal = std::make_unique<JournalFolder>();
}

void TestGroupRun::cleanup()
{
    m_journal.reset();
    m_link.reset();
    m_group.reset();
}

Rows TestGroupRun::ledger(qsizetype database)
{
    return LedgerFixture::query(m_group->database(database),
                                "select cast(LINE_NO as varchar(11)), ACC_NO, ACC_NAME"
                                " from ACC_MAST order by LINE_NO");
}

QString TestGroupRun::transactionsInLimbo(qsizetype database)
{
    const Rows count = m_group->database(database).query(
        "select count(*) from RDB$TRANSACTIONS where RDB$TRANSACTION_STATE = 1");
    return count.value(0).value(0);
}

void TestGroupRun::verifyAll(bool recoded)
{
    for (qsizetype i = 0; i < m_group->size(); ++i) {
        QCOMPARE(transactionsInLimbo(i), QStringLiteral("0"));
        QCOMPARE(ledger(i), ledgerOf(i, recoded));
    }
}

void TestGroupRun::writeConnections(const QByteArray &more)
{
    FirebirdTestGroup &group = *m_group;
    const QByteArray content
        = section("A", group.database(0).database(), group.database(0).password())
        + section("B",
                  QStringLiteral("localhost/%1:%2").arg(m_link->port(), group.database(1).path()),
                  group.database(1).password())
        + section("C", group.database(2).database(), {}) + more;
    settingsfiles::writeConnections(m_settings.path(), content);
}

CommandResult TestGroupRun::history()
{
    return runTarnwick(QStringList {"history"} + connectionArguments());
}

QStringList TestGroupRun::historyOf(const QString &run)
{
    const CommandResult result = history();
    QStringList lines;
    for (const QString &line : result.out.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(run + u'\t'))
            lines.append(line);
    }
    if (lines.size() != Names.size())
        QTest::qFail(qPrintable(QStringLiteral("history: ") + describe(result)), __FILE__,
                     __LINE__);
    return lines;
}

void TestGroupRun::keptInEveryDatabase()
{
    const CommandResult result
        = runTarnwick(QStringList {"recode", "1101", "1102"} + connectionArguments());
    QVERIFY2(result.exitCode == 0 && result.err.isEmpty(), qPrintable(describe(result)));
    const QString run = runOf(result);
    QVERIFY(!run.isEmpty());
    // One line for each database, as its connection names it, with the lines moved there.
    QCOMPARE(result.out,
             QStringLiteral("A\t1101\t1102\t3\nB\t1101\t1102\t3\nC\t1101\t1102\t3\n"
                            "run %1\n")
                 .arg(run));
    verifyAll(true);

    const QStringList lines = historyOf(run);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QVERIFY2(lines[i].endsWith(QStringLiteral("\tkept (%1)").arg(Names[i])),
                 qPrintable(lines[i]));
        QVERIFY2(lines[i].contains(QStringLiteral("\t1101\t1102\t3\t")), qPrintable(lines[i]));
    }
}

void TestGroupRun::mappingKeptInEveryDatabase()
{
    const QString mapping = m_settings.filePath("mapping.csv");
    QFile file(mapping);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Two companies' accounts merged into one by code, in every database.
    file.write("1101,1102\n2101,1102\n");
    file.close();

    const CommandResult result
        = runTarnwick(QStringList {"recode", "--mapping", mapping} + connectionArguments());
    QVERIFY2(result.exitCode == 0 && result.err.isEmpty(), qPrintable(describe(result)));
    const QString run = runOf(result);
    QCOMPARE(result.out,
             QStringLiteral("A\t1101\t1102\t3\nA\t2101\t1102\t1\n"
                            "B\t1101\t1102\t3\nB\t2101\t1102\t1\n"
                            "C\t1101\t1102\t3\nC\t2101\t1102\t1\nrun %1\n")
                 .arg(run));
    for (qsizetype i = 0; i < m_group->size(); ++i) {
        Rows mapped = ledgerOf(i, true);
        mapped[2] = QStringList {"3", "1102", "銀行存款"};
        QCOMPARE(ledger(i), mapped);
        QCOMPARE(transactionsInLimbo(i), QStringLiteral("0"));
    }
    // A line a database and pair.
    QCOMPARE(history().out.count(run + u'\t'), 6);
}

void TestGroupRun::refusalInOneDatabaseChangesNothing_data()
{
    QTest::addColumn<int>("database");
    QTest::addColumn<QString>("script");
    // How standard error begins, and what it says further on.
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("words");
    QTest::newRow("the new code not listed in the third")
        << 2 << QStringLiteral("delete from ACC_KIND where ACC_NO = '1102'; commit;")
        << QStringLiteral("C: ") + NewCodeMissing << QString();
    QTest::newRow("the second refusing the run's statement")
        << 1 << ClosedLedger << QStringLiteral("B: ")
        << QStringLiteral("the ledger of this company is closed");
    QTest::newRow("the third refusing at prepare")
        << 2 << ClosedBooks << QStringLiteral("C: ")
        << QStringLiteral("the books of this company are closed");
}

void TestGroupRun::refusalInOneDatabaseChangesNothing()
{
    QFETCH(int, database);
    QFETCH(QString, script);
    QFETCH(QString, refusal);
    QFETCH(QString, words);
    QVERIFY(m_group->database(database).runScript(script));

    const CommandResult result
        = runTarnwick(QStringList {"recode", "1101", "1102"} + connectionArguments());
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.startsWith(refusal), qPrintable(describe(result)));
    if (!words.isEmpty())
        QVERIFY2(result.err.contains(words)
                     && result.err.contains(
                         QStringLiteral("Nothing was changed in any of the databases.")),
                 qPrintable(describe(result)));
    verifyAll(false);
    // A failed run names each database under its own connection, also one it never reached
    // (and, having no pairs there, shows no line for it).
    const QStringList recorded = history().out.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(recorded.size() <= Names.size());
    for (qsizetype i = 0; i < recorded.size(); ++i)
        QVERIFY2(recorded[i].contains(QStringLiteral("\tfailed: "))
                     && recorded[i].endsWith(QStringLiteral(" (%1)").arg(Names[i])),
                 qPrintable(recorded.join(u'\n')));
    QCOMPARE(runTarnwick({"history", "--connection", "Halvane"}).out, QString());
}

void TestGroupRun::connectionsRefusedBeforeAnythingStarts_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("refusal");
    // What %1 stands for in the refusal: the settings folder, or the path of a database.
    QTest::addColumn<int>("named");
    QTest::newRow("a name the file lacks")
        << QStringList {"A", "D", "C"}
        << QStringLiteral("The connections file %1/connections.ini holds no connection D; it "
                          "holds: A, B, C, A2.\n")
        << -1;
    QTest::newRow("two names for one database, spelled otherwise")
        << QStringList {"A", "B", "A2"}
        << QStringLiteral("The connections A and A2 both reach the database %1; nothing was "
                          "changed.\n")
        << 0;
    QTest::newRow("one name twice")
        << QStringList {"C", "A", "C"}
        << QStringLiteral("The connections C and C both reach the database %1; nothing was "
                          "changed.\n")
        << 2;
}

void TestGroupRun::connectionsRefusedBeforeAnythingStarts()
{
    QFETCH(QStringList, names);
    QFETCH(QString, refusal);
    QFETCH(int, named);
    // The first server's database once more, through its address instead of its name.
    const QString otherSpelling = QStringLiteral("127.0.0.1/%1:%2")
                                      .arg(m_group->server(0)->port(), m_group->database(0).path());
    writeConnections(section("A2", otherSpelling, m_group->database(0).password()));

    QStringList arguments {"recode", "1101", "1102"};
    for (const QString &name : names)
        arguments << QStringLiteral("--connection") << name;
    const CommandResult result = runTarnwick(arguments);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err,
             refusal.arg(named < 0 ? m_settings.path() : m_group->database(named).path()));
    verifyAll(false);
    QCOMPARE(m_journal->journal(), QByteArray());
}

void TestGroupRun::databaseThatCannotBeReachedIsNamed()
{
    writeConnections(section("Gone", m_settings.filePath("gone.fdb"), {}));
    const CommandResult result
        = runTarnwick({"recode", "1101", "1102", "--connection", "A", "--connection", "Gone"});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.startsWith(QStringLiteral("Gone: "))
                 && result.err.contains(m_settings.filePath("gone.fdb"))
                 && result.err.endsWith(
                     QStringLiteral("Nothing was changed in any of the databases.\n")),
             qPrintable(describe(result)));
    verifyAll(false);
}

QString TestGroupRun::startProbe(QProcess &probe, const QString &step)
{
    QProcessEnvironment environment = tarnwickEnvironment();
    // Killed, the probe runs no exit check.
    withoutLeakCheckAtExit(environment);
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(TARNWICK_GROUP_RUN_PROBE),
                QStringList {step, "1101", "1102", QStringLiteral("銀行存款")} + Names);
    if (!probe.waitForStarted())
        return QStringLiteral("not started: ") + probe.errorString();
    (void)QTest::qWaitFor([&] { return probe.canReadLine() || probe.state() != QProcess::Running; },
                          60'000);
    return QString::fromUtf8(probe.readLine()).trimmed();
}

void TestGroupRun::programEndingBetweenThePhases_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("prepared");
    QTest::addColumn<bool>("kept");
    QTest::newRow("before prepare") << "before-prepare" << false << false;
    QTest::newRow("after prepare") << "after-prepare" << true << false;
    QTest::newRow("after the decision is on the disk") << "after-decision" << true << true;
}

// Killed between its steps, the run leaves the next look at the journal to settle every
// database the same way, as the journal's decision says.
void TestGroupRun::programEndingBetweenThePhases()
{
    QFETCH(QString, step);
    QFETCH(bool, prepared);
    QFETCH(bool, kept);

    QProcess probe;
    const QString said = startProbe(probe, step);
    probe.waitForFinished();
    QVERIFY2(said == QStringLiteral("at ") + step,
             qPrintable(said + u' ' + QString::fromUtf8(probe.readAllStandardError())));
    QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
    // The program's end closes its links, the server's side too.
    m_link->cut();

    for (qsizetype i = 0; i < m_group->size(); ++i) {
        QCOMPARE(transactionsInLimbo(i), prepared ? QStringLiteral("1") : QStringLiteral("0"));
        // Left in limbo, the lines refuse every other user, readers too.
        if (prepared) {
            const QString refusal = m_group->database(i).queryFailure(ReadLines);
            QVERIFY2(refusal.contains(QStringLiteral("stuck in limbo")), qPrintable(refusal));
        }
    }
    if (prepared) {
        // Firebird's own description of the transaction: gfix, run at the desk on the file,
        // names every database that took part.
        const QString report = m_group->database(2).limboReport();
        QVERIFY2(report.contains(QStringLiteral("Multidatabase transaction")), qPrintable(report));
        for (qsizetype i = 0; i < m_group->size(); ++i)
            QVERIFY2(report.contains(m_group->database(i).path()), qPrintable(report));
    }

    const CommandResult settling = history();
    QVERIFY2(settling.exitCode == 0, qPrintable(describe(settling)));
    verifyAll(kept);
    const QString run = settling.out.section(u'\t', 0, 0);
    const QStringList lines = historyOf(run);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString expected = !prepared ? QStringLiteral("\tfailed: kept nothing, as the "
                                                            "database shows (%1)")
            : kept ? QStringLiteral("\tkept, as the database shows (%1: committed from limbo)")
                   : QStringLiteral("\tfailed: kept nothing, as the database shows (%1: rolled "
                                    "back from limbo)");
        QVERIFY2(lines[i].endsWith(expected.arg(Names[i])), qPrintable(lines[i]));
    }
}

// Phase two has committed the first database when the link to the second falls silent and the
// program is killed: the third is committed at the next look, the second once it can be reached
// again, and meanwhile history names it.
void TestGroupRun::programEndingInPhaseTwo()
{
    QProcess probe;
    QCOMPARE(startProbe(probe, "in-phase-two"), QStringLiteral("decided"));
    m_link->fallSilent();
    probe.write("go\n");
    const bool firstCommitted
        = QTest::qWaitFor([&] { return ledger(0) == ledgerOf(0, true); }, 60'000);
    ::kill(static_cast<pid_t>(probe.processId()), SIGKILL);
    probe.waitForFinished();
    QVERIFY(firstCommitted);

    // New connections get through again; the server still holds the dead program's attachment,
    // whose side of the link stays open, as a link that died leaves it.
    m_link->speakAgain();
    const CommandResult held = history();
    QVERIFY2(held.err.contains(QStringLiteral("is not settled in the database of B")),
             qPrintable(describe(held)));
    QCOMPARE(ledger(2), ledgerOf(2, true));
    QCOMPARE(transactionsInLimbo(2), QStringLiteral("0"));
    // While that attachment lives, other users read the lines as they were.
    QCOMPARE(ledger(1), ledgerOf(1, false));
    QCOMPARE(transactionsInLimbo(1), QStringLiteral("1"));

    m_link->cut();
    // Once the server finds the link closed it lets go of the attachment.
    CommandResult settled;
    QVERIFY(QTest::qWaitFor(
        [&] {
            settled = history();
            return settled.exitCode == 0 && settled.err.isEmpty();
        },
        60'000));
    verifyAll(true);
    const QString run = settled.out.section(u'\t', 0, 0);
    const QStringList lines = historyOf(run);
    QCOMPARE(lines.size(), 3);
    const QStringList outcomes {"(A)", "(B: committed from limbo)", "(C: committed from limbo)"};
    for (qsizetype i = 0; i < lines.size(); ++i)
        QVERIFY2(lines[i].endsWith(QStringLiteral("\tkept, as the database shows ") + outcomes[i]),
                 qPrintable(lines[i]));
}

// Lines left in limbo refuse the next run's reads: the run settles what the journal cannot tell
// on its connections before it starts.
void TestGroupRun::nextGroupRunSettlesFirst()
{
    QProcess probe;
    QCOMPARE(startProbe(probe, "after-decision"), QStringLiteral("at after-decision"));
    probe.waitForFinished();
    m_link->cut();

    const CommandResult next
        = runTarnwick(QStringList {"recode", "1102", "2101"} + connectionArguments());
    QVERIFY2(next.exitCode == 0 && next.err.isEmpty(), qPrintable(describe(next)));
    for (qsizetype i = 0; i < m_group->size(); ++i) {
        QCOMPARE(transactionsInLimbo(i), QStringLiteral("0"));
        Rows moved = ledgerOf(i, true);
        for (QStringList &line : moved) {
            if (line[1] == QLatin1String("1102"))
                line = QStringList {line[0], "2101", "短期借款"};
        }
        QCOMPARE(ledger(i), moved);
    }
    const QString first = history().out.section(u'\t', 0, 0);
    for (const QString &line : historyOf(first))
        QVERIFY2(line.contains(QStringLiteral("\tkept, as the database shows (")),
                 qPrintable(line));
}

// The administrator rolled every database back by hand although the journal holds the
// decision to commit: the run kept nothing, and history says so.
void TestGroupRun::rolledBackByHandAgainstTheDecision()
{
    QProcess probe;
    QCOMPARE(startProbe(probe, "after-decision"), QStringLiteral("at after-decision"));
    probe.waitForFinished();
    m_link->cut();
    // By hand, one database after another, as gfix -rollback does it where it reaches them.
    TConnections connections;
    for (qsizetype i = 0; i < m_group->size(); ++i) {
        const QString number = m_group->database(i)
                                   .query("select RDB$TRANSACTION_ID from RDB$TRANSACTIONS"
                                          " where RDB$TRANSACTION_STATE = 1")
                                   .value(0)
                                   .value(0);
        QVERIFY(!number.isEmpty());
        TSQLConnection &connection = connections.connection(Names[i]);
        connection.open();
        connection.settleLimboTransaction(number.toLongLong(),
                                          sqldriver::LimboSettlement::Rollback);
        connection.close();
    }
    for (qsizetype i = 0; i < m_group->size(); ++i)
        QCOMPARE(transactionsInLimbo(i), QStringLiteral("0"));

    const CommandResult settling = history();
    QVERIFY2(settling.exitCode == 0 && settling.err.isEmpty(), qPrintable(describe(settling)));
    verifyAll(false);
    for (const QString &line : historyOf(settling.out.section(u'\t', 0, 0)))
        QVERIFY2(line.contains(QStringLiteral("\tfailed: kept nothing, as the database shows (")),
                 qPrintable(line));
}

// The run waits on a line another user holds in the second database; SIGTERM cancels it there,
// though the first database has no statement to cancel, and the run ends with nothing changed.
void TestGroupRun::requestToEndStopsTheRunInEveryDatabase()
{
    OtherUser holder(m_group->database(1));
    QCOMPARE(holder.change("update ACC_MAST set ACC_NAME = ACC_NAME where LINE_NO = 11"),
             QString());
    QProcess program;
    program.setProcessEnvironment(tarnwickEnvironment());
    program.start(programPath(), QStringList {"recode", "1101", "1102"} + connectionArguments());
    QVERIFY(program.waitForStarted());
    QCOMPARE(holder.waitForStatement("update ACC_MAST"), QString());

    QCOMPARE(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
    QVERIFY2(program.waitForFinished(30'000), "the program did not end");
    QCOMPARE(holder.end(false), QString());
    QCOMPARE(program.exitCode(), 128 + SIGTERM);
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("The run was stopped because the program was asked to "
                                         "end (SIGTERM). Nothing was changed.")),
             qPrintable(err));
    verifyAll(false);
}

void TestGroupRun::undoRestoresEveryDatabase()
{
    const QString run
        = runOf(runTarnwick(QStringList {"recode", "1101", "1102"} + connectionArguments()));
    QVERIFY(!run.isEmpty());
    // The run's own connections: undo is given none.
    const CommandResult undo = runTarnwick({"undo", run});
    QVERIFY2(undo.exitCode == 0 && undo.err.isEmpty(), qPrintable(describe(undo)));
    verifyAll(false);
    for (const QString &line : historyOf(run))
        QVERIFY2(line.contains(QStringLiteral("undone by")), qPrintable(line));
}

// The later run's undo put the lines back to the versions the earlier run left there; the
// earlier run's undo follows them through that undo's own lines in each database.
void TestGroupRun::laterRunUndoneThenEarlier()
{
    const QString earlier
        = runOf(runTarnwick(QStringList {"recode", "1101", "1102"} + connectionArguments()));
    const QString later
        = runOf(runTarnwick(QStringList {"recode", "1102", "2101"} + connectionArguments()));
    QVERIFY(!earlier.isEmpty() && !later.isEmpty());
    for (const QString &run : {later, earlier}) {
        const CommandResult undo = runTarnwick({"undo", run});
        QVERIFY2(undo.exitCode == 0 && undo.err.isEmpty(), qPrintable(describe(undo)));
    }
    verifyAll(false);
}

void TestGroupRun::lineEditedInOneDatabaseRefusesUndoInAll()
{
    const QString run
        = runOf(runTarnwick(QStringList {"recode", "1101", "1102"} + connectionArguments()));
    QVERIFY(!run.isEmpty());
    QCOMPARE(m_group->database(1).execute(
                 "update ACC_MAST set ACC_NAME = '活期存款' where LINE_NO = 11"),
             std::optional<qint64>(1));

    const CommandResult undo = runTarnwick({"undo", run});
    QCOMPARE(undo.exitCode, 1);
    QVERIFY2(undo.err.startsWith(QStringLiteral("B: ")) && undo.err.contains(u"11"),
             qPrintable(describe(undo)));
    Rows edited = ledgerOf(1, true);
    edited[3][2] = QStringLiteral("活期存款");
    QCOMPARE(ledger(0), ledgerOf(0, true));
    QCOMPARE(ledger(1), edited);
    QCOMPARE(ledger(2), ledgerOf(2, true));
    for (qsizetype i = 0; i < m_group->size(); ++i)
        QCOMPARE(transactionsInLimbo(i), QStringLiteral("0"));
}

// One line of the second database's share dropped from its file: the journal proves nothing
// there, and the undo changes nothing anywhere.
void TestGroupRun::damagedLinesOfOneDatabaseRefuseUndoInAll()
{
    const QString run
        = runOf(runTarnwick(QStringList {"recode", "1101", "1102"} + connectionArguments()));
    QVERIFY(!run.isEmpty());
    QFile share(QFileInfo(m_journal->journalPath()).absolutePath()
                + QStringLiteral("/runs/%1-2.jsonl").arg(run));
    QVERIFY2(share.open(QIODevice::ReadWrite), qPrintable(share.fileName()));
    QList<QByteArray> lines = share.readAll().split('\n');
    QVERIFY(lines.size() > 2);
    lines.removeAt(1);
    QVERIFY(share.resize(0) && share.seek(0));
    QVERIFY(share.write(lines.join('\n')) > 0);
    share.close();

    const CommandResult undo = runTarnwick({"undo", run});
    QCOMPARE(undo.exitCode, 1);
    QVERIFY2(undo.err.contains(share.fileName()), qPrintable(describe(undo)));
    verifyAll(true);
}

TARNWICK_TEST_MAIN(TestGroupRun)
#include "tst_grouprun.moc"
