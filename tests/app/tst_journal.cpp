// The window's run on record: the operator re-codes through the real window, then the program,
// started as a process as from a shell, shows the run and undoes it; a ledger on the loopback
// server read back through the Firebird client alone.
#include "LedgerFixture.h"
#include "OperatorWindow.h"
#include "TestMain.h"
#include "app/TarnwickApplication.h"
#include "skin/SkinGauge.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

#include <memory>

namespace {

const QString Done = QStringLiteral("處理完成..!");

// A filesystem of a few pages of 4 KiB mounted where the journal goes (the tests run as root): a
// tmpfs, which counts its room in whole pages, filled up to the pages asked for or made
// read-only. Unmounted, with what it holds, when the object goes.
class SmallDisk
{
public:
    static constexpr qint64 PageSize = 4096;

    explicit SmallDisk(const QString &folder)
        : m_folder(folder)
    {
        m_mounted = QDir().mkpath(folder)
            && run({"mount", "-t", "tmpfs", "-o", "size=64k,mode=0700", "tmpfs", folder});
    }
    ~SmallDisk()
    {
        if (m_mounted)
            run({"umount", m_folder});
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    // Why it could not be mounted; empty when it is.
    QString failure() const { return m_mounted ? QString() : m_failure; }

    // Takes every page but the number given with files of its own.
    bool leaveFree(int pages)
    {
        QStringList fillers;
        for (;;) {
            const QString path = m_folder + QStringLiteral("/filler%1").arg(fillers.size());
            QFile filler(path);
            const bool written = filler.open(QIODevice::WriteOnly)
                && filler.write(QByteArray(PageSize, 'f')) == PageSize && filler.flush();
            filler.close();
            if (!written) {
                QFile::remove(path);
                break;
            }
            fillers.append(path);
        }
        if (fillers.size() < pages)
            return false;
        for (int i = 0; i < pages; ++i)
            QFile::remove(fillers.takeLast());
        return true;
    }

    bool makeReadOnly() { return run({"mount", "-o", "remount,ro", m_folder}); }

private:
    bool run(const QStringList &command)
    {
        QProcess process;
        process.start(command.first(), command.mid(1));
        if (process.waitForFinished(30'000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0)
            return true;
        m_failure = command.join(u' ') + QStringLiteral(": ") + process.errorString()
            + QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }

    QString m_folder;
    bool m_mounted = false;
    QString m_failure;
};

// A line the journal reader takes for the outcome of a run it never finds, `size` bytes long
// with its line break, to take the room of a journal's page that a test wants taken.
QByteArray fillerLine(qint64 size)
{
    const QByteArray start
        = R"({"outcome":"failed","run":"00000000","time":"2026-01-01T00:00:00.000+00:00","failure":")";
    const QByteArray end = "\"}\n";
    return start + QByteArray(size - start.size() - end.size(), 'x') + end;
}

} // namespace

class TestJournal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowRunIsShownAndUndoneFromTheCommandLine();
    void failedWindowRunIsRecordedAndCannotBeUndone();
    void refusedRunLeavesNoRecord();
    void journalThatCannotBeWrittenStopsTheRun_data();
    void journalThatCannotBeWrittenStopsTheRun();
    void windowWaitsForTheJournalHoldingNothing();
    void fullOrReadOnlyDiskIsNamed_data();
    void fullOrReadOnlyDiskIsNamed();

private:
    void recodeThroughTheWindow(const QString &oldCode, const QString &newCode);

    QTemporaryDir m_settings;
    LedgerFixture m_ledger;
    std::unique_ptr<JournalFolder> m_journal;
    OperatorWindow m_operator;
};

void TestJournal::initTestCase()
{
    QVERIFY(m_settings.isValid());
    QVERIFY(m_ledger.create());
    settingsfiles::useFolder(m_settings.path());
    settingsfiles::writeConnections(
        m_settings.path(),
        settingsfiles::halvane(m_ledger.database(), "SYSDBA", m_ledger.password()));
}

void TestJournal::init()
{
    QVERIFY(m_ledger.reset());
    m_journal = std::make_unique<JournalFolder>();
    m_operator.open();
}

void TestJournal::cleanup()
{
    m_operator.close();
    QVERIFY(!m_journal->journal().contains(m_ledger.password().toUtf8()));
    m_journal.reset();
}

void TestJournal::recodeThroughTheWindow(const QString &oldCode, const QString &newCode)
{
    m_operator.enter("bsSkinEdit1", oldCode);
    m_operator.enter("bsSkinEdit2", newCode);
    m_operator.click("bsSkinButton1");
}

void TestJournal::windowRunIsShownAndUndoneFromTheCommandLine()
{
    recodeThroughTheWindow("1103", "1101");
    QCOMPARE(m_operator.boxes().texts(), QStringList {Done});
    QCOMPARE(m_ledger.lines(),
             LedgerFixture::linesWith({{"1", {"1", "1101", "現金", "10.00", "4142"}},
                                       {"2", {"2", "1101", "現金", "20.50", "80FF"}}}));

    const CommandResult history = runTarnwick({"history"});
    QCOMPARE(history.exitCode, 0);
    const QStringList fields = history.out.trimmed().split(u'\t');
    QCOMPARE(fields.size(), 8);
    QCOMPARE(fields[3], m_ledger.database());
    QCOMPARE(fields.mid(4), (QStringList {"1103", "1101", "2", "kept"}));
    const QString run = fields[0];
    QCOMPARE(QJsonDocument::fromJson(m_journal->journal().split('\n').first())
                 .object()["from"]
                 .toString(),
             QStringLiteral("window"));

    // Came under the new code in another way, after the run; line 3 was there before it.
    QVERIFY(m_ledger.execute("insert into ACC_MAST values (6, '1101', '現金', 60, x'0000')"));
    const CommandResult undone = runTarnwick({"undo", run});
    QCOMPARE(undone.exitCode, 0);
    QVERIFY2(undone.out.startsWith("2\nrun "), qPrintable(undone.out + undone.err));
    QCOMPARE(m_ledger.lines(),
             LedgerFixture::linesWith({{"6", {"6", "1101", "現金", "60.00", "0000"}}}));
}

void TestJournal::failedWindowRunIsRecordedAndCannotBeUndone()
{
    {
        QVERIFY(m_ledger.execute(
            "alter table ACC_MAST add constraint ONE_NAME unique (ACC_NO, ACC_NAME)"));
        // Dropped however the run goes, for the tests after this one. The window's connection
        // lets go of the table before it changes.
        const auto dropConstraint = qScopeGuard([this] {
            m_operator.close();
            QVERIFY(m_ledger.execute("alter table ACC_MAST drop constraint ONE_NAME"));
        });
        m_operator.enter("bsSkinEdit1", "1102");
        m_operator.enter("bsSkinEdit2", "1101");
        m_operator.enter("bsSkinEdit4", "現金");
        m_operator.click("bsSkinButton1");
        QCOMPARE(m_operator.boxes().seen().size(), 2);
        QCOMPARE(m_operator.boxes().seen().at(0).text, Done);
        QVERIFY(
            m_operator.boxes().seen().at(1).text.contains("violation of PRIMARY or UNIQUE KEY"));
    }
    QCOMPARE(m_ledger.lines(), LedgerFixture::Lines);

    const CommandResult history = runTarnwick({"history"});
    QVERIFY2(history.out.contains("\t1102\t1101\t1\tfailed: Driver Error: [0x0065]"),
             qPrintable(history.out));
    const CommandResult undone = runTarnwick({"undo", history.out.section(u'\t', 0, 0)});
    QCOMPARE(undone.exitCode, 1);
    QVERIFY2(undone.err.contains("failed and kept nothing"), qPrintable(undone.err));
}

void TestJournal::refusedRunLeavesNoRecord()
{
    // A blank new code, then one that the run's own lookup does not find.
    m_operator.enter("bsSkinEdit1", "1103");
    m_operator.edit("bsSkinEdit2")->setText(QStringLiteral("   "));
    QTest::mouseClick(m_operator.edit("bsSkinEdit4"), Qt::LeftButton);
    m_operator.click("bsSkinButton1");
    m_operator.edit("bsSkinEdit2")->setText(QStringLiteral("　　"));
    m_operator.click("bsSkinButton1");
    QCOMPARE(m_operator.boxes().texts(),
             (QStringList {QStringLiteral("新代號不可為空白..!"), Done,
                           QStringLiteral("替代科目代號不存在於目前資料中..!"), Done}));
    QVERIFY(!QFileInfo::exists(m_journal->journalPath()));
}

void TestJournal::journalThatCannotBeWrittenStopsTheRun_data()
{
    QTest::addColumn<bool>("fromTheWindow");
    QTest::addColumn<QString>("journalIs");
    QTest::addColumn<QString>("reason");
    // Each front end in its own language, the system's words as it gives them.
    const QString window = QStringLiteral("無法寫入處理紀錄檔 %1：%2.");
    const QString commandLine = QStringLiteral("Cannot write the journal %1: %2.");
    for (const bool fromTheWindow : {true, false}) {
        const char *frontEnd = fromTheWindow ? "window" : "command line";
        const QString &words = fromTheWindow ? window : commandLine;
        // Before anything changes.
        QTest::addRow("%s, a folder", frontEnd)
            << fromTheWindow << "folder" << words.arg("%1", "Is a directory");
        // At the record, after the statements: they are rolled back.
        QTest::addRow("%s, a full disk", frontEnd)
            << fromTheWindow << "/dev/full" << words.arg("%1", "No space left on device");
    }
}

// Either way the run changes nothing, and says why; the window's gauge stays as it was when the
// journal could not even be held.
void TestJournal::journalThatCannotBeWrittenStopsTheRun()
{
    QFETCH(bool, fromTheWindow);
    QFETCH(QString, journalIs);
    QFETCH(QString, reason);
    QVERIFY(m_journal->spoil(journalIs));
    const QString said = reason.arg(m_journal->journalPath());

    if (fromTheWindow) {
        const int gaugeBefore = m_operator.gauge()->value();
        recodeThroughTheWindow("1103", "1101");
        QCOMPARE(m_operator.boxes().texts(), (QStringList {Done, said}));
        if (journalIs == "folder")
            QCOMPARE(m_operator.gauge()->value(), gaugeBefore);
    } else {
        const CommandResult result = runTarnwick({"recode", "1103", "1101"});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.err, said + u'\n');
    }
    QCOMPARE(m_ledger.lines(), LedgerFixture::Lines);
}

// Another program of the operator's holds the journal: the window shows the wait cursor, holds no
// row of the ledger meanwhile (the run's transaction has not begun), and runs once it is free.
void TestJournal::windowWaitsForTheJournalHoldingNothing()
{
    QVERIFY(QDir().mkpath(QFileInfo(m_journal->journalPath()).absolutePath()));
    auto other = std::make_unique<QLockFile>(m_journal->journalPath() + QStringLiteral(".lock"));
    QVERIFY(other->tryLock(0));
    m_operator.enter("bsSkinEdit1", "1103");
    m_operator.enter("bsSkinEdit2", "1101");
    const int gaugeBefore = m_operator.gauge()->value();

    // The window's thread waits in the run: what it shows meanwhile is looked at from another.
    std::optional<Qt::CursorShape> cursorWhileWaiting;
    std::optional<int> gaugeWhileWaiting;
    LedgerFixture::Rows writingWhileWaiting;
    std::thread otherProgram([&] {
        const QDeadlineTimer deadline(60'000);
        while (!QGuiApplication::overrideCursor() && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (const QCursor *cursor = QGuiApplication::overrideCursor())
            cursorWhileWaiting = cursor->shape();
        gaugeWhileWaiting = m_operator.gauge()->value();
        writingWhileWaiting
            = m_ledger.query("select count(*) from MON$TRANSACTIONS where MON$READ_ONLY = 0"
                             " and MON$ATTACHMENT_ID <> current_connection");
        other.reset();
    });
    m_operator.click("bsSkinButton1");
    otherProgram.join();

    QCOMPARE(cursorWhileWaiting, std::optional(Qt::WaitCursor));
    QCOMPARE(gaugeWhileWaiting, std::optional(gaugeBefore));
    QCOMPARE(writingWhileWaiting, (LedgerFixture::Rows {{"0"}}));
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QCOMPARE(m_operator.boxes().texts(), QStringList {Done});
    QCOMPARE(m_ledger.lines(),
             LedgerFixture::linesWith({{"1", {"1", "1101", "現金", "10.00", "4142"}},
                                       {"2", {"2", "1101", "現金", "20.50", "80FF"}}}));
}

void TestJournal::fullOrReadOnlyDiskIsNamed_data()
{
    QTest::addColumn<int>("freePages");
    // The room left in the last page of the journal, after a record and an outcome (-1: none),
    // -2: the disk made read-only.
    QTest::addColumn<int>("roomFor");
    QTest::addColumn<QString>("said");
    const QString full = QStringLiteral("No space left on device.");
    QTest::newRow("full before the lock file")
        << 0 << -1 << "Cannot write the journal %1: its lock file cannot be made: " + full;
    QTest::newRow("full when its lines are written")
        << 1 << -1 << "Cannot write the journal %2: " + full;
    QTest::newRow("room for part of a record") << 2 << 0 << "Cannot write the journal %1: " + full;
    QTest::newRow("full when the outcome is written")
        << 2 << 1
        << "Run %3 was kept, but the journal could not take its outcome, so it shows it as "
           "unknown. Cannot write the journal %1: "
            + full;
    QTest::newRow("read-only") << 0 << -2
                               << "Cannot write the journal %1: its lock file cannot be made: "
                                  "Read-only file system.";
}

// The system's own words for what stopped the journal, on a disk the test mounts; the ledger is
// as the journal says, and a run that kept nothing leaves nothing of its own.
void TestJournal::fullOrReadOnlyDiskIsNamed()
{
    QFETCH(int, freePages);
    QFETCH(int, roomFor);
    QFETCH(QString, said);
    m_operator.close();

    // What the record and the outcome of this run take, from the same run on a roomy disk.
    const CommandResult measured = runTarnwick({"recode", "1103", "1101"});
    QCOMPARE(measured.exitCode, 0);
    const QList<QByteArray> written = m_journal->journal().split('\n');
    QCOMPARE(written.size(), 3);
    const qint64 recordSize = written[0].size() + 1;
    const qint64 outcomeSize = written[1].size() + 1;
    QVERIFY(m_ledger.reset());
    m_journal = std::make_unique<JournalFolder>();

    const QString folder = QFileInfo(m_journal->journalPath()).absolutePath();
    SmallDisk disk(folder);
    if (!disk.failure().isEmpty()) {
        qWarning("No filesystem could be mounted here (%s): only a journal on /dev/full is tried",
                 qPrintable(disk.failure()));
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), m_journal->journalPath()));
        const CommandResult result = runTarnwick({"recode", "1103", "1101"});
        QCOMPARE(result.err,
                 QStringLiteral("Cannot write the journal %1: No space left on device.\n")
                     .arg(m_journal->journalPath()));
        QCOMPARE(m_ledger.lines(), LedgerFixture::Lines);
        return;
    }
    QByteArray before;
    if (roomFor >= 0) {
        const qint64 room = roomFor == 0 ? recordSize / 2 : recordSize + outcomeSize / 2;
        before = fillerLine(SmallDisk::PageSize - room);
        QFile journal(m_journal->journalPath());
        QVERIFY(journal.open(QIODevice::WriteOnly) && journal.write(before) == before.size());
    }
    QVERIFY(disk.leaveFree(freePages));
    if (roomFor == -2)
        QVERIFY(disk.makeReadOnly());

    const CommandResult result = runTarnwick({"recode", "1103", "1101"});
    QCOMPARE(result.exitCode, 1);
    const QString runs = folder + QStringLiteral("/runs");
    const QByteArray journal = m_journal->journal();
    // The run is named where it is known.
    const QString run = QRegularExpression(QStringLiteral("(?:/runs/|Run )([0-9A-Z]{8})"))
                            .match(result.err)
                            .captured(1);
    QCOMPARE(result.err,
             QString(said)
                     .replace(QStringLiteral("%1"), m_journal->journalPath())
                     .replace(QStringLiteral("%2"), runs + u'/' + run + QStringLiteral(".jsonl"))
                     .replace(QStringLiteral("%3"), run)
                 + u'\n');
    if (roomFor == 1) {
        QCOMPARE(m_ledger.lines(),
                 LedgerFixture::linesWith({{"1", {"1", "1101", "現金", "10.00", "4142"}},
                                           {"2", {"2", "1101", "現金", "20.50", "80FF"}}}));
        QCOMPARE(journal.size(), before.size() + recordSize);
        QVERIFY(QFileInfo::exists(m_journal->journalPath()));
        QCOMPARE(QDir(runs).entryList(QDir::Files), QStringList {run + QStringLiteral(".jsonl")});
        return;
    }
    QCOMPARE(m_ledger.lines(), LedgerFixture::Lines);
    QCOMPARE(journal, before);
    QCOMPARE(QDir(runs).entryList(QDir::Files), QStringList());
}

TARNWICK_TEST_MAIN_WITH(TApplication, TestJournal)

#include "tst_journal.moc"
