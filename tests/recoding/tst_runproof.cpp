// A run proved by the database itself: an undo puts back exactly the lines the run's own
// transaction changed, byte for byte, whatever the ledger's other columns, its triggers, other
// users or a copy of the file put back do; a run whose commit's answer never came is told as the
// database shows it once that is final; and no damage to the journal's files makes an undo
// partial. The run engine in this process against ledgers on the loopback server and embedded
// files, read back through the Firebird client alone.
#include "BreakableLink.h"
#include "FirebirdTestDatabase.h"
#include "FirebirdTestServer.h"
#include "LedgerFixture.h"
#include "OperatorWindow.h"
#include "OtherUser.h"
#include "TestMain.h"
#include "cli/CommandLineTexts.h"
#include "core/Failure.h"
#include "data/ClientDataSet.h"
#include "data/DataComponents.h"
#include "platform/DiskSync.h"
#include "recoding/AccountRecoding.h"
#include "recoding/Connections.h"
#include "recoding/Journal.h"
#include "recoding/JournalReader.h"
#include "recoding/RunSettlement.h"
#include "recoding/RunUndo.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using Rows = LedgerFixture::Rows;
const QString &Null = LedgerFixture::Null;

const QString Kinds
    = QStringLiteral("create table ACC_KIND (ACC_NO varchar(20) not null, ACC_NAME varchar(60));"
                     "insert into ACC_KIND values ('1101', '現金');"
                     "insert into ACC_KIND values ('1102', '銀行存款');"
                     "insert into ACC_KIND values ('2101', '短期借款');");

// What a run or an undo came to: its id, or the words it failed with.
struct Outcome
{
    QString run;
    QString failure;
};

// A clerk of the ledger, who is not the database's administrator.
const QString Clerk = QStringLiteral("CLERK");
const QString ClerkPassword = QStringLiteral("clerk-pw");
const QString OtherClerk = QStringLiteral("CLERK2");

// An edit of the journal's files: of the run's record line in the journal, or of its lines file.
using JournalEdit = std::function<bool(QByteArray &record, QByteArray &lines)>;

bool replaceOnce(QByteArray &text, const QByteArray &before, const QByteArray &after)
{
    const qsizetype at = text.indexOf(before);
    if (at < 0)
        return false;
    text.replace(at, before.size(), after);
    return true;
}

// Every sync that reaches the disk, by the path of what it synced, with the commit among them.
class SyncLog : public platform::DiskSyncWatcher
{
public:
    SyncLog() { platform::watchDiskSyncs(this); }
    ~SyncLog() { platform::watchDiskSyncs(nullptr); }
    Q_DISABLE_COPY_MOVE(SyncLog)

    void fileSynced(int handle) override
    {
        events.append(QStringLiteral("file ")
                      + QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(handle)).symLinkTarget());
    }
    void folderSynced(const std::string &folder) override
    {
        events.append(QStringLiteral("folder ")
                      + QFileInfo(QString::fromStdString(folder)).canonicalFilePath());
    }

    QStringList events;
};

} // namespace

Q_DECLARE_METATYPE(JournalEdit)

class TestRunProof : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void exactBytesComeBack();
    void triggersBlobsAndArraysAreNoneOfTheRunsBusiness();
    void anotherUserBetweenReadAndStatements_data();
    void anotherUserBetweenReadAndStatements();
    void lostCommitAnswerIsSettledAsKept();
    void commitThatNeverArrivedIsNeverTakenForALaterRun();
    void restoredDatabaseIsRefused();
    void laterRunUndoneThenEarlier();
    void databaseTellsARunningTransactionFromAnEndedOne();
    void commitStillUnderWayIsNeverTakenForNothingKept();
    void fileOfAnotherHistoryIsToldApart();
    void journalThatProvesNothingRefusesTheUndo_data();
    void journalThatProvesNothingRefusesTheUndo();
    void damagedLaterRecordHidesNoEarlierRun();
    void linesAndRecordAreOnTheDiskBeforeTheCommit();

private:
    bool makeLedger(const QString &schema);
    // The clerks, with the rights of a clerk of the ledger, once for the shared server.
    bool makeClerks();
    // The connection Halvane names the ledger, or the ledger through another name for it.
    void useDatabase(const QString &database, const QString &userName = QStringLiteral("SYSDBA"),
                     const QString &password = {}, const QStringList &moreLines = {});
    Outcome recode(const QString &oldCode, const QString &newCode,
                   TAccountRecoding::Hooks hooks = {});
    Outcome undo(const QString &run);
    std::optional<TJournalRun> recorded(const QString &run);
    Rows rows(const QString &sql) { return LedgerFixture::query(*m_ledger, sql); }
    QList<TJournalRun> settled(const QString &run);

    QTemporaryDir m_settings;
    FirebirdTestServer m_server;
    std::unique_ptr<FirebirdTestDatabase> m_ledger;
    std::unique_ptr<JournalFolder> m_journal;
};

void TestRunProof::initTestCase()
{
    QVERIFY(m_settings.isValid());
    settingsfiles::useFolder(m_settings.path());
}

void TestRunProof::init()
{
    m_journal = std::make_unique<JournalFolder>();
}

void TestRunProof::cleanup()
{
    m_ledger.reset();
    m_journal.reset();
}

bool TestRunProof::makeLedger(const QString &schema)
{
    m_ledger = std::make_unique<FirebirdTestDatabase>();
    if (!m_ledger->createForServer(m_server, Kinds + schema))
        return false;
    useDatabase(m_ledger->database());
    return true;
}

void TestRunProof::useDatabase(const QString &database, const QString &userName,
                               const QString &password, const QStringList &moreLines)
{
    settingsfiles::writeConnections(
        m_settings.path(),
        settingsfiles::halvane(database, userName,
                               password.isEmpty() ? m_server.password() : password, moreLines));
}

bool TestRunProof::makeClerks()
{
    for (const QString &clerk : {Clerk, OtherClerk}) {
        if (!m_ledger->execute(
                QStringLiteral("create or alter user %1 password '%2'").arg(clerk, ClerkPassword)))
            return false;
        for (const char *table : {"ACC_KIND", "ACC_MAST", "HOLDS"}) {
            if (!m_ledger->execute(QStringLiteral("grant all on %1 to %2").arg(table, clerk)))
                return false;
        }
    }
    return true;
}

Outcome TestRunProof::recode(const QString &oldCode, const QString &newCode,
                             TAccountRecoding::Hooks hooks)
{
    QObject owner;
    const TDataComponents data = TDataComponents::create(&owner);
    TAccountRecoding recoding(data);
    hooks.beforePair = [&](const TRecodingPair &pair) { recoding.openCodeLookup(pair.newCode); };
    try {
        recoding.openCodeLookup(newCode);
        const QString name = data.ClientDataSet1->field(1).asString();
        const auto session = TJournal().open();
        return {recoding.run({{oldCode, newCode, name}}, *session, "test", hooks).run, {}};
    } catch (const TFailure &failure) {
        return {{}, CommandLineTexts::failure(failure)};
    }
}

Outcome TestRunProof::undo(const QString &run)
{
    TConnections connections;
    try {
        return {TRunUndo(connections).undo(run, TJournal(), "test", {}).run, {}};
    } catch (const TFailure &failure) {
        return {{}, CommandLineTexts::failure(failure)};
    }
}

std::optional<TJournalRun> TestRunProof::recorded(const QString &run)
{
    return TJournalReader(TJournal::defaultPath()).find(run);
}

// Names that are no UTF-8 text, null and empty names, and a code the database holds equal to the
// old one but for its trailing blank: each comes back as it was, byte for byte.
void TestRunProof::exactBytesComeBack()
{
    QVERIFY(makeLedger(
        "create table ACC_MAST (LINE_NO integer not null primary key, ACC_NO varchar(20),"
        "                       ACC_NAME varchar(60) character set octets);"
        "insert into ACC_MAST values (1, '1103', x'B9734AAA');"
        "insert into ACC_MAST values (2, '1103', null);"
        "insert into ACC_MAST values (3, '1103', '');"
        "insert into ACC_MAST values (4, '1103 ', 'A');"
        "insert into ACC_MAST values (5, '1102', x'FF');"));
    const QString select = "select LINE_NO, ACC_NO || '|', ACC_NAME from ACC_MAST order by 1";
    const Rows before = rows(select);
    QCOMPARE(before,
             (Rows {{"1", "1103|", "B9734AAA"},
                    {"2", "1103|", Null},
                    {"3", "1103|", ""},
                    {"4", "1103 |", "41"},
                    {"5", "1102|", "FF"}}));

    const Outcome run = recode("1103", "1101");
    QVERIFY2(!run.run.isEmpty(), qPrintable(run.failure));
    QCOMPARE(rows("select count(*) from ACC_MAST where ACC_NO = '1101'"), (Rows {{"4"}}));

    const Outcome undone = undo(run.run);
    QVERIFY2(!undone.run.isEmpty(), qPrintable(undone.failure));
    QCOMPARE(rows(select), before);
}

// A trigger that bumps a revision at every update, a text BLOB of 100,000 characters and an
// array column: the run neither reads nor compares them, so it is kept and undone.
void TestRunProof::triggersBlobsAndArraysAreNoneOfTheRunsBusiness()
{
    QVERIFY(makeLedger("create table ACC_MAST (LINE_NO integer not null primary key,"
                       "    ACC_NO varchar(20), ACC_NAME varchar(60), REV integer default 0,"
                       "    NOTE blob sub_type text, FIGURES integer[3]);"
                       "insert into ACC_MAST (LINE_NO, ACC_NO, ACC_NAME) values (1, '1103', 'a');"
                       "insert into ACC_MAST (LINE_NO, ACC_NO, ACC_NAME) values (2, '1103', 'b');"
                       "insert into ACC_MAST (LINE_NO, ACC_NO, ACC_NAME) values (3, '1102', 'c');"
                       "commit;"
                       "update ACC_MAST set NOTE = lpad(cast('' as blob sub_type text), 100000, "
                       "    'x' || LINE_NO);"
                       "commit;"
                       "set term ^;"
                       "create trigger BUMP for ACC_MAST before update as"
                       " begin new.REV = old.REV + 1; end^"
                       "set term ;^"));
    const QString select = "select LINE_NO, ACC_NO, ACC_NAME, char_length(NOTE),"
                           " hash(NOTE) from ACC_MAST order by 1";
    const Rows before = rows(select);
    QCOMPARE(before.value(0).value(3), QStringLiteral("100000"));

    const Outcome run = recode("1103", "1101");
    QVERIFY2(!run.run.isEmpty(), qPrintable(run.failure));
    QCOMPARE(recorded(run.run)->outcome, TRunOutcome::Kept);
    // The name statement and the code statement each bumped the revision.
    QCOMPARE(
        rows("select LINE_NO, ACC_NO, ACC_NAME, REV from ACC_MAST order by 1"),
        (Rows {{"1", "1101", "現金", "2"}, {"2", "1101", "現金", "2"}, {"3", "1102", "c", "0"}}));

    const Outcome undone = undo(run.run);
    QVERIFY2(!undone.run.isEmpty(), qPrintable(undone.failure));
    QCOMPARE(rows(select), before);
}

void TestRunProof::anotherUserBetweenReadAndStatements_data()
{
    QTest::addColumn<QStringList>("otherUser");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<Rows>("afterRun");

    // Line 2 comes under the old code after the run began: the run leaves it, as it left every
    // line it never read.
    QTest::newRow("a line comes under the old code")
        << QStringList {"update ACC_MAST set ACC_NO = '1103' where LINE_NO = 2"} << QString()
        << Rows {{"1", "1101"}, {"2", "1103"}, {"3", "1101"}};
    // One line moves under the old code and one away from it: the counts match, but the line
    // moved away cannot be changed by the run, which fails whole.
    QTest::newRow("one line comes, one goes")
        << QStringList {"update ACC_MAST set ACC_NO = '1103' where LINE_NO = 2",
                        "update ACC_MAST set ACC_NO = '2101' where LINE_NO = 3"}
        << "update conflicts with concurrent update"
        << Rows {{"1", "1103"}, {"2", "1103"}, {"3", "2101"}};
}

// Another user commits between the run's read of its lines and its statements: the run changes
// exactly the lines it read and recorded, or none.
void TestRunProof::anotherUserBetweenReadAndStatements()
{
    QFETCH(QStringList, otherUser);
    QFETCH(QString, failure);
    QFETCH(Rows, afterRun);
    QVERIFY(makeLedger("create table ACC_MAST (LINE_NO integer not null primary key,"
                       "    ACC_NO varchar(20), ACC_NAME varchar(60));"
                       "insert into ACC_MAST values (1, '1103', 'a');"
                       "insert into ACC_MAST values (2, '1102', 'b');"
                       "insert into ACC_MAST values (3, '1103', 'c');"));
    const QString select = "select LINE_NO, ACC_NO from ACC_MAST order by 1";

    TAccountRecoding::Hooks hooks;
    bool otherUserDone = false;
    hooks.beforePass = [&] {
        if (std::exchange(otherUserDone, true))
            return;
        for (const QString &statement : otherUser)
            QVERIFY(m_ledger->execute(statement).has_value());
    };
    const Outcome run = recode("1103", "1101", hooks);
    QVERIFY(otherUserDone);
    QCOMPARE(rows(select), afterRun);
    if (!failure.isEmpty()) {
        QVERIFY2(run.failure.contains(failure), qPrintable(run.failure));
        const QList<TJournalRun> last = TJournalReader(TJournal::defaultPath()).older(1);
        QCOMPARE(last.value(0).outcome, TRunOutcome::Failed);
        return;
    }
    QVERIFY2(!run.run.isEmpty(), qPrintable(run.failure));
    QCOMPARE(recorded(run.run)->lineCount(), 2);
    QVERIFY(undo(run.run).failure.isEmpty());
    QCOMPARE(rows(select), (Rows {{"1", "1103"}, {"2", "1103"}, {"3", "1103"}}));
}

// The commit reaches the server and is done, but its answer is lost with the link: the run says
// it may have been kept, the journal calls its outcome unknown, and the database settles it.
void TestRunProof::lostCommitAnswerIsSettledAsKept()
{
    QVERIFY(makeLedger("create table ACC_MAST (LINE_NO integer not null primary key,"
                       "    ACC_NO varchar(20), ACC_NAME varchar(60));"
                       "insert into ACC_MAST values (1, '1103', 'a');"
                       "insert into ACC_MAST values (2, '1102', 'b');"));
    BreakableLink link(m_server.port());
    QVERIFY(!link.port().isEmpty());
    useDatabase(m_server.attachString(m_ledger->path()).replace(m_server.port(), link.port()));

    TAccountRecoding::Hooks hooks;
    hooks.beforeCommit = [&] { link.loseNextAnswer(); };
    const Outcome run = recode("1103", "1101", hooks);
    QVERIFY(run.run.isEmpty());
    QVERIFY2(run.failure.contains(QStringLiteral(" may have been kept")), qPrintable(run.failure));
    QCOMPARE(rows("select LINE_NO, ACC_NO from ACC_MAST order by 1"),
             (Rows {{"1", "1101"}, {"2", "1102"}}));

    QList<TJournalRun> runs = TJournalReader(TJournal::defaultPath()).older(1);
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs[0].outcome, TRunOutcome::Unknown);
    {
        TConnections connections;
        TRunSettlement(connections, TJournal()).settleUnknown(runs);
    }
    QCOMPARE(runs[0].outcome, TRunOutcome::Kept);
    const std::optional<TJournalRun> settled = recorded(runs[0].id);
    QCOMPARE(settled->outcome, TRunOutcome::Kept);
    QVERIFY(settled->settled);

    QVERIFY(undo(runs[0].id).failure.isEmpty());
    QCOMPARE(rows("select LINE_NO, ACC_NO, ACC_NAME from ACC_MAST order by 1"),
             (Rows {{"1", "1103", "a"}, {"2", "1102", "b"}}));
}

QList<TJournalRun> TestRunProof::settled(const QString &run)
{
    QList<TJournalRun> runs {*recorded(run)};
    TConnections connections;
    TRunSettlement(connections, TJournal()).settleUnknown(runs);
    return runs;
}

// The link goes before the commit gets there: the outcome is unknown, and the database, which
// rolled the run back, settles it as having kept nothing. Unsettled, such a run is never taken
// for the same run made again and kept: its undo is refused with every line named.
void TestRunProof::commitThatNeverArrivedIsNeverTakenForALaterRun()
{
    QVERIFY(makeLedger("create table ACC_MAST (LINE_NO integer not null primary key,"
                       "    ACC_NO varchar(20), ACC_NAME varchar(60));"
                       "insert into ACC_MAST values (1, '1103', 'a');"
                       "insert into ACC_MAST values (2, '1103', 'b');"
                       "insert into ACC_MAST values (3, '1102', 'c');"));
    BreakableLink link(m_server.port());
    useDatabase(m_server.attachString(m_ledger->path()).replace(m_server.port(), link.port()));
    const QString select = "select LINE_NO, ACC_NO, ACC_NAME from ACC_MAST order by 1";
    const Rows before = rows(select);
    TAccountRecoding::Hooks cutBeforeCommit;
    cutBeforeCommit.beforeCommit = [&] { link.cut(); };
    const auto lastRun = [] { return TJournalReader(TJournal::defaultPath()).older(1).value(0); };

    const Outcome settledRun = recode("1103", "1101", cutBeforeCommit);
    QVERIFY2(settledRun.failure.contains(QStringLiteral(" may have been kept")),
             qPrintable(settledRun.failure));
    QCOMPARE(rows(select), before);
    const QList<TJournalRun> settledNow = settled(lastRun().id);
    QCOMPARE(settledNow.value(0).outcome, TRunOutcome::Failed);
    QVERIFY(recorded(settledNow.value(0).id)->settled);

    QVERIFY(recode("1103", "1101", cutBeforeCommit).run.isEmpty());
    const TJournalRun unknown = lastRun();
    QCOMPARE(unknown.outcome, TRunOutcome::Unknown);
    const Outcome again = recode("1103", "1101");
    QVERIFY2(!again.run.isEmpty(), qPrintable(again.failure));
    const Rows recoded = rows(select);

    const Outcome refused = undo(unknown.id);
    QVERIFY(refused.run.isEmpty());
    QVERIFY2(refused.failure.startsWith(
                 QStringLiteral("Run %1 cannot be undone: 2 of its 2 lines are no longer as it "
                                "left them, so nothing was changed:\nkey ")
                     .arg(unknown.id)),
             qPrintable(refused.failure));
    QCOMPARE(refused.failure.count(QStringLiteral(": changed since the run")), 2);
    QCOMPARE(rows(select), recoded);
    QCOMPARE(settled(unknown.id).value(0).outcome, TRunOutcome::Unknown);

    QVERIFY(undo(again.run).failure.isEmpty());
    QCOMPARE(rows(select), before);
}

// A restore from a backup makes a new database: its keys and transaction numbers start again, so
// no line of it can be proved to be a run's.
void TestRunProof::restoredDatabaseIsRefused()
{
    QVERIFY(makeLedger("create table ACC_MAST (LINE_NO integer not null primary key,"
                       "    ACC_NO varchar(20), ACC_NAME varchar(60));"
                       "insert into ACC_MAST values (1, '1102', 'a');"
                       "insert into ACC_MAST values (2, '1102', 'b');"
                       "insert into ACC_MAST values (3, '1103', 'c');"
                       "insert into ACC_MAST values (4, '1103', 'd');"
                       "commit;"
                       "delete from ACC_MAST where LINE_NO < 3;"));
    const Outcome run = recode("1103", "1101");
    QVERIFY2(!run.run.isEmpty(), qPrintable(run.failure));

    const QString backup = m_settings.filePath(QStringLiteral("ledger.fbk"));
    const QStringList login {"-user", "SYSDBA", "-password", m_server.password()};
    for (const QStringList &gbak :
         {QStringList {"-b"} + login + QStringList {m_ledger->database(), backup},
          QStringList {"-rep"} + login + QStringList {backup, m_ledger->database()}}) {
        QProcess process;
        process.start(QStringLiteral("gbak"), gbak);
        QVERIFY(process.waitForFinished(60'000));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    }
    const QString select = "select LINE_NO, ACC_NO, ACC_NAME from ACC_MAST order by 1";
    const Rows restored = rows(select);
    QCOMPARE(restored, (Rows {{"3", "1101", "現金"}, {"4", "1101", "現金"}}));

    const Outcome refused = undo(run.run);
    QVERIFY2(refused.failure.contains(
                 QStringLiteral("(restored from a backup, or replaced): no line can be proved to "
                                "be the run's, so nothing was changed.")),
             qPrintable(refused.failure));
    QCOMPARE(rows(select), restored);
}

// Two runs over overlapping lines, undone latest first: the earlier run's lines carry the undo's
// transaction by then, which put back what the earlier run wrote.
void TestRunProof::laterRunUndoneThenEarlier()
{
    QVERIFY(makeLedger("create table ACC_MAST (LINE_NO integer not null primary key,"
                       "    ACC_NO varchar(20), ACC_NAME varchar(60));"
                       "insert into ACC_MAST values (1, '1103', 'a');"
                       "insert into ACC_MAST values (2, '1103', null);"
                       "insert into ACC_MAST values (3, '1101', 'c');"
                       "insert into ACC_MAST values (4, '2101', 'd');"));
    const QString select = "select LINE_NO, ACC_NO, ACC_NAME from ACC_MAST order by 1";
    const Rows before = rows(select);
    const Outcome earlier = recode("1103", "1101");
    const Outcome later = recode("1101", "1102");
    QVERIFY(!earlier.run.isEmpty() && !later.run.isEmpty());
    QCOMPARE(rows(select),
             (Rows {{"1", "1102", "銀行存款"},
                    {"2", "1102", "銀行存款"},
                    {"3", "1102", "銀行存款"},
                    {"4", "2101", "d"}}));

    QVERIFY(undo(earlier.run).failure.contains(QStringLiteral("2 of its 2 lines")));
    QVERIFY(undo(later.run).failure.isEmpty());
    QCOMPARE(
        rows(select),
        (Rows {
            {"1", "1101", "現金"}, {"2", "1101", "現金"}, {"3", "1101", "c"}, {"4", "2101", "d"}}));
    QVERIFY(undo(earlier.run).failure.isEmpty());
    QCOMPARE(rows(select), before);
}

// What the settlement relies on, as Firebird 3 shows it to a user who is not the administrator:
// the monitoring tables list the transactions of that user's other attachments, and another
// user's not; an update that waits for no lock names the transaction holding the line.
void TestRunProof::databaseTellsARunningTransactionFromAnEndedOne()
{
    QVERIFY(makeLedger("create table ACC_MAST (LINE_NO integer not null primary key,"
                       "    ACC_NO varchar(20), ACC_NAME varchar(60));"
                       "insert into ACC_MAST values (1, '1103', 'a');"
                       "create table HOLDS (N integer);"));
    QVERIFY(makeClerks());
    OtherUser running(*m_ledger, Clerk, ClerkPassword);
    QCOMPARE(running.change("update ACC_MAST set ACC_NAME = 'b' where LINE_NO = 1"), QString());
    const qint64 transaction = running.transaction();
    QVERIFY(transaction > 0);
    const QString listed
        = QStringLiteral("select count(*) from MON$TRANSACTIONS where MON$TRANSACTION_ID = %1")
              .arg(transaction);

    QString failed;
    OtherUser sameClerk(*m_ledger, Clerk, ClerkPassword);
    QCOMPARE(sameClerk.firstRow(listed, failed), QStringList {"1"});
    QCOMPARE(failed, QString());
    OtherUser otherClerk(*m_ledger, OtherClerk, ClerkPassword);
    QCOMPARE(otherClerk.firstRow(listed, failed), QStringList {"0"});
    const QString refused = sameClerk.changeWithoutWaiting(
        "update ACC_MAST set ACC_NAME = ACC_NAME where LINE_NO = 1");
    QVERIFY2(
        refused.contains(QStringLiteral("concurrent transaction number is %1").arg(transaction)),
        qPrintable(refused));

    QCOMPARE(running.end(false), QString());
    QCOMPARE(sameClerk.firstRow(listed, failed), QStringList {"0"});
}

// The run's commit is held on the server (a commit trigger waits for a row another user holds)
// when its link dies, the server's side left open: the outcome stays unknown, no undo is made,
// until the server has ended the transaction; then it is settled as kept, and undone.
void TestRunProof::commitStillUnderWayIsNeverTakenForNothingKept()
{
    QVERIFY(makeLedger("create table ACC_MAST (LINE_NO integer not null primary key,"
                       "    ACC_NO varchar(20), ACC_NAME varchar(60));"
                       "insert into ACC_MAST values (1, '1103', 'a');"
                       "insert into ACC_MAST values (2, '1103', 'b');"
                       "insert into ACC_MAST values (3, '1103', 'c');"
                       "insert into ACC_MAST values (4, '1102', 'd');"
                       "create table HOLDS (N integer);"
                       "insert into HOLDS values (0);"
                       "set term ^;"
                       "create trigger HOLD_THE_COMMIT on transaction commit as"
                       " begin"
                       "   if (exists (select * from ACC_MAST"
                       "               where RDB$RECORD_VERSION = CURRENT_TRANSACTION)) then"
                       "     update HOLDS set N = N + 1;"
                       " end^"
                       "set term ;^"));
    QVERIFY(makeClerks());
    const QString select = "select LINE_NO, ACC_NO, ACC_NAME from ACC_MAST order by 1";
    const Rows before = rows(select);
    BreakableLink link(m_server.port());
    QVERIFY(!link.port().isEmpty());
    useDatabase(m_server.attachString(m_ledger->path()).replace(m_server.port(), link.port()),
                Clerk, ClerkPassword, {"WaitOnLocks=True"});

    OtherUser holder(*m_ledger);
    QCOMPARE(holder.change("update HOLDS set N = N"), QString());
    TAccountRecoding::Hooks hooks;
    hooks.beforeCommit = [&] { link.dropAfterNextRequest(); };
    const Outcome run = recode("1103", "1101", hooks);
    QVERIFY2(run.failure.contains(QStringLiteral(" may have been kept")), qPrintable(run.failure));
    const QString id = TJournalReader(TJournal::defaultPath()).older(1).value(0).id;
    QCOMPARE(rows(select), before);

    // As history and the history window ask: not settled, and not taken for nothing kept.
    const TJournalRun underWay = settled(id).value(0);
    QCOMPARE(underWay.outcome, TRunOutcome::Unknown);
    QVERIFY(underWay.commitUnderWay);
    QCOMPARE(recorded(id)->outcome, TRunOutcome::Unknown);
    const Outcome refused = undo(id);
    QVERIFY2(refused.failure.contains(QStringLiteral("its commit may still be under way")),
             qPrintable(refused.failure));
    QCOMPARE(rows(select), before);

    // The other user lets go; the server ends the commit it was sent.
    QCOMPARE(holder.end(false), QString());
    QTRY_COMPARE_WITH_TIMEOUT(rows("select count(*) from ACC_MAST where ACC_NO = '1101'"),
                              (Rows {{"3"}}), 60'000);
    QCOMPARE(settled(id).value(0).outcome, TRunOutcome::Kept);
    QVERIFY(recorded(id)->settled);
    const Outcome undone = undo(id);
    QVERIFY2(undone.failure.isEmpty(), qPrintable(undone.failure));
    QCOMPARE(rows(select), before);
}

// A database file put back from a copy made before a run lives a second history: the next run
// gets the same transaction number. What each run wrote tells them apart: undoing the first
// moves none of the second's lines.
void TestRunProof::fileOfAnotherHistoryIsToldApart()
{
    m_ledger = std::make_unique<FirebirdTestDatabase>();
    QVERIFY(m_ledger->create(Kinds
                             + "insert into ACC_KIND values ('9001', '暫記');"
                               "create table ACC_MAST (LINE_NO integer not null primary key,"
                               "    ACC_NO varchar(20), ACC_NAME varchar(60));"
                               "insert into ACC_MAST values (1, '9001', 'a');"
                               "insert into ACC_MAST values (2, '9001', 'b');"
                               "insert into ACC_MAST values (3, '9001', 'c');"
                               "insert into ACC_MAST values (4, '1102', 'd');"));
    useDatabase(m_ledger->path(), "SYSDBA", QStringLiteral("unused"));
    const QString select = "select LINE_NO, ACC_NO, ACC_NAME from ACC_MAST order by 1";
    const Rows before = rows(select);
    const QString copy = m_settings.filePath(QStringLiteral("copy.fdb"));
    QVERIFY(QFile::copy(m_ledger->path(), copy));

    const Outcome first = recode("9001", "1102");
    QVERIFY2(!first.run.isEmpty(), qPrintable(first.failure));
    QVERIFY(QFile::remove(m_ledger->path()) && QFile::copy(copy, m_ledger->path()));
    const Outcome second = recode("9001", "2101");
    QVERIFY2(!second.run.isEmpty(), qPrintable(second.failure));
    // The very case: both histories' runs under one transaction number and one creation time.
    QCOMPARE(recorded(second.run)->parts.first().witness->transaction,
             recorded(first.run)->parts.first().witness->transaction);
    QCOMPARE(recorded(second.run)->parts.first().witness->databaseCreated,
             recorded(first.run)->parts.first().witness->databaseCreated);
    const Rows secondHistory = rows(select);

    const Outcome refused = undo(first.run);
    QVERIFY(refused.run.isEmpty());
    QVERIFY2(refused.failure.startsWith(
                 QStringLiteral("Run %1 cannot be undone: 3 of its 3 lines").arg(first.run)),
             qPrintable(refused.failure));
    QVERIFY2(refused.failure.contains(QStringLiteral("it carries 2101 短期借款, where the run "
                                                     "wrote 1102 銀行存款")),
             qPrintable(refused.failure));
    QCOMPARE(rows(select), secondHistory);

    const Outcome undone = undo(second.run);
    QVERIFY2(undone.failure.isEmpty(), qPrintable(undone.failure));
    QCOMPARE(rows(select), before);
}

void TestRunProof::journalThatProvesNothingRefusesTheUndo_data()
{
    QTest::addColumn<JournalEdit>("edit");
    QTest::addColumn<QString>("disagreement");

    QTest::newRow("a count lowered") << JournalEdit([](QByteArray &record, QByteArray &) {
        return replaceOnce(record, "\"count\":3", "\"count\":2");
    }) << "the record counts 2 lines, its lines file %1 holds 3";
    QTest::newRow("a count raised") << JournalEdit([](QByteArray &record, QByteArray &) {
        return replaceOnce(record, "\"count\":3", "\"count\":4");
    }) << "the record counts 4 lines, its lines file %1 holds 3";
    QTest::newRow("a line more") << JournalEdit([](QByteArray &, QByteArray &lines) {
        lines += lines.left(lines.indexOf('\n') + 1);
        return true;
    }) << "the record counts 3 lines, its lines file %1 holds 4";
    QTest::newRow("a line fewer") << JournalEdit([](QByteArray &, QByteArray &lines) {
        lines.truncate(lines.lastIndexOf('\n', lines.size() - 2) + 1);
        return true;
    }) << "the record counts 3 lines, its lines file %1 holds 2";
    QTest::newRow("an old code edited") << JournalEdit([](QByteArray &, QByteArray &lines) {
        return replaceOnce(lines, "\"code\":\"1103\"", "\"code\":\"1104\"");
    }) << "its lines file %1 is not the one the record's digest was taken of";
    QTest::newRow("a line damaged") << JournalEdit([](QByteArray &, QByteArray &lines) {
        return replaceOnce(lines, "\"key\"", "\"kex\"");
    }) << "line 1 of %1 is damaged";
    QTest::newRow("the digest edited") << JournalEdit([](QByteArray &record, QByteArray &) {
        const qsizetype digit = record.indexOf("\"sha256\":\"") + 10;
        record[digit] = record[digit] == '0' ? '1' : '0';
        return digit > 10;
    }) << "its lines file %1 is not the one the record's digest was taken of";
    QTest::newRow("the digest gone") << JournalEdit([](QByteArray &record, QByteArray &) {
        static const QRegularExpression digest(",\"lines\":\\{[^}]*\\}");
        const qsizetype size = record.size();
        record = QString::fromUtf8(record).remove(digest).toUtf8();
        return record.size() < size;
    }) << "the record holds no digest of its lines";
    QTest::newRow("the lines file gone") << JournalEdit([](QByteArray &, QByteArray &lines) {
        lines.clear();
        return true;
    }) << "%1: No such file or directory";
}

// Whatever the record promises of its lines and whatever they say is checked before an undo
// changes anything: an edit refuses it whole, naming what disagrees; with the files as written,
// the same undo puts back every line.
void TestRunProof::journalThatProvesNothingRefusesTheUndo()
{
    QFETCH(JournalEdit, edit);
    QFETCH(QString, disagreement);
    QVERIFY(makeLedger("create table ACC_MAST (LINE_NO integer not null primary key,"
                       "    ACC_NO varchar(20), ACC_NAME varchar(60));"
                       "insert into ACC_MAST values (1, '1103', 'a');"
                       "insert into ACC_MAST values (2, '1103', 'b');"
                       "insert into ACC_MAST values (3, '1103', 'c');"
                       "insert into ACC_MAST values (4, '1102', 'd');"));
    const QString select = "select LINE_NO, ACC_NO, ACC_NAME from ACC_MAST order by 1";
    const Rows before = rows(select);
    const Outcome run = recode("1103", "1101");
    QVERIFY2(!run.run.isEmpty(), qPrintable(run.failure));
    const Rows recoded = rows(select);

    QFile journal(TJournal::defaultPath());
    QFile lines(TJournal().linesPath(run.run));
    QVERIFY(journal.open(QIODevice::ReadOnly) && lines.open(QIODevice::ReadOnly));
    const QByteArray journalAsWritten = journal.readAll();
    const QByteArray linesAsWritten = lines.readAll();
    journal.close();
    lines.close();
    const qsizetype recordAt = journalAsWritten.indexOf("{\"run\":\"" + run.run.toLatin1());
    const qsizetype recordEnd = journalAsWritten.indexOf('\n', recordAt);
    QByteArray record = journalAsWritten.mid(recordAt, recordEnd - recordAt);
    QByteArray editedLines = linesAsWritten;
    QVERIFY(edit(record, editedLines));
    const auto write = [](QFile &file, const QByteArray &bytes) {
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && file.write(bytes) == bytes.size() && (file.close(), true);
    };
    const QByteArray journalEdited
        = journalAsWritten.left(recordAt) + record + journalAsWritten.mid(recordEnd);
    QVERIFY(write(journal, journalEdited));
    if (editedLines.isEmpty())
        QVERIFY(lines.remove());
    else
        QVERIFY(write(lines, editedLines));

    const Outcome refused = undo(run.run);
    QVERIFY(refused.run.isEmpty());
    QCOMPARE(refused.failure,
             QStringLiteral("The journal's record of run %1 and its lines file disagree (%2); it "
                            "cannot be undone, and nothing was changed.")
                 .arg(run.run, disagreement.arg(lines.fileName())));
    QCOMPARE(rows(select), recoded);
    // Refused before the undo began: it left no record of its own.
    QVERIFY(journal.open(QIODevice::ReadOnly));
    QCOMPARE(journal.readAll(), journalEdited);
    journal.close();

    QVERIFY(write(journal, journalAsWritten) && write(lines, linesAsWritten));
    const Outcome undone = undo(run.run);
    QVERIFY2(undone.failure.isEmpty(), qPrintable(undone.failure));
    QCOMPARE(rows(select), before);
}

// A later record damaged into a lower id stands out of order; the runs before it are still found.
void TestRunProof::damagedLaterRecordHidesNoEarlierRun()
{
    QVERIFY(makeLedger("create table ACC_MAST (LINE_NO integer not null primary key,"
                       "    ACC_NO varchar(20), ACC_NAME varchar(60));"
                       "insert into ACC_MAST values (1, '1103', 'a');"
                       "insert into ACC_MAST values (2, '2101', 'b');"));
    const QString select = "select LINE_NO, ACC_NO, ACC_NAME from ACC_MAST order by 1";
    const Rows before = rows(select);
    const Outcome earlier = recode("1103", "1101");
    const Outcome later = recode("2101", "1102");
    QVERIFY(!earlier.run.isEmpty() && !later.run.isEmpty());

    QFile journal(TJournal::defaultPath());
    QVERIFY(journal.open(QIODevice::ReadWrite));
    QByteArray text = journal.readAll();
    QVERIFY(replaceOnce(text, "{\"run\":\"" + later.run.toLatin1(),
                        "{\"run\":\"0" + later.run.mid(1).toLatin1()));
    QVERIFY(journal.seek(0) && journal.write(text) == text.size());
    journal.close();

    const Outcome undone = undo(earlier.run);
    QVERIFY2(undone.failure.isEmpty(), qPrintable(undone.failure));
    QCOMPARE(rows(select), (Rows {{"1", "1103", "a"}, {"2", "1102", "銀行存款"}}));
    Q_UNUSED(before);
}

// The run's lines, then its record, are on the disk before the commit goes out; its outcome
// after.
void TestRunProof::linesAndRecordAreOnTheDiskBeforeTheCommit()
{
    QVERIFY(makeLedger("create table ACC_MAST (LINE_NO integer not null primary key,"
                       "    ACC_NO varchar(20), ACC_NAME varchar(60));"
                       "insert into ACC_MAST values (1, '1103', 'a');"));
    SyncLog syncs;
    TAccountRecoding::Hooks hooks;
    hooks.beforeCommit = [&] { syncs.events.append(QStringLiteral("commit")); };
    const Outcome run = recode("1103", "1101", hooks);
    QVERIFY2(!run.run.isEmpty(), qPrintable(run.failure));

    const QString journal = QFileInfo(TJournal::defaultPath()).canonicalFilePath();
    const QString lines = QFileInfo(TJournal().linesPath(run.run)).canonicalFilePath();
    QCOMPARE(syncs.events,
             (QStringList {"folder " + QFileInfo(journal).absolutePath(), "file " + lines,
                           "folder " + QFileInfo(lines).absolutePath(), "file " + journal, "commit",
                           "file " + journal}));
}

TARNWICK_TEST_GUILESS_MAIN(TestRunProof)

#include "tst_runproof.moc"
