// The history window as the operator uses it: the runs of the journal, newest first, a run's
// lines, and the undo of a run from the window, through the real window with real key and mouse
// events, against a ledger on the loopback server read back through the Firebird client alone.
#include "LedgerFixture.h"
#include "ModalBoxes.h"
#include "OperatorWindow.h"
#include "TestMain.h"
#include "app/FrmHistory.h"
#include "app/RunLinesModel.h"
#include "app/RunListModel.h"
#include "app/TarnwickApplication.h"
#include "cli/CommandLine.h"
#include "skin/SkinButton.h"
#include "skin/SkinGauge.h"
#include "skin/SkinLabel.h"
#include "skin/SkinTreeView.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace {

using Rows = LedgerFixture::Rows;

// The closing words of a finished recode and of a finished undo. They end in "..!", so no period
// is added when they are shown.
const QString Done = QStringLiteral("處理完成..!");
const QString UndoDone = QStringLiteral("復原完成..!");
// How long the window may take over what it asks of the database, on however busy a machine.
constexpr int DatabaseWaitMs = 60'000;

// The real history window, driven as an operator drives it; every box that comes up is noted
// and answered (ModalBoxes).
class HistoryWindow
{
public:
    // The window of the runs on the connections named, of all runs without.
    void open(const QStringList &connections = {})
    {
        m_window = std::make_unique<TFormHistory>(connections);
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_boxes = std::make_unique<ModalBoxes>();
    }

    // Lets go of the watcher before the window. Calling it when nothing is open does nothing,
    // which cleanup() relies on after a test that closed early or never opened the window.
    void close()
    {
        m_boxes.reset();
        m_window.reset();
    }

    TSkinTreeView *runList() const { return m_window->findChild<TSkinTreeView *>("runList"); }
    TSkinTreeView *lineList() const { return m_window->findChild<TSkinTreeView *>("lineList"); }
    TSkinButton *undoButton() const { return m_window->findChild<TSkinButton *>("undoButton"); }
    TSkinGauge *gauge() const { return m_window->findChild<TSkinGauge *>("undoGauge"); }
    QString linesLabel() const { return m_window->findChild<TSkinLabel *>("linesLabel")->text(); }
    TSkinLabel *noticeLabel() const { return m_window->findChild<TSkinLabel *>("noticeLabel"); }
    ModalBoxes &boxes() { return *m_boxes; }
    QString caption() const { return m_window->windowTitle(); }

    // Counts the rows the model has loaded so far, which for a long journal is fewer than the runs
    // it holds.
    int runCount() const { return runList()->model()->rowCount(); }
    // What the list shows in a cell of a run's row, or of a pair's row beneath it.
    QString run(int row, int column, int pair = -1) const
    {
        QAbstractItemModel *model = runList()->model();
        QModelIndex index = model->index(row, column);
        // Pairs are children of the run's first column, so the parent index is built with column 0
        // whatever column is asked for.
        if (pair >= 0)
            index = model->index(pair, column, model->index(row, 0));
        return index.data().toString();
    }
    // Searches the loaded rows and gives -1 when the run is not among them.
    int rowOf(const QString &id) const
    {
        for (int row = 0; row < runCount(); ++row) {
            if (run(row, TRunListModel::Id) == id)
                return row;
        }
        return -1;
    }
    // The rows of the lines list: key, code and name before, code and name written.
    Rows lines() const
    {
        // Takes the cells as displayed, so a missing name appears here as the text "null".
        QAbstractItemModel *model = lineList()->model();
        Rows rows;
        for (int row = 0; row < model->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < model->columnCount(); ++column)
                cells.append(model->index(row, column).data().toString());
            rows.append(cells);
        }
        return rows;
    }

    // Clicks the run's row in the list.
    void choose(const QString &id)
    {
        const int row = rowOf(id);
        QVERIFY2(row >= 0, qPrintable("no row for run " + id));
        TSkinTreeView *list = runList();
        // visualRect answers in the viewport's coordinates, so the click has to go to the viewport
        // and not to the list around it.
        const QRect place = list->visualRect(list->model()->index(row, TRunListModel::Codes));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center());
        // Confirms that the click landed on the wanted run before a test goes on to undo it.
        QCOMPARE(run(list->currentIndex().row(), TRunListModel::Id), id);
    }

    void clickUndo()
    {
        // A box or another window may have had the activation since the last step. Boxes raised by
        // the undo are answered while mouseClick is still running, so tests can read them straight
        // afterwards.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTest::mouseClick(undoButton(), Qt::LeftButton);
    }

private:
    // Declared before the watcher, so that default destruction follows the same order as close():
    // watcher first, then window.
    std::unique_ptr<TFormHistory> m_window;
    std::unique_ptr<ModalBoxes> m_boxes;
};

// A journal's lines written as the program writes them, for journals no ledger stands behind.
QByteArray recordLine(const QString &id, const QList<QJsonObject> &pairs,
                      const QString &undoes = {})
{
    // Fixed values for all that the tests do not vary: id, pairs and the undone run are what
    // differ between records.
    QJsonObject record {{"run", id},        {"time", "2026-12-15T10:39:49.120+08:00"},
                        {"from", "window"}, {"user", "ann"},
                        {"host", "desk7"},  {"database", "/srv/accounts.fdb"}};
    QJsonArray array;
    for (const QJsonObject &pair : pairs)
        array.append(pair);
    record.insert("pairs", array);
    // The field is present only in the record of an undo and names the run it takes back.
    if (!undoes.isEmpty())
        record.insert("undoes", undoes);
    // Compact output has no line breaks of its own, so each record stays on one line as the
    // journal's format of one JSON object per line needs.
    return QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
}

QJsonObject pair(const QString &oldCode, const QString &newCode, const QString &name, int count)
{
    QJsonObject object {{"old", oldCode}, {"new", newCode}, {"count", count}};
    // A null name leaves the field out, while an empty one would be written as an empty string.
    // Callers pass QString() to get a pair without a name.
    if (!name.isNull())
        object.insert("name", name);
    return object;
}

// An outcome is a separate line that refers to its run by id, so a record can stand without one.
// The failure text and the settled mark are written only when given.
QByteArray outcomeLine(const QString &id, const QString &outcome, const QString &failure = {},
                       bool settled = false)
{
    QJsonObject line {{"outcome", outcome}, {"run", id}, {"time", "2026-12-15T10:39:50.000+08:00"}};
    if (!failure.isEmpty())
        line.insert("failure", failure);
    if (settled)
        line.insert("settled", true);
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

bool writeJournal(const QString &path, const QByteArray &content)
{
    // The journal's folder may not exist yet when a test writes before the program has run.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Replaces any journal already there, and counts a short write as failure so that no test runs
    // on half a journal.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(content) == content.size();
}

// The keys a run's lines file holds, in its order, read from the file itself.
QStringList keysOf(const JournalFolder &journal, const QString &run)
{
    // Each run keeps its lines in a file of its own, named by its id, in the runs folder beside
    // the journal. If it cannot be opened the list is empty, which the callers check for.
    QFile file(QFileInfo(journal.journalPath()).absolutePath() + "/runs/" + run + ".jsonl");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList keys;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // The file ends in a line break, so the last part of the split is empty and is skipped.
        if (!line.isEmpty())
            keys.append(QJsonDocument::fromJson(line).object()["key"].toString());
    }
    return keys;
}

// The journal without the outcome lines of the runs, as if the program had ended between each
// one's commit and its outcome.
QByteArray withoutOutcomes(const QByteArray &journal, const QStringList &runs)
{
    QByteArray kept;
    for (const QByteArray &line : journal.split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (!line.isEmpty() && !(object.contains("outcome") && runs.contains(object["run"])))
            kept += line + '\n';
    }
    return kept;
}

// The runs the journal holds settled outcomes of, read from the journal itself.
QStringList settledIn(const QByteArray &journal)
{
    QStringList runs;
    for (const QByteArray &line : journal.split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object["settled"].toBool())
            runs.append(object["run"].toString());
    }
    runs.sort();
    return runs;
}

} // namespace

class TestHistoryWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowRunIsOnTopAndUndoneFromTheHistory();
    void undoRefusalsAreToldInTheOperatorsLanguage_data();
    void undoRefusalsAreToldInTheOperatorsLanguage();
    void undoNotConfirmedChangesNothing();
    void unknownOutcomeIsSettledFromTheDatabase();
    void outcomeNotSettledIsSaid_data();
    void outcomeNotSettledIsSaid();
    void outcomes_data();
    void outcomes();
    void mappingRunShowsEachPair();
    void bigJournalOpensAtItsNewestRuns();
    void windowListsTheRunsOfTheConnectionsNamed_data();
    void windowListsTheRunsOfTheConnectionsNamed();
    void historyWindowIsOpenedByTheProgram_data();
    void historyWindowIsOpenedByTheProgram();
    void connectionsTheFileDoesNotHoldAreRefused_data();
    void connectionsTheFileDoesNotHoldAreRefused();

private:
    QString recode(const QStringList &arguments);
    // The connections file with the sections A, for the ledger, and B, for the other ledger, as
    // it was at reset; cleanup() puts Halvane back.
    void useTwoConnections();

    QTemporaryDir m_settings;
    LedgerFixture m_ledger;
    LedgerFixture m_other;
    bool m_twoConnections = false;
    std::unique_ptr<JournalFolder> m_journal;
    // Declared last and therefore destroyed first, before the journal and the ledger it works on.
    HistoryWindow m_history;
};

void TestHistoryWindow::initTestCase()
{
    QVERIFY(m_settings.isValid());
    QVERIFY(m_ledger.create());
    QVERIFY(m_other.create());
    settingsfiles::useFolder(m_settings.path());
    settingsfiles::writeConnections(
        m_settings.path(),
        settingsfiles::halvane(m_ledger.database(), "SYSDBA", m_ledger.password()));
}

void TestHistoryWindow::init()
{
    // Undoes whatever the previous test changed. Together with the new journal folder this makes
    // exact row counts and exact ledger contents hold in any order of tests.
    QVERIFY(m_ledger.reset());
    m_journal = std::make_unique<JournalFolder>();
}

void TestHistoryWindow::cleanup()
{
    m_history.close();
    m_journal.reset();
    if (std::exchange(m_twoConnections, false))
        settingsfiles::writeConnections(
            m_settings.path(),
            settingsfiles::halvane(m_ledger.database(), "SYSDBA", m_ledger.password()));
}

void TestHistoryWindow::useTwoConnections()
{
    QVERIFY(m_other.reset());
    m_twoConnections = true;
    settingsfiles::writeConnections(
        m_settings.path(),
        settingsfiles::section("A", m_ledger.database(), "SYSDBA", m_ledger.password())
            + settingsfiles::section("B", m_other.database(), "SYSDBA", m_other.password()));
}

QString TestHistoryWindow::recode(const QStringList &arguments)
{
    const CommandResult result = runTarnwick(QStringList {"recode"} + arguments);
    if (result.exitCode != 0)
        QTest::qFail(qPrintable(result.err), __FILE__, __LINE__);
    return runOf(result);
}

void TestHistoryWindow::windowRunIsOnTopAndUndoneFromTheHistory()
{
    // An earlier run from the command line, which the undo must leave alone.
    const QString earlier = recode({"1102", "2101"});
    QVERIFY(!earlier.isEmpty());
    OperatorWindow mainWindow;
    mainWindow.open();
    mainWindow.enter("bsSkinEdit1", "1103");
    mainWindow.enter("bsSkinEdit2", "1101");
    mainWindow.click("bsSkinButton1");
    QCOMPARE(mainWindow.boxTexts(), QStringList {Done});
    mainWindow.close();
    const Rows recoded = LedgerFixture::linesWith(
        {{"1", {"1", "1101", "現金", "10.00", "4142"}},
         {"2", {"2", "1101", "現金", "20.50", "80FF"}},
         {"4", {"4", "2101", "短期借款", "40.00", LedgerFixture::Null}}});
    QCOMPARE(m_ledger.lines(), recoded);

    m_history.open();
    QCOMPARE(m_history.runCount(), 2);
    const QString run = m_history.run(0, TRunListModel::Id);
    QVERIFY(run > earlier);
    QCOMPARE(m_history.run(0, TRunListModel::Database), m_ledger.database());
    QCOMPARE(m_history.run(0, TRunListModel::Codes), QStringLiteral("1103 → 1101"));
    QCOMPARE(m_history.run(0, TRunListModel::Name), QStringLiteral("現金"));
    QCOMPARE(m_history.run(0, TRunListModel::Lines), QStringLiteral("2"));
    QCOMPARE(m_history.run(0, TRunListModel::Outcome), QStringLiteral("已完成"));
    QCOMPARE(m_history.run(1, TRunListModel::Id), earlier);

    m_history.choose(earlier);
    m_history.choose(run);
    QCOMPARE(m_history.linesLabel(), QStringLiteral("處理 %1 的明細，共 2 筆").arg(run));
    const QStringList keys = keysOf(*m_journal, run);
    QCOMPARE(keys.size(), 2);
    QCOMPARE(m_history.lines(),
             (Rows {{keys[0], "1103", "零用金", "1101", "現金"},
                    {keys[1], "1103", "null", "1101", "現金"}}));

    m_history.clickUndo();
    QCOMPARE(m_history.boxes().seen().size(), 2);
    QCOMPARE(m_history.boxes().seen()[0].caption, QStringLiteral("確認"));
    QCOMPARE(m_history.boxes().seen()[0].text,
             QStringLiteral("確定要將 2 筆資料由 1101 改回 1103 嗎？"));
    QCOMPARE(m_history.boxes().seen()[1].text, UndoDone);
    QCOMPARE(m_history.gauge()->value(), m_history.gauge()->maximum());
    QCOMPARE(
        m_ledger.lines(),
        LedgerFixture::linesWith({{"4", {"4", "2101", "短期借款", "40.00", LedgerFixture::Null}}}));

    // The undo on top, the run shown undone by it and chosen still.
    QCOMPARE(m_history.runCount(), 3);
    const QString undo = m_history.run(0, TRunListModel::Id);
    QCOMPARE(m_history.run(0, TRunListModel::Codes), QStringLiteral("1101 → 1103"));
    QCOMPARE(m_history.run(0, TRunListModel::Outcome), QStringLiteral("復原 %1，已完成").arg(run));
    QCOMPARE(m_history.run(1, TRunListModel::Outcome), QStringLiteral("已由 %1 復原").arg(undo));
    QCOMPARE(m_history.run(m_history.runList()->currentIndex().row(), TRunListModel::Id), run);
    QVERIFY(!m_history.undoButton()->isEnabled());
    // What the undo's lines carried before is what the run wrote.
    m_history.choose(undo);
    QCOMPARE(m_history.lines(),
             (Rows {{keys[0], "1101", "現金", "1103", "零用金"},
                    {keys[1], "1101", "現金", "1103", "null"}}));
}

void TestHistoryWindow::undoRefusalsAreToldInTheOperatorsLanguage_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("errorBox");
    QTest::addColumn<QStringList>("told");
    // %1 the run, %2 the keys of its lines, %3 the other run, %4 the journal's folder.
    QTest::newRow("a line changed since the run")
        << "line changed" << false
        << QStringList {"處理 %1 無法復原：其 2 筆資料中有 1 筆已非處理後的狀態，未變更任何資料：\n"
                        "鍵值 %2：處理後已由交易 ",
                        "目前為 1101 現金２，處理寫入的是 1101 現金"};
    QTest::newRow("a later run in the way")
        << "later run" << false
        << QStringList {"處理 %1 無法復原：其 2 筆資料中有 2 筆已非處理後的狀態，未變更任何資料：\n"
                        "鍵值 %2：處理後已由交易 ",
                        "目前為 1102 銀行存款，處理寫入的是 1101 現金"};
    QTest::newRow("a run undone already")
        << "undone" << false << QStringList {"處理 %1 已由 %3 復原..!"};
    QTest::newRow("a restored database")
        << "restored" << false
        << QStringList {"處理 %1 變更的資料庫 ",
                        "（已由備份還原或被替換），無法證明任何一筆資料"
                        "屬於該處理，未變更任何資料..!"};
    QTest::newRow("a record that disagrees with its lines")
        << "record" << false
        << QStringList {"處理 %1 的紀錄與其明細檔不符（紀錄為 1 筆，明細檔 %4/runs/%1.jsonl 有 2 "
                        "筆），無法復原，未變更任何資料..!"};
    QTest::newRow("a journal that cannot be written")
        << "journal" << true
        << QStringList {"無法寫入處理紀錄檔 %4/runs/ZZZZZZZZ.jsonl：No space left on device."};
}

// Each way the undo from the window can be refused or fail is told in the operator's language,
// naming the run and its lines, in the window's own box; what the disk refused in the error box,
// as the main window's failures are. The ledger stays as it was, and the list shows the attempt
// wherever the journal could take it.
void TestHistoryWindow::undoRefusalsAreToldInTheOperatorsLanguage()
{
    QFETCH(QString, way);
    QFETCH(bool, errorBox);
    QFETCH(QStringList, told);
    const QString run = recode({"1103", "1101"});
    QVERIFY(!run.isEmpty());
    const QString folder = QFileInfo(m_journal->journalPath()).absolutePath();
    QString other;
    if (way == "line changed") {
        QVERIFY(m_ledger.execute("update ACC_MAST set ACC_NAME = '現金２' where LINE_NO = 2"));
    } else if (way == "later run") {
        other = recode({"1101", "1102"});
        QVERIFY(!other.isEmpty());
    } else if (way == "restored") {
        QVERIFY(m_ledger.backUpAndRestore());
    } else if (way == "record") {
        QFile journal(m_journal->journalPath());
        QVERIFY(journal.open(QIODevice::ReadWrite));
        QByteArray text = journal.readAll();
        const QByteArray counted = "\"count\":2";
        const qsizetype count = text.indexOf(counted);
        QVERIFY(count > 0);
        text.replace(count, counted.size(), "\"count\":1");
        QVERIFY(journal.seek(0) && journal.write(text) == text.size());
    } else if (way == "journal") {
        // A run of the last id but one before it, so that the undo's lines file is known: it
        // finds a full disk.
        QFile journal(m_journal->journalPath());
        QVERIFY(journal.open(QIODevice::Append));
        journal.write("{\"run\":\"ZZZZZZZY\",\"time\":\"2026-12-15T10:39:49.120+08:00\","
                      "\"pairs\":[]}\n"
                      + outcomeLine("ZZZZZZZY", "failed", "x"));
        journal.close();
        QVERIFY(QFile::link("/dev/full", folder + "/runs/ZZZZZZZZ.jsonl"));
    }

    m_history.open();
    // Undone by another program after the window read the list.
    if (way == "undone") {
        const CommandResult undone = runTarnwick({"undo", run});
        QCOMPARE(undone.exitCode, 0);
        other = runOf(undone);
    }
    const Rows before = m_ledger.lines();
    const QString keys = keysOf(*m_journal, run).join(u'|');
    m_history.choose(run);
    m_history.clickUndo();
    QCOMPARE(m_history.boxes().seen().size(), 2);
    QCOMPARE(m_history.boxes().seen()[0].caption, QStringLiteral("確認"));
    const ModalBoxes::Box refusal = m_history.boxes().seen()[1];
    QCOMPARE(refusal.caption,
             errorBox ? qApp->applicationName().left(1).toUpper()
                     + qApp->applicationName().mid(1).toLower()
                      : QStringLiteral("警告"));
    for (const QString &part : std::as_const(told)) {
        const QString expected
            = QString(part).replace("%1", run).replace("%3", other).replace("%4", folder);
        if (!expected.contains("%2")) {
            QVERIFY2(refusal.text.contains(expected), qPrintable(refusal.text));
            continue;
        }
        // Any of the run's lines.
        const QStringList key = keys.split(u'|');
        QVERIFY2(std::any_of(key.cbegin(), key.cend(),
                             [&](const QString &one) {
                                 return refusal.text.contains(QString(expected).replace("%2", one));
                             }),
                 qPrintable(refusal.text));
    }
    QCOMPARE(m_ledger.lines(), before);
    QCOMPARE(m_history.gauge()->value(), 0);
    // Nothing an operator reads there is English but the system's words.
    QVERIFY2(!refusal.text.contains(QRegularExpression("\\b(Run|cannot|undone|journal)\\b")),
             qPrintable(refusal.text));
    if (way != "line changed")
        return;
    // The refused undo is on record, its words on one line, and the run can still be undone.
    const QString outcome = m_history.run(0, TRunListModel::Outcome);
    QVERIFY2(outcome.startsWith(QStringLiteral("復原 %1，失敗：處理 %1 無法復原：其 2 筆資料中有 1 "
                                               "筆已非處理後的狀態，未變更任何資料： 鍵值 ")
                                    .arg(run)),
             qPrintable(outcome));
    QCOMPARE(m_history.run(1, TRunListModel::Outcome), QStringLiteral("已完成"));
    QVERIFY(m_history.undoButton()->isEnabled());
}

void TestHistoryWindow::undoNotConfirmedChangesNothing()
{
    const QString run = recode({"1103", "1101"});
    QVERIFY(!run.isEmpty());
    const Rows before = m_ledger.lines();
    // The whole file is kept and compared byte for byte later: a declined undo must not even leave
    // a record that it was begun.
    const QByteArray journal = m_journal->journal();

    m_history.open();
    // The answer is set before the click, because the box comes up and is answered while the click
    // is still being handled.
    m_history.boxes().answerWith(Qt::Key_Escape);
    m_history.choose(run);
    m_history.clickUndo();
    // The question alone, with no closing box after it.
    QCOMPARE(m_history.boxes().texts(),
             QStringList {QStringLiteral("確定要將 2 筆資料由 1101 改回 1103 嗎？")});
    QCOMPARE(m_ledger.lines(), before);
    QCOMPARE(m_journal->journal(), journal);
    QCOMPARE(m_history.runCount(), 1);
}

void TestHistoryWindow::unknownOutcomeIsSettledFromTheDatabase()
{
    const QString run = recode({"1103", "1101"});
    QVERIFY(!run.isEmpty());
    // As if the program had ended between the commit and the outcome.
    const QByteArray record = m_journal->journal().split('\n').first() + '\n';
    QVERIFY(writeJournal(m_journal->journalPath(), record));

    m_history.open();
    // Asked of the database once the window is up.
    QTRY_COMPARE_WITH_TIMEOUT(m_history.run(0, TRunListModel::Outcome),
                              QStringLiteral("已完成（依資料庫判定）"), DatabaseWaitMs);
    const QList<QByteArray> lines = m_journal->journal().split('\n');
    // Record, added outcome, and the empty part behind the last line break: settling appends one
    // line.
    QCOMPARE(lines.size(), 3);
    const QJsonObject settled = QJsonDocument::fromJson(lines[1]).object();
    QCOMPARE(settled["run"].toString(), run);
    QCOMPARE(settled["outcome"].toString(), QStringLiteral("kept"));
    QVERIFY(settled["settled"].toBool());
    // Once settled as kept, the run can be undone like any other.
    QVERIFY(m_history.undoButton()->isEnabled());
}

void TestHistoryWindow::outcomeNotSettledIsSaid_data()
{
    QTest::addColumn<bool>("driverMissing");
    QTest::addColumn<QString>("missing");
    // The words that say why name the file as it was typed, markup or not: the server's over
    // several lines, the program's own on one.
    QTest::newRow("the database cannot be reached") << false << "/no/such/<b>1101</b>&<i>x</i>.fdb";
    QTest::newRow("the driver library cannot be loaded")
        << true << "/no/such/<b>1101</b>&<i>x</i>.so";
}

void TestHistoryWindow::outcomeNotSettledIsSaid()
{
    QFETCH(bool, driverMissing);
    QFETCH(QString, missing);
    // A run whose commit's answer never came, on a database that cannot be reached now.
    QByteArray record = recordLine("1SD44GSH", {pair("1103", "1101", "現金", 2)});
    record.replace("\"pairs\"",
                   "\"transaction\":1217,\"created\":\"2026-03-02 09:12:44.1830\",\"pairs\"");
    QVERIFY(writeJournal(m_journal->journalPath(), record));
    if (driverMissing) {
        QByteArray drivers = settingsfiles::firebirdDrivers;
        settingsfiles::writeDrivers(m_settings.path(),
                                    drivers.replace("libsqlfb.so", missing.toUtf8()));
    } else {
        const QString elsewhere = m_ledger.database().section(u':', 0, 0) + u':' + missing;
        settingsfiles::writeConnections(
            m_settings.path(), settingsfiles::halvane(elsewhere, "SYSDBA", m_ledger.password()));
    }
    const auto restore = qScopeGuard([this] {
        settingsfiles::writeDrivers(m_settings.path(), settingsfiles::firebirdDrivers);
        settingsfiles::writeConnections(
            m_settings.path(),
            settingsfiles::halvane(m_ledger.database(), "SYSDBA", m_ledger.password()));
    });

    m_history.open();
    TSkinLabel *notice = m_history.noticeLabel();
    QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), DatabaseWaitMs);
    QVERIFY2(notice->text().startsWith("結果不明的處理無法向資料庫確認："),
             qPrintable(notice->text()));
    QVERIFY2(notice->text().contains(missing), qPrintable(notice->text()));
    // As a screen reader reads the bar, which is the text as Qt lays it out.
    QCOMPARE(QAccessible::queryAccessibleInterface(notice)->text(QAccessible::Name),
             notice->text());
    // The tooltip that comes up as the mouse rests on the bar holds the words whole.
    const QPoint onBar = notice->rect().center();
    QHelpEvent rest(QEvent::ToolTip, onBar, notice->mapToGlobal(onBar));
    QApplication::sendEvent(notice, &rest);
    const auto shownTip = [] {
        const QList<QWidget *> windows = QApplication::topLevelWidgets();
        const auto tip = std::find_if(windows.cbegin(), windows.cend(), [](QWidget *window) {
            return window->objectName() == QLatin1String("qtooltip_label") && window->isVisible();
        });
        return tip == windows.cend() ? nullptr : *tip;
    };
    QTRY_VERIFY(shownTip());
    const QString tipShows
        = QAccessible::queryAccessibleInterface(shownTip())->text(QAccessible::Name);
    QVERIFY2(tipShows.contains(missing), qPrintable(tipShows));
    const QString described
        = QAccessible::queryAccessibleInterface(notice)->text(QAccessible::Description);
    QVERIFY2(described.contains(missing), qPrintable(described));
    QCOMPARE(m_history.run(0, TRunListModel::Outcome), QStringLiteral("結果不明"));
    QCOMPARE(m_journal->journal(), record);
}

// Each row is a journal and the outcome texts it must show, newest run first. In the rows with an
// undo, 1SD44RZ0 comes later in the file than 1SD44GSH, so its text stands first in the expected
// list.
void TestHistoryWindow::outcomes_data()
{
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<QStringList>("shown");

    const QList<QJsonObject> pairs {pair("1103", "1101", "現金", 2)};
    const QList<QJsonObject> back {pair("1101", "1103", QString(), 2)};
    QTest::newRow("kept") << recordLine("1SD44GSH", pairs) + outcomeLine("1SD44GSH", "kept")
                          << QStringList {"已完成"};
    // The CR LF inside the database's message must come out as a single space.
    QTest::newRow("failed, with the database's words on one line")
        << recordLine("1SD44GSH", pairs)
            + outcomeLine("1SD44GSH", "failed",
                          "Driver Error: [0x0065]: SQL Error\r\nSQL Server "
                          "Error: violation of PRIMARY or UNIQUE KEY")
        << QStringList {"失敗：Driver Error: [0x0065]: SQL Error SQL Server Error: violation of "
                        "PRIMARY or UNIQUE KEY"};
    QTest::newRow("no outcome") << recordLine("1SD44GSH", pairs) << QStringList {"結果不明"};
    // Unlike the row before, an outcome line exists and says "unknown", so its reason can be shown
    // after the same words.
    QTest::newRow("commit's answer lost")
        << recordLine("1SD44GSH", pairs)
            + outcomeLine("1SD44GSH", "unknown", "Driver Error: [0x0015]: Connection failed")
        << QStringList {"結果不明：Driver Error: [0x0015]: Connection failed"};
    QTest::newRow("settled") << recordLine("1SD44GSH", pairs)
            + outcomeLine("1SD44GSH", "kept", {}, true)
                             << QStringList {"已完成（依資料庫判定）"};
    // The undo's record names the run it undoes, and from that both rows get their text: the undo
    // points to the run, and the run points back to the undo.
    QTest::newRow("undone") << recordLine("1SD44GSH", pairs) + outcomeLine("1SD44GSH", "kept")
            + recordLine("1SD44RZ0", back, "1SD44GSH") + outcomeLine("1SD44RZ0", "kept")
                            << QStringList {"復原 1SD44GSH，已完成", "已由 1SD44RZ0 復原"};
    // The same link with a failed undo: the older run must not be shown as undone.
    QTest::newRow("undo refused") << recordLine("1SD44GSH", pairs) + outcomeLine("1SD44GSH", "kept")
            + recordLine("1SD44RZ0", back, "1SD44GSH")
            + outcomeLine("1SD44RZ0", "failed", "Run 1SD44GSH cannot be undone")
                                  << QStringList {
                                         "復原 1SD44GSH，失敗：Run 1SD44GSH cannot be undone",
                                         "已完成"};
}

void TestHistoryWindow::outcomes()
{
    QFETCH(QByteArray, journal);
    QFETCH(QStringList, shown);
    QVERIFY(writeJournal(m_journal->journalPath(), journal));
    m_history.open();
    QStringList outcomes;
    // Read directly after opening, without waiting, so these texts come from the journal itself.
    for (int row = 0; row < m_history.runCount(); ++row)
        outcomes.append(m_history.run(row, TRunListModel::Outcome));
    QCOMPARE(outcomes, shown);
}

// A run with several pairs shows their number instead of codes and the sum of their lines, 2 + 1 =
// 3. Each pair has a row of its own beneath, already expanded.
void TestHistoryWindow::mappingRunShowsEachPair()
{
    QVERIFY(writeJournal(
        m_journal->journalPath(),
        recordLine("1SD44GSH",
                   {pair("1103", "1101", "現金", 2), pair("1102", "2101", "短期借款", 1)})
            + outcomeLine("1SD44GSH", "kept")));
    m_history.open();
    QCOMPARE(m_history.runCount(), 1);
    QCOMPARE(m_history.run(0, TRunListModel::Codes), QStringLiteral("共 2 組科目"));
    QCOMPARE(m_history.run(0, TRunListModel::Lines), QStringLiteral("3"));
    QCOMPARE(m_history.runList()->model()->rowCount(m_history.runList()->model()->index(0, 0)), 2);
    QVERIFY(m_history.runList()->isExpanded(m_history.runList()->model()->index(0, 0)));
    // The expected values are UTF-8 literals held as plain char pointers, hence the fromUtf8 calls
    // in the loop.
    for (const auto &[row, codes, name, lines] : {std::tuple {0, "1103 → 1101", "現金", "2"},
                                                  std::tuple {1, "1102 → 2101", "短期借款", "1"}}) {
        QCOMPARE(m_history.run(0, TRunListModel::Codes, row), QString::fromUtf8(codes));
        QCOMPARE(m_history.run(0, TRunListModel::Name, row), QString::fromUtf8(name));
        QCOMPARE(m_history.run(0, TRunListModel::Lines, row), QString::fromUtf8(lines));
    }
}

void TestHistoryWindow::bigJournalOpensAtItsNewestRuns()
{
    // Ten thousand small records of runs that changed no line, their ids in order as the program
    // gives them.
    constexpr int runs = 10'000;
    // Writes i in base 32 as six digits behind "1S", five bits at a time from the top: 9999 is 9 *
    // 1024 + 24 * 32 + 15, which gives 1S0009RF. The fixed width and the ascending digits make the
    // ids sort as the numbers do.
    const auto idOf = [](int i) {
        // The journal's digits, which leave out I, L, O and U.
        static constexpr char digits[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
        QString id = QStringLiteral("1S");
        for (int shift = 25; shift >= 0; shift -= 5)
            id += QLatin1Char(digits[(i >> shift) & 31]);
        return id;
    };
    QByteArray journal;
    for (int i = 0; i < runs; ++i)
        journal += recordLine(idOf(i), {pair("1103", "1101", "現金", 0)})
            + outcomeLine(idOf(i), "kept");
    QVERIFY(writeJournal(m_journal->journalPath(), journal));

    m_history.open();
    QCOMPARE(m_history.run(0, TRunListModel::Id), idOf(runs - 1));
    QCOMPARE(m_history.run(1, TRunListModel::Id), idOf(runs - 2));
    QCOMPARE(m_history.linesLabel(),
             QStringLiteral("處理 %1 沒有變更任何資料").arg(idOf(runs - 1)));
    // Only what is shown is read; going to the end of the list reads more.
    const int first = m_history.runCount();
    QVERIFY2(first < runs, qPrintable(QString::number(first)));
    QTest::keyClick(m_history.runList(), Qt::Key_End);
    QTRY_VERIFY_WITH_TIMEOUT(m_history.runCount() > first, DatabaseWaitMs);
    // The first row of the second portion must continue where the first portion ended. Had 100
    // rows been loaded, row 100 would show idOf(9899), with no run repeated or left out.
    QCOMPARE(m_history.run(first, TRunListModel::Id), idOf(runs - 1 - first));
    QVERIFY(m_history.boxes().seen().isEmpty());
}

void TestHistoryWindow::windowListsTheRunsOfTheConnectionsNamed_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("caption");
    // The runs, newest first: g the group run over A and B, b the run on B, a the run on A.
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("B, its run undone")
        << QStringList {"--connection", "B"} << "處理紀錄（連線 B）" << QStringList {"g", "b"};
    QTest::newRow("A, named in other case")
        << QStringList {"--connection=a"} << "處理紀錄（連線 a）" << QStringList {"g", "a"};
    QTest::newRow("A and B") << QStringList {"--connection", "A", "--connection", "B"}
                             << "處理紀錄（連線 A、B）" << QStringList {"g", "b", "a"};
    QTest::newRow("all") << QStringList {} << "處理紀錄" << QStringList {"g", "b", "a"};
}

void TestHistoryWindow::windowListsTheRunsOfTheConnectionsNamed()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, caption);
    QFETCH(QStringList, shown);
    useTwoConnections();
    QMap<QString, QString> runs;
    runs["a"] = recode({"1103", "1101", "--connection", "A"});
    runs["b"] = recode({"1103", "1101", "--connection", "B"});
    runs["g"] = recode({"1102", "2101", "--connection", "A", "--connection", "B"});
    for (const QString &run : std::as_const(runs))
        QVERIFY(!run.isEmpty());
    // The runs of one database left with no outcome: the window settles those it shows.
    QVERIFY(writeJournal(m_journal->journalPath(),
                         withoutOutcomes(m_journal->journal(), {runs["a"], runs["b"]})));
    const Rows recoded = LedgerFixture::linesWith(
        {{"1", {"1", "1101", "現金", "10.00", "4142"}},
         {"2", {"2", "1101", "現金", "20.50", "80FF"}},
         {"4", {"4", "2101", "短期借款", "40.00", LedgerFixture::Null}}});
    QCOMPARE(m_ledger.lines(), recoded);
    QCOMPARE(m_other.lines(), recoded);

    const std::optional<QStringList> connections
        = TCommandLine::opensHistoryWindow(QStringList {"history", "--window"} + arguments);
    QVERIFY(connections);
    m_history.open(*connections);
    QCOMPARE(m_history.caption(), caption);
    QStringList settled;
    for (const QString &one : std::as_const(shown)) {
        if (one != "g")
            settled.append(runs[one]);
    }
    for (const QString &run : std::as_const(settled))
        QTRY_COMPARE_WITH_TIMEOUT(m_history.run(m_history.rowOf(run), TRunListModel::Outcome),
                                  QStringLiteral("已完成（依資料庫判定）"), DatabaseWaitMs);
    QStringList listed;
    for (int row = 0; row < m_history.runCount(); ++row)
        listed.append(runs.key(m_history.run(row, TRunListModel::Id)));
    QCOMPARE(listed, shown);
    // The group is one run, its databases beneath it, each as its connection names it.
    const int group = m_history.rowOf(runs["g"]);
    QCOMPARE(m_history.run(group, TRunListModel::Database), QStringLiteral("共 2 個資料庫"));
    QCOMPARE(m_history.run(group, TRunListModel::Database, 0),
             QStringLiteral("A：") + m_ledger.database());
    QCOMPARE(m_history.run(group, TRunListModel::Database, 1),
             QStringLiteral("B：") + m_other.database());
    // The window settles a page at once: what it shows is settled, and nothing else is.
    settled.sort();
    QCOMPARE(settledIn(m_journal->journal()), settled);
    QVERIFY(m_history.boxes().seen().isEmpty());
    if (shown != QStringList {"g", "b"})
        return;

    // Undone from the window as any run: B's lines go back, A's stay.
    m_history.choose(runs["b"]);
    m_history.clickUndo();
    QCOMPARE(m_history.boxes().texts(),
             (QStringList {QStringLiteral("確定要將 2 筆資料由 1101 改回 1103 嗎？"), UndoDone}));
    QCOMPARE(
        m_other.lines(),
        LedgerFixture::linesWith({{"4", {"4", "2101", "短期借款", "40.00", LedgerFixture::Null}}}));
    QCOMPARE(m_ledger.lines(), recoded);
    QCOMPARE(m_history.runCount(), 3);
    const QString undo = m_history.run(0, TRunListModel::Id);
    QCOMPARE(m_history.run(0, TRunListModel::Outcome),
             QStringLiteral("復原 %1，已完成").arg(runs["b"]));
    QCOMPARE(m_history.run(m_history.rowOf(runs["b"]), TRunListModel::Outcome),
             QStringLiteral("已由 %1 復原（依資料庫判定）").arg(undo));
    QCOMPARE(m_history.rowOf(runs["a"]), -1);
}

void TestHistoryWindow::historyWindowIsOpenedByTheProgram_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The command line's refusal, with status 2; empty when the window opens.
    QTest::addColumn<QString>("refused");
    // Of the runs a on A and b on B, those the window settles once it is up.
    QTest::addColumn<QStringList>("settled");
    QTest::newRow("more than the window takes")
        << QStringList {"--window", "--limit", "1"}
        << "history --window takes nothing but --connection" << QStringList {};
    QTest::newRow("a connection without its name")
        << QStringList {"--window", "--connection"} << "--connection needs a value"
        << QStringList {};
    QTest::newRow("all runs") << QStringList {"--window"} << QString() << QStringList {"a", "b"};
    QTest::newRow("the runs of B")
        << QStringList {"--window", "--connection", "B"} << QString() << QStringList {"b"};
}

void TestHistoryWindow::historyWindowIsOpenedByTheProgram()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, refused);
    QFETCH(QStringList, settled);
    arguments.prepend("history");
    QCOMPARE(TCommandLine::takes(arguments), arguments[1] != "--window");
    if (!refused.isEmpty()) {
        const CommandResult result = runTarnwick(arguments);
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.startsWith("tarnwick: " + refused + "\nusage: tarnwick "),
                 qPrintable(result.err));
        QVERIFY(result.err.contains("tarnwick history --window [--connection C]...\n"));
        QCOMPARE(result.out, QString());
        return;
    }

    // The window settles, once it is up, what the journal cannot tell: a run left without its
    // outcome gets one while the program runs on.
    useTwoConnections();
    QMap<QString, QString> runs;
    runs["a"] = recode({"1103", "1101", "--connection", "A"});
    runs["b"] = recode({"1103", "1101", "--connection", "B"});
    QVERIFY(writeJournal(m_journal->journalPath(),
                         withoutOutcomes(m_journal->journal(), runs.values())));
    QStringList expected;
    for (const QString &one : std::as_const(settled))
        expected.append(runs[one]);
    expected.sort();
    QProcess program;
    program.start(programPath(), arguments);
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(settledIn(m_journal->journal()) == expected
                                 || program.state() != QProcess::Running,
                             DatabaseWaitMs);
    QCOMPARE(program.state(), QProcess::Running);
    QVERIFY(program.readAllStandardOutput().isEmpty());
    program.kill();
    QVERIFY(program.waitForFinished());
    QCOMPARE(settledIn(m_journal->journal()), expected);
}

void TestHistoryWindow::connectionsTheFileDoesNotHoldAreRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("fileThere");
    // The box's caption, and its text; %1 the connections file.
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("told");
    const QString unknown = QStringLiteral("連線設定檔 %1 中沒有連線 %2，其中的連線為：A、B..!");
    QTest::newRow("one unknown") << QStringList {"--connection", "Nowhere"} << true << "警告"
                                 << unknown.arg("%1", "Nowhere");
    QTest::newRow("one of several")
        << QStringList {"--connection", "B", "--connection=Nowhere", "--connection", "Else"} << true
        << "警告" << unknown.arg("%1", "Nowhere");
    // The connections file's own failure, in the error box as the database's failures are.
    QTest::newRow("no connections file") << QStringList {"--connection", "B"} << false << QString()
                                         << "Driver/Connection Registry File '%1' not found.";
}

void TestHistoryWindow::connectionsTheFileDoesNotHoldAreRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, fileThere);
    QFETCH(QString, caption);
    QFETCH(QString, told);
    useTwoConnections();
    const QString run = recode({"1103", "1101", "--connection", "B"});
    QVERIFY(!run.isEmpty());
    const QByteArray journal = withoutOutcomes(m_journal->journal(), {run});
    QVERIFY(writeJournal(m_journal->journalPath(), journal));
    const QString file = m_settings.filePath("connections.ini");
    if (!fileThere)
        QVERIFY(QFile::remove(file));

    // As the program's main block opens the window, for the arguments it was given.
    const std::optional<QStringList> connections
        = TCommandLine::opensHistoryWindow(QStringList {"history", "--window"} + arguments);
    QVERIFY(connections);
    ModalBoxes boxes;
    // Should the window never refuse, the loop is ended with a status no window gives.
    QTimer noRefusal;
    noRefusal.setSingleShot(true);
    connect(&noRefusal, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    noRefusal.start(DatabaseWaitMs);
    auto *application = static_cast<TApplication *>(qApp);
    QCOMPARE(application->runMainWindow(FormHistory, *connections), 1);
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].caption, caption.isNull() ? application->title() : caption);
    QCOMPARE(boxes.seen()[0].text, told.arg(file));
    // Nothing was asked of the database.
    QCOMPARE(m_journal->journal(), journal);
}

TARNWICK_TEST_MAIN_WITH(TApplication, TestHistoryWindow)

#include "tst_historywindow.moc"
