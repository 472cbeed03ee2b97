// The journal's files as the engine writes and reads them: runs read back newest first with what
// became of them, lines that are no record named by their number, files private to their user
// whatever made them, a journal held by another program waited for, and ledger lines that come
// back exactly as they were written.
#include "TestMain.h"
#include "recoding/Journal.h"
#include "recoding/JournalReader.h"
#include "recoding/LedgerLine.h"

#include <QFile>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

// Writes runs through TJournal sessions in a fresh temporary folder and reads them back through
// new TJournalReader objects, so the two sides meet only in the file on disk. Most journal tests
// build a run with record(), store it with recordRun() and compare by the run id that returns. Two
// tests step outside the journal on purpose: one appends raw bytes, the other takes the lock file
// itself. The ledger line and run id tests are data driven and check conversions alone; the
// metatype lets a whole TLedgerLine be a data column.
Q_DECLARE_METATYPE(TLedgerLine)

using namespace Qt::StringLiterals;

namespace {

// Fills the first part of a default record, so it relies on a new TJournalRecord already having
// one. A non-empty undoes makes the record an undo, whose pair then carries no new name.
TJournalRecord record(const QString &oldCode, const QString &newCode, const QString &undoes = {})
{
    TJournalRecord record;
    record.from = QStringLiteral("test");
    record.parts.first().database = QStringLiteral("/srv/accounts.fdb");
    record.parts.first().witness = {1200, QStringLiteral("2-MAR-2026 09:12:44.1830"), {}};
    record.undoes = undoes;
    record.parts.first().pairs.append(
        {oldCode, newCode,
         undoes.isEmpty() ? std::optional<QString>(QStringLiteral("現金")) : std::nullopt, 2});
    return record;
}

bool append(QFile &file, const QByteArray &bytes)
{
    // Closing flushes QFile's buffer, so the bytes are in the file before another handle appends
    // or reads. The comma expression closes only after a complete write and then yields true.
    return file.open(QIODevice::Append) && file.write(bytes) == bytes.size()
        && (file.close(), true);
}

} // namespace

class TestJournalFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void runsReadBackNewestFirstWithTheirOutcomes();
    void linesThatAreNoRecordAreNamed();
    void journalIsPrivateWhateverMadeItsFolder();
    void journalHeldByAnotherProgramIsWaitedFor();
    void ledgerLinesComeBackExactly_data();
    void ledgerLinesComeBackExactly();
    void damagedLedgerLinesAreNoLines_data();
    void damagedLedgerLinesAreNoLines();
    void runIdsTypedAnyWay_data();
    void runIdsTypedAnyWay();

private:
    // The tarnwick folder is not made here: except where a test creates it first, the journal has
    // to make it.
    QString journalPath() const
    {
        return m_folder->filePath(QStringLiteral("tarnwick/journal.jsonl"));
    }
    // Records a run with the outcome given (none: the program ended before it); its id.
    QString recordRun(const TJournalRecord &record, std::optional<TRunOutcome> outcome,
                      const QString &failure = {});

    std::unique_ptr<QTemporaryDir> m_folder;
};

// Qt Test calls this before each test function and each data row, so no run or damaged line
// carries over. Replacing the pointer deletes the previous folder.
void TestJournalFiles::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

QString TestJournalFiles::recordRun(const TJournalRecord &record,
                                    std::optional<TRunOutcome> outcome, const QString &failure)
{
    // Each call opens a session of its own and ends it on return, so several calls stand for
    // several runs of the program.
    const auto session = TJournal(journalPath()).open();
    const std::optional<TRunProblem> problem = failure.isEmpty()
        ? std::nullopt
        : std::optional<TRunProblem>(runproblem::DatabaseFailed {failure});
    TJournalRecord written = record;
    // A failed run carries its problem in the record itself. Other outcomes follow as an entry of
    // their own, and with no outcome the record stands alone, as after a crash.
    session->appendRecord(written, outcome == TRunOutcome::Failed ? problem : std::nullopt);
    if (outcome && outcome != TRunOutcome::Failed)
        session->appendOutcome(*outcome, problem);
    return session->run();
}

void TestJournalFiles::runsReadBackNewestFirstWithTheirOutcomes()
{
    const QString kept = recordRun(record("1103", "1101"), TRunOutcome::Kept);
    const QString failed = recordRun(record("1102", "1101"), TRunOutcome::Failed, "refused");
    const QString ended = recordRun(record("2101", "1101"), std::nullopt);
    const QString lost = recordRun(record("2102", "1101"), TRunOutcome::Unknown, "link lost");
    const QString undo = recordRun(record("1101", "1103", kept), TRunOutcome::Kept);
    // Settled later from the database: the last word on the run.
    TJournal(journalPath()).open()->appendSettledOutcome(lost, TRunOutcome::Kept);
    // Ids sort as text in the order the runs were made, even when made in quick succession.
    QVERIFY(kept < failed && failed < ended && ended < lost && lost < undo);

    TJournalReader reader(journalPath());
    // The settled outcome was written after the undo's record but belongs to the run before it: it
    // changes that run's outcome, not its place in the order.
    const QList<TJournalRun> newest = reader.older(2);
    QCOMPARE(newest.size(), 2);
    QCOMPARE(newest[0].id, undo);
    QCOMPARE(newest[0].undoes, kept);
    QCOMPARE(newest[0].outcome, TRunOutcome::Kept);
    QCOMPARE(newest[1].id, lost);
    QCOMPARE(newest[1].outcome, TRunOutcome::Kept);
    QVERIFY(newest[1].settled);
    QVERIFY(!reader.atStart());

    // The same reader goes on where the last call stopped: of five runs two are read, so asking
    // for ten gives the remaining three and reaches the start.
    const QList<TJournalRun> rest = reader.older(10);
    QCOMPARE(rest.size(), 3);
    QVERIFY(reader.atStart());
    QCOMPARE(rest[0].id, ended);
    // With no outcome entry a run reads as unknown, and without a failure, since nothing recorded
    // one.
    QCOMPARE(rest[0].outcome, TRunOutcome::Unknown);
    QVERIFY(!rest[0].failure);
    QCOMPARE(rest[1].id, failed);
    QCOMPARE(rest[1].outcome, TRunOutcome::Failed);
    QCOMPARE(std::get<runproblem::DatabaseFailed>(rest[1].failure.value()).words,
             QStringLiteral("refused"));
    QCOMPARE(rest[2].id, kept);
    // The undo was handed out by the first call and the run it undoes by the second, so the reader
    // has to remember undo links between calls.
    QCOMPARE(rest[2].undoneBy, undo);
    QCOMPARE(rest[2].parts.first().witness->transaction, 1200);
    QCOMPARE(rest[2].parts.first().pairs.value(0).newName,
             std::optional<QString>(QStringLiteral("現金")));
    QCOMPARE(reader.damagedLines(), QList<qint64>());

    // A single lookup must also learn of the undo, which stands later in the file than the run it
    // finds. An id not in the journal, or a journal that does not exist, gives no run instead of
    // an error.
    const std::optional<TJournalRun> found = TJournalReader(journalPath()).find(kept);
    QVERIFY(found);
    QCOMPARE(found->undoneBy, undo);
    QVERIFY(!TJournalReader(journalPath()).find(QStringLiteral("00000000")));
    QVERIFY(!TJournalReader(m_folder->filePath(QStringLiteral("none.jsonl"))).find(kept));
}

// A record cut short when the disk filled up, lines written by something else: left out, named
// by their number, and the next record still starts a line of its own.
void TestJournalFiles::linesThatAreNoRecordAreNamed()
{
    const QString first = recordRun(record("1103", "1101"), TRunOutcome::Kept);
    QFile journal(journalPath());
    QVERIFY(append(journal,
                   "not json\n{\"note\":\"no record\"}\n{\"outcome\":\"maybe\",\"run\":\""
                       + first.toLatin1() + "\"}\n{\"run\":\"1SD44G"));
    const QString second = recordRun(record("1102", "1101"), TRunOutcome::Kept);

    TJournalReader reader(journalPath());
    const QList<TJournalRun> runs = reader.older(10);
    QCOMPARE(runs.size(), 2);
    QCOMPARE(runs[0].id, second);
    QCOMPARE(runs[1].id, first);
    QCOMPARE(runs[1].outcome, TRunOutcome::Kept);
    QCOMPARE(reader.damagedLines(), (QList<qint64> {3, 4, 5, 6}));
}

void TestJournalFiles::journalIsPrivateWhateverMadeItsFolder()
{
    const QString folder = m_folder->filePath(QStringLiteral("tarnwick"));
    QVERIFY(QDir().mkpath(folder));
    const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
        | QFileDevice::ExeOther;
    // Set explicitly because mkpath is subject to the process's umask. Folder and journal now
    // exist and are readable by everyone, so the journal must tighten what it finds, not just
    // create its own files privately.
    QVERIFY(QFile::setPermissions(folder, everyone));
    QFile journal(journalPath());
    QVERIFY(journal.open(QIODevice::WriteOnly));
    journal.close();
    QVERIFY(journal.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                   | QFileDevice::ReadGroup | QFileDevice::ReadOther));

    recordRun(record("1103", "1101"), TRunOutcome::Kept);
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    for (const QString &path :
         {folder, journalPath(), folder + QStringLiteral("/runs"),
          TJournal(journalPath()).linesPath(TJournalReader(journalPath()).older(1).value(0).id)}) {
        // Existence is checked first: a missing path reports no permissions at all and would pass
        // the next check.
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QVERIFY2((QFileInfo(path).permissions() & others) == 0, qPrintable(path));
    }
}

// A wait shows before it begins, and ends when the other program lets go, or after a bound with
// the reason, naming the program that held it.
void TestJournalFiles::journalHeldByAnotherProgramIsWaitedFor()
{
    // Makes the journal's folder, without which the lock file below could not be created.
    recordRun(record("1103", "1101"), TRunOutcome::Kept);
    // Takes the lock under the name the journal uses, so the holder reported further down is this
    // test program and its own process id.
    auto other = std::make_unique<QLockFile>(journalPath() + QStringLiteral(".lock"));
    QVERIFY(other->tryLock(0));

    TJournal journal(journalPath());
    journal.setLockWait(std::chrono::milliseconds(200));
    int waits = 0;
    try {
        journal.open([&waits] { ++waits; });
        QFAIL("the journal was opened while another program held it");
    } catch (const TRunFailure &failure) {
        const auto &locked = std::get<runproblem::JournalUnwritable>(failure.problem());
        QCOMPARE(locked.path, journalPath());
        QCOMPARE(locked.step, runproblem::JournalUnwritable::Step::Locked);
        QCOMPARE(locked.waitedMs, 200);
        QCOMPARE(locked.holder, QStringLiteral("tst_journalfiles"));
        QCOMPARE(locked.holderProcess, QCoreApplication::applicationPid());
        QCOMPARE(locked.holderHost, QSysInfo::machineHostName());
    }
    // The callback tells of the wait once, not at each new attempt at the lock.
    QCOMPARE(waits, 1);

    // Far longer than the 300 ms the lock is still held, so a successful open comes from the
    // release and not from the bound.
    journal.setLockWait(std::chrono::seconds(30));
    waits = 0;
    std::thread letGo;
    // The release is started from the wait callback, so it cannot happen before the journal has
    // found the lock taken.
    const auto session = journal.open([&] {
        ++waits;
        // The other program lets go while this one waits.
        letGo = std::thread([&other] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            other.reset();
        });
    });
    // The thread uses the local lock pointer and must end before that goes; destroying a thread
    // that is still joinable would terminate the program.
    letGo.join();
    QCOMPARE(waits, 1);
    QVERIFY(!session->run().isEmpty());
}

void TestJournalFiles::ledgerLinesComeBackExactly_data()
{
    QTest::addColumn<TLedgerLine>("line");
    QTest::newRow("text") << TLedgerLine {"\x81\0\0\0\x02\0\0\0"_qba, "1103", "零用金", 1217, {}};
    // A null code and an empty name must stay different, which is why the fields are optional: two
    // QByteArrays, one null and one empty, compare equal.
    QTest::newRow("null and empty") << TLedgerLine {"\x01"_qba, std::nullopt, ""_qba, 0, {}};
    // B9 cannot begin a UTF-8 character, so these bytes do not fit a JSON string as they are and
    // need another form to survive.
    QTest::newRow("no UTF-8 text")
        << TLedgerLine {"\x01"_qba, "\xB9\x73"_qba, "\xB9\x73\x4A\xAA"_qba, 5, {}};
    QTest::newRow("control characters and quotes")
        << TLedgerLine {"\x01"_qba, "C\t1", "x\x01\"\\\ny\0z"_qba, 5, {}};
    QTest::newRow("restored by an undo") << TLedgerLine {"\x01"_qba, "1103", "零用金", 9, 4};
}

void TestJournalFiles::ledgerLinesComeBackExactly()
{
    QFETCH(TLedgerLine, line);
    const QByteArray json = line.toJson();
    // The lines file holds one ledger line per text line, so a line end inside a name has to be
    // escaped.
    QVERIFY(!json.contains('\n'));
    const std::optional<TLedgerLine> read = TLedgerLine::fromJson(json);
    QVERIFY2(read, json.constData());
    QCOMPARE(read->key, line.key);
    QCOMPARE(read->code, line.code);
    QCOMPARE(read->name, line.name);
    QCOMPARE(read->version, line.version);
    QCOMPARE(read->restores, line.restores);
}

void TestJournalFiles::damagedLedgerLinesAreNoLines_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("cut short") << QByteArray(R"({"key":"01","code":"1103","na)");
    QTest::newRow("no key") << QByteArray(R"({"code":"1103","name":"a","version":1})");
    // QByteArray::fromHex skips characters that are not hex digits, so a reader relying on it
    // alone would accept this key, and the blank in the next row.
    QTest::newRow("key not hex") << QByteArray(
        R"({"key":"0G","code":"1103","name":"a","version":1})");
    QTest::newRow("bytes not hex")
        << QByteArray(R"({"key":"01","code":{"hex":"B9 73"},"name":"a","version":1})");
    // Zero is a valid version, as the "null and empty" row above shows, so a missing one must not
    // be read as zero.
    QTest::newRow("no version") << QByteArray(R"({"key":"01","code":"1103","name":"a"})");
    QTest::newRow("negative version")
        << QByteArray(R"({"key":"01","code":"1103","name":"a","version":-1})");
}

void TestJournalFiles::damagedLedgerLinesAreNoLines()
{
    QFETCH(QByteArray, json);
    QVERIFY(!TLedgerLine::fromJson(json));
}

void TestJournalFiles::runIdsTypedAnyWay_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("as shown") << "1SD44G10";
    QTest::newRow("lower case") << "1sd44g10";
    QTest::newRow("O, I and L for 0 and 1") << "ISD44GlO";
    QTest::newRow("blanks around") << " \t1SD44G10 ";
    QTest::newRow("hyphens") << "1SD4-4G10";
}

void TestJournalFiles::runIdsTypedAnyWay()
{
    QFETCH(QString, typed);
    QCOMPARE(TJournal::canonicalRunId(typed), QStringLiteral("1SD44G10"));
}

TARNWICK_TEST_GUILESS_MAIN(TestJournalFiles)

#include "tst_journalfiles.moc"
