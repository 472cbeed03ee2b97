// The operator's whole job, end to end: typing codes, leaving fields, pressing the buttons of
// the real window, with the boxes closed as they come up, against a real Firebird database.
#include "FirebirdTestDatabase.h"
#include "ModalBoxes.h"
#include "OperatorWindow.h"
#include "TestMain.h"
#include "app/FrmTarnwick.h"
#include "app/TarnwickApplication.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Compared whole against the recorded box texts, so a change of one character in the window's
// wording fails the tests. The two missing-code texts differ by field, which tells the tests which
// lookup refused.
const QString OldCodeMissing = QStringLiteral("原科目代號不存在目前資料中..!");
const QString NewCodeMissing = QStringLiteral("替代科目代號不存在於目前資料中..!");
const QString NewCodeBlank = QStringLiteral("新代號不可為空白..!");
const QString Done = QStringLiteral("處理完成..!");

// ACC_KIND has no unique key, so a code can be listed twice. LINE_NO gives the ledger a fixed
// order to compare by.
const QString Schema = QStringLiteral(
    "create table ACC_KIND (ACC_NO varchar(20) not null, ACC_NAME varchar(60));"
    "create table ACC_MAST (LINE_NO integer not null primary key, ACC_NO varchar(20),"
    "                       ACC_NAME varchar(60));");

// 1131 is listed twice to try a code with two names. 9999 carries a null name, O'Neil a quote that
// would break SQL built by joining text, and " 2101" a leading space that trimming would lose.
const QList<QStringList> Kinds {
    {"1101", "現金"},       {"1102", "銀行存款"}, {"1103", "零用金"},   {"1131", "存貨"},
    {"1131", "存貨－商品"}, {"9999", QString()},  {"O'Neil", "歐尼爾"}, {" 2101", "短期借款"},
};

const QList<QStringList> Lines {
    {"1", "1103", "零用金"}, {"2", "1103", "零用金"}, {"3", "1102", "銀行存款"},
    {"4", "", "空白代號"},   {"5", "O'Neil", "舊名"}, {"6", "1101", "現金"},
};

using Rows = QList<QStringList>;

} // namespace

// Qt Test calls init() before and cleanup() after each test function, and again for each row of a
// _data function. So each case starts with fresh rows and a newly opened window, and a test may
// change either freely. Tests that need another database close the window, rewrite the settings
// and open it again.
class TestRecoding : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void lookupShowsTheNameOfAFoundCode_data();
    void lookupShowsTheNameOfAFoundCode();
    void lookupOfAnEmptyFieldDoesNothing();
    void unlistedCodeIsWarnedClearedAndRefocused_data();
    void unlistedCodeIsWarnedClearedAndRefocused();
    void leavingAgainReplacesATypedName();
    void refusedCodeDropsTheLeaveClick();
    void refusedNewCodeDropsTheConfirmClick();
    void destroyingTheWindowLooksNothingUp();

    void runRecodesTheOldCodesRows();
    void runWritesWhatTheNameFieldHolds_data();
    void runWritesWhatTheNameFieldHolds();
    void runRefusesABlankNewCode_data();
    void runRefusesABlankNewCode();
    void runRefusesFullWidthSpacesAsUnlisted();
    void runKeepsALeadingSpaceOfTheNewCode();
    void runWithAnEmptyOldCodeChangesEmptyCodedRows();
    void runWithEqualCodesRenamesOnly();
    void runMakesOnePassPerFoundRow();
    void secondRunChangesNothing();
    void failedRunShowsTheNoticeThenTheErrorAndChangesNothing();
    void unreachableDatabaseIsReportedAndTriedAgain();
    void databaseThatLogsEveryTransactionIsServed();

private:
    // Rewrites the connection settings in the test's own folder. Callers do this while the window
    // is closed, so that the next open() meets the new settings.
    void useDatabase(const QString &database)
    {
        settingsfiles::writeConnections(m_settings.path(),
                                        settingsfiles::halvane(database, "SYSDBA", ""));
    }
    // Reads the table through the test database object, not through the window, so a result
    // doesn't rest on what the window shows.
    Rows ledger()
    {
        return m_database.query("select LINE_NO, ACC_NO, ACC_NAME from ACC_MAST"
                                " order by LINE_NO");
    }
    static Rows ledgerWith(const QMap<QString, QStringList> &changedLines);

    QTemporaryDir m_settings;
    // Members are destroyed in reverse order: the window's driver goes first, then the database,
    // then the settings folder.
    FirebirdTestDatabase m_database;
    OperatorWindow m_operator;
};

// Creates the tables once for the whole run; init() only replaces their rows. The folder is set
// here, before the first window is opened.
void TestRecoding::initTestCase()
{
    QVERIFY(m_settings.isValid());
    QVERIFY(m_database.create(Schema));
    settingsfiles::useFolder(m_settings.path());
}

void TestRecoding::init()
{
    // Puts the settings back after a test that pointed them at a database of its own.
    useDatabase(m_database.path());
    QVERIFY(m_database.execute("delete from ACC_KIND"));
    QVERIFY(m_database.execute("delete from ACC_MAST"));
    for (const QStringList &kind : Kinds)
        QVERIFY(m_database.execute("insert into ACC_KIND values (?, ?)", kind));
    for (const QStringList &line : Lines)
        QVERIFY(m_database.execute("insert into ACC_MAST values (?, ?, ?)", line));
    // Opened last, when settings and rows are both in place.
    m_operator.open();
}

// Also runs after a failed check and after tests that closed the window themselves, so close() has
// to bear a second call.
void TestRecoding::cleanup()
{
    m_operator.close();
}

// Builds the expected ledger from Lines, swapping in a whole row where the map has its line number
// as text. With the key "3" and the row {"3", " 2101", "短期借款"}, the third row is replaced and the
// other five stay. A key that matches no line is ignored.
Rows TestRecoding::ledgerWith(const QMap<QString, QStringList> &changedLines)
{
    Rows rows;
    for (const QStringList &line : Lines)
        rows << changedLines.value(line.first(), line);
    return rows;
}

void TestRecoding::lookupShowsTheNameOfAFoundCode_data()
{
    QTest::addColumn<QString>("codeField");
    QTest::addColumn<QString>("nameField");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("old code") << "bsSkinEdit1"
                              << "bsSkinEdit3"
                              << "1103"
                              << "零用金";
    QTest::newRow("new code") << "bsSkinEdit2"
                              << "bsSkinEdit4"
                              << "1101"
                              << "現金";
    // The first of the two 1131 rows gives the name, not 存貨－商品.
    QTest::newRow("code listed twice") << "bsSkinEdit1"
                                       << "bsSkinEdit3"
                                       << "1131"
                                       << "存貨";
    QTest::newRow("null name reads empty") << "bsSkinEdit2"
                                           << "bsSkinEdit4"
                                           << "9999"
                                           << "";
    QTest::newRow("apostrophe") << "bsSkinEdit1"
                                << "bsSkinEdit3"
                                << "O'Neil"
                                << "歐尼爾";
    QTest::newRow("leading space") << "bsSkinEdit2"
                                   << "bsSkinEdit4"
                                   << " 2101"
                                   << "短期借款";
}

void TestRecoding::lookupShowsTheNameOfAFoundCode()
{
    QFETCH(QString, codeField);
    QFETCH(QString, nameField);
    QFETCH(QString, code);
    QFETCH(QString, name);
    const QByteArray field = codeField.toLatin1();
    // Without a text to replace, the null-name case could not tell a field that was written empty
    // from one that was never written.
    m_operator.edit(nameField.toLatin1())->setText(QStringLiteral("before"));
    m_operator.enter(field, code);
    m_operator.tabFrom(field);

    QVERIFY(m_operator.boxes().seen().isEmpty());
    QCOMPARE(m_operator.edit(nameField.toLatin1())->text(), name);
    QCOMPARE(m_operator.edit(field)->text(), code);
}

// An empty code is neither refused nor looked up: no box comes, the name stays, and the focus
// moves on to the next field.
void TestRecoding::lookupOfAnEmptyFieldDoesNothing()
{
    m_operator.edit("bsSkinEdit3")->setText(QStringLiteral("kept"));
    m_operator.tabFrom("bsSkinEdit1");
    QVERIFY(m_operator.boxes().seen().isEmpty());
    QCOMPARE(m_operator.edit("bsSkinEdit3")->text(), QStringLiteral("kept"));
    QCOMPARE(QApplication::focusWidget(), m_operator.edit("bsSkinEdit2"));
}

void TestRecoding::unlistedCodeIsWarnedClearedAndRefocused_data()
{
    QTest::addColumn<QString>("codeField");
    QTest::addColumn<QString>("nameField");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("warning");
    QTest::newRow("old code") << "bsSkinEdit1"
                              << "bsSkinEdit3"
                              << "8888" << OldCodeMissing;
    QTest::newRow("new code") << "bsSkinEdit2"
                              << "bsSkinEdit4"
                              << "8888" << NewCodeMissing;
    // Only a truly empty field is passed over. Three spaces are looked up as a code and refused.
    QTest::newRow("spaces only") << "bsSkinEdit1"
                                 << "bsSkinEdit3"
                                 << "   " << OldCodeMissing;
    // The list has O'Neil, so a comparison that ignored case would find this code.
    QTest::newRow("differs only in case") << "bsSkinEdit2"
                                          << "bsSkinEdit4"
                                          << "o'neil" << NewCodeMissing;
    // Spliced into the statement, this text would make the condition true for all rows and find a
    // name. As a bound value it's one unlisted code.
    QTest::newRow("SQL text") << "bsSkinEdit1"
                              << "bsSkinEdit3"
                              << "1101' or '1'='1" << OldCodeMissing;
}

void TestRecoding::unlistedCodeIsWarnedClearedAndRefocused()
{
    QFETCH(QString, codeField);
    QFETCH(QString, nameField);
    QFETCH(QString, code);
    QFETCH(QString, warning);
    const QByteArray field = codeField.toLatin1();
    // Shows that a refused code also clears the name left from an earlier one.
    m_operator.edit(nameField.toLatin1())->setText(QStringLiteral("stale"));
    m_operator.enter(field, code);
    m_operator.tabFrom(field);

    QCOMPARE(m_operator.boxes().texts(), QStringList {warning});
    QCOMPARE(m_operator.boxes().seen().first().caption, QStringLiteral("Warning"));
    QVERIFY(m_operator.edit(field)->text().isEmpty());
    QVERIFY(m_operator.edit(nameField.toLatin1())->text().isEmpty());
    // Polled, because the focus may come back only once pending events have been handled.
    QTRY_COMPARE(QApplication::focusWidget(), m_operator.edit(field));
}

// The code is 1102 both times, so the lookup has to run on each leaving, not just when the code
// has changed. Text typed into the name field lasts only until then.
void TestRecoding::leavingAgainReplacesATypedName()
{
    m_operator.enter("bsSkinEdit1", "1102");
    m_operator.tabFrom("bsSkinEdit1");
    m_operator.enter("bsSkinEdit3", "typed over");
    m_operator.enter("bsSkinEdit1", "1102");
    m_operator.tabFrom("bsSkinEdit1");
    QCOMPARE(m_operator.edit("bsSkinEdit3")->text(), QStringLiteral("銀行存款"));
}

// Pressing the button takes the focus from the code field, which starts the lookup. When that
// refuses the code, the press is dropped and the window stays open.
void TestRecoding::refusedCodeDropsTheLeaveClick()
{
    m_operator.enter("bsSkinEdit1", "8888");
    m_operator.click("bsSkinButton2");
    QCOMPARE(m_operator.boxes().texts(), QStringList {OldCodeMissing});
    QVERIFY(m_operator.window()->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), m_operator.edit("bsSkinEdit1"));

    // The field is empty now, so its lookup lets the click through.
    m_operator.click("bsSkinButton2");
    QVERIFY(!m_operator.window()->isVisible());
    // The list still holds just the first warning, so the second click brought up no box.
    QCOMPARE(m_operator.boxes().texts(), QStringList {OldCodeMissing});
}

// The new code is refused on leaving its field, before the run begins. That's why there is no
// closing notice here, unlike in runRefusesABlankNewCode(), where the run itself refuses.
void TestRecoding::refusedNewCodeDropsTheConfirmClick()
{
    m_operator.enter("bsSkinEdit1", "1103");
    m_operator.enter("bsSkinEdit2", "8888");
    m_operator.click("bsSkinButton1");
    QCOMPARE(m_operator.boxes().texts(), QStringList {NewCodeMissing});
    // A newly opened window shows 50, so this value means that no run has touched the gauge.
    QCOMPARE(m_operator.gauge()->value(), 50);
    QCOMPARE(ledger(), Lines);
}

void TestRecoding::destroyingTheWindowLooksNothingUp()
{
    // Outlives the window, to see any box its destruction would bring up.
    ModalBoxes boxes;
    // 8888 is unlisted, so a lookup set off by the field losing focus during destruction would
    // show a warning.
    m_operator.enter("bsSkinEdit1", "8888");
    m_operator.close();
    // Gives events queued by the closing time to run before the boxes are counted.
    QTest::qWait(20);
    QVERIFY(boxes.seen().isEmpty());
}

void TestRecoding::runRecodesTheOldCodesRows()
{
    m_operator.enter("bsSkinEdit1", "1103");
    m_operator.enter("bsSkinEdit2", "1101");
    m_operator.click("bsSkinButton1");

    QCOMPARE(m_operator.boxes().texts(), QStringList {Done});
    QCOMPARE(m_operator.boxes().seen().first().caption, QStringLiteral("Information"));
    QCOMPARE(ledger(), ledgerWith({{"1", {"1", "1101", "現金"}}, {"2", {"2", "1101", "現金"}}}));
    // The gauge doesn't count ledger rows: two were changed, yet its maximum is 1, as 1101 is
    // listed once in ACC_KIND.
    QCOMPARE(m_operator.gauge()->maximum(), 1);
    QCOMPARE(m_operator.gauge()->value(), 1);
    QCOMPARE(m_operator.edit("bsSkinEdit1")->text(), QStringLiteral("1103"));
    QCOMPARE(m_operator.edit("bsSkinEdit2")->text(), QStringLiteral("1101"));
}

void TestRecoding::runWritesWhatTheNameFieldHolds_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("edited") << "現金－總公司";
    QTest::newRow("emptied, written as empty text") << "";
    QTest::newRow("apostrophe") << "Petty cash 'A'";
}

// The run writes the text in the name field, not the listed name. The name has to be entered after
// the new code, because leaving the code field puts the listed name back.
void TestRecoding::runWritesWhatTheNameFieldHolds()
{
    QFETCH(QString, name);
    m_operator.enter("bsSkinEdit1", "1103");
    m_operator.enter("bsSkinEdit2", "1101");
    m_operator.enter("bsSkinEdit4", name);
    m_operator.click("bsSkinButton1");

    QCOMPARE(m_operator.boxes().texts(), QStringList {Done});
    QCOMPARE(ledger(), ledgerWith({{"1", {"1", "1101", name}}, {"2", {"2", "1101", name}}}));
    // Empty text, not null.
    QCOMPARE(m_database.query("select count(*) from ACC_MAST where ACC_NAME is null"),
             (Rows {{"0"}}));
}

void TestRecoding::runRefusesABlankNewCode_data()
{
    QTest::addColumn<QString>("newCode");
    QTest::newRow("empty") << "";
    QTest::newRow("spaces") << "   ";
    QTest::newRow("tab and spaces") << " \t ";
}

void TestRecoding::runRefusesABlankNewCode()
{
    QFETCH(QString, newCode);
    m_operator.enter("bsSkinEdit1", "1103");
    // Set directly, without giving the field the focus. Had the operator left it, the spaces would
    // have been refused as an unlisted code and cleared before the run could see them.
    m_operator.edit("bsSkinEdit2")->setText(newCode);
    // Moves the focus out of the old code's field, so that its lookup is over before the boxes are
    // cleared and the button is pressed.
    QTest::mouseClick(m_operator.edit("bsSkinEdit4"), Qt::LeftButton);
    m_operator.boxes().clear();
    m_operator.click("bsSkinButton1");

    // The closing notice follows the warning even though nothing was recoded; the gauge at 50 and
    // the unchanged ledger show that no pass was made.
    QCOMPARE(m_operator.boxes().texts(), (QStringList {NewCodeBlank, Done}));
    QCOMPARE(m_operator.boxes().seen().first().caption, QStringLiteral("Warning"));
    // A blank code is left as typed, while an unlisted one is cleared.
    QCOMPARE(m_operator.edit("bsSkinEdit2")->text(), newCode);
    QCOMPARE(m_operator.gauge()->value(), 50);
    QCOMPARE(ledger(), Lines);
}

// The blank check of the run doesn't count full-width spaces as blank, so they go on to the
// lookup, which finds no such code.
void TestRecoding::runRefusesFullWidthSpacesAsUnlisted()
{
    m_operator.enter("bsSkinEdit1", "1103");
    // Put in without leaving the field by the keyboard, so only the run looks it up.
    m_operator.edit("bsSkinEdit2")->setText(QStringLiteral("　　"));
    m_operator.edit("bsSkinEdit4")->setText(QStringLiteral("kept"));
    QTest::mouseClick(m_operator.edit("bsSkinEdit4"), Qt::LeftButton);
    m_operator.boxes().clear();
    m_operator.click("bsSkinButton1");

    QCOMPARE(m_operator.boxes().texts(), (QStringList {NewCodeMissing, Done}));
    QVERIFY(m_operator.edit("bsSkinEdit2")->text().isEmpty());
    // The run's own lookup clears just the code. The lookup on leaving a field clears the name as
    // well.
    QCOMPARE(m_operator.edit("bsSkinEdit4")->text(), QStringLiteral("kept"));
    // The focus goes to the old code's field here, not back to the refused one.
    QTRY_COMPARE(QApplication::focusWidget(), m_operator.edit("bsSkinEdit1"));
    QCOMPARE(ledger(), Lines);
}

// Only " 2101" is listed, so a code trimmed to "2101" would be refused as missing. The space has
// to survive both the lookup and the write.
void TestRecoding::runKeepsALeadingSpaceOfTheNewCode()
{
    m_operator.enter("bsSkinEdit1", "1102");
    m_operator.enter("bsSkinEdit2", " 2101");
    m_operator.click("bsSkinButton1");
    QCOMPARE(m_operator.boxes().texts(), QStringList {Done});
    QCOMPARE(ledger(), ledgerWith({{"3", {"3", " 2101", "短期借款"}}}));
}

void TestRecoding::runWithAnEmptyOldCodeChangesEmptyCodedRows()
{
    m_operator.enter("bsSkinEdit2", "1102");
    m_operator.click("bsSkinButton1");
    QCOMPARE(m_operator.boxes().texts(), QStringList {Done});
    QCOMPARE(ledger(), ledgerWith({{"4", {"4", "1102", "銀行存款"}}}));
}

void TestRecoding::runWithEqualCodesRenamesOnly()
{
    m_operator.enter("bsSkinEdit1", "O'Neil");
    m_operator.enter("bsSkinEdit2", "O'Neil");
    m_operator.click("bsSkinButton1");
    QCOMPARE(m_operator.boxes().texts(), QStringList {Done});
    QCOMPARE(ledger(), ledgerWith({{"5", {"5", "O'Neil", "歐尼爾"}}}));
}

// The passes follow the rows found for the new code: 1131 is listed twice, so the gauge ends at 2
// of 2. The first pass leaves no line under 1103, so the second finds nothing to change, and both
// lines get the first listed name.
void TestRecoding::runMakesOnePassPerFoundRow()
{
    m_operator.enter("bsSkinEdit1", "1103");
    m_operator.enter("bsSkinEdit2", "1131");
    m_operator.click("bsSkinButton1");
    QCOMPARE(m_operator.boxes().texts(), QStringList {Done});
    QCOMPARE(m_operator.gauge()->maximum(), 2);
    QCOMPARE(m_operator.gauge()->value(), 2);
    QCOMPARE(ledger(), ledgerWith({{"1", {"1", "1131", "存貨"}}, {"2", {"2", "1131", "存貨"}}}));
}

void TestRecoding::secondRunChangesNothing()
{
    m_operator.enter("bsSkinEdit1", "1103");
    m_operator.enter("bsSkinEdit2", "1101");
    m_operator.click("bsSkinButton1");
    const Rows afterFirst = ledger();
    // Set back so that the 1 checked below can come only from the second run. Recoding leaves
    // ACC_KIND alone, so 1103 is still listed and passes its lookup again.
    m_operator.gauge()->setValue(0);
    m_operator.click("bsSkinButton1");
    QCOMPARE(m_operator.boxes().texts(), (QStringList {Done, Done}));
    QCOMPARE(ledger(), afterFirst);
    QCOMPARE(m_operator.gauge()->value(), 1);
}

void TestRecoding::failedRunShowsTheNoticeThenTheErrorAndChangesNothing()
{
    // The ledger may carry each code once: moving 1103 onto 1101 breaks that at the code
    // statement, after the name statement has already run.
    m_operator.close();
    FirebirdTestDatabase strict;
    QVERIFY(strict.create(
        "create table ACC_KIND (ACC_NO varchar(20) not null, ACC_NAME varchar(60));"
        "create table ACC_MAST (ACC_NO varchar(20) not null unique, ACC_NAME varchar(60));"
        "insert into ACC_KIND values ('1101', '現金');"
        "insert into ACC_KIND values ('1103', '零用金');"
        "insert into ACC_MAST values ('1101', '現金');"
        "insert into ACC_MAST values ('1103', '零用金');"));
    // Written between close() and open(), so the new window works on the strict database.
    useDatabase(strict.path());
    m_operator.open();

    m_operator.enter("bsSkinEdit1", "1103");
    m_operator.enter("bsSkinEdit2", "1101");
    m_operator.click("bsSkinButton1");

    QCOMPARE(m_operator.boxes().seen().size(), 2);
    // The closing notice comes up before the error, so it doesn't tell whether the run's changes
    // were kept.
    QCOMPARE(m_operator.boxes().seen().at(0).text, Done);
    const ModalBoxes::Box error = m_operator.boxes().seen().at(1);
    QCOMPARE(error.caption, QStringLiteral("Tst_recoding"));
    // Only the start is compared, as the server's message goes on with details of its own.
    QVERIFY2(error.text.startsWith("Driver Error: [0x0065]: SQL Error\r\nSQL Server Error: "
                                   "violation of PRIMARY or UNIQUE KEY constraint"),
             qPrintable(error.text));
    QCOMPARE(m_operator.gauge()->value(), 1);
    // The name statement had already given the 1103 row the name 現金. Finding 零用金 there again shows
    // that both statements were undone together.
    QCOMPARE(strict.query("select ACC_NO, ACC_NAME from ACC_MAST order by ACC_NO"),
             (Rows {{"1101", "現金"}, {"1103", "零用金"}}));

    // The window goes on: the button can be pressed again.
    m_operator.boxes().clear();
    m_operator.click("bsSkinButton1");
    // The data is unchanged, so the same run fails in the same way, with the notice and the error
    // once more.
    QCOMPARE(m_operator.boxes().seen().size(), 2);
}

void TestRecoding::unreachableDatabaseIsReportedAndTriedAgain()
{
    m_operator.close();
    QTemporaryDir later;
    // Only the path is made up here. No file exists there until the copy further down.
    const QString missing = later.filePath("later.fdb");
    useDatabase(missing);
    m_operator.open();

    m_operator.enter("bsSkinEdit1", "1103");
    m_operator.edit("bsSkinEdit3")->setText(QStringLiteral("unchanged"));
    m_operator.tabFrom("bsSkinEdit1");
    QCOMPARE(m_operator.boxes().seen().size(), 1);
    QVERIFY2(m_operator.boxes().seen().first().text.startsWith(
                 "Driver Error: [0x0015]: Connection failed\r\nSQL Server Error: "),
             qPrintable(m_operator.boxes().seen().first().text));
    // A failed connection is not taken for an unlisted code: the code stays, and so does the name.
    QCOMPARE(m_operator.edit("bsSkinEdit1")->text(), QStringLiteral("1103"));
    QCOMPARE(m_operator.edit("bsSkinEdit3")->text(), QStringLiteral("unchanged"));

    // Once the database is there, the next lookup connects.
    QVERIFY(QFile::copy(m_database.path(), missing));
    m_operator.enter("bsSkinEdit1", "1103");
    m_operator.tabFrom("bsSkinEdit1");
    // Still the one box from the failed attempt, so this lookup raised nothing.
    QCOMPARE(m_operator.boxes().seen().size(), 1);
    QCOMPARE(m_operator.edit("bsSkinEdit3")->text(), QStringLiteral("零用金"));
}

// Some sites log every transaction from a trigger on transaction start, which a read-only
// transaction cannot run: the window looks codes up and re-codes there all the same.
void TestRecoding::databaseThatLogsEveryTransactionIsServed()
{
    m_operator.close();
    FirebirdTestDatabase logging;
    // Starts from the common tables and adds the trigger last, after the rows it needs.
    QVERIFY(logging.create(Schema
                           + "insert into ACC_KIND values ('1101', '現金');"
                             "insert into ACC_KIND values ('1103', '零用金');"
                             "insert into ACC_MAST values (1, '1103', '零用金');"
                           + FirebirdTestDatabase::LogEveryTransaction));
    useDatabase(logging.path());
    m_operator.open();

    m_operator.enter("bsSkinEdit1", "1103");
    m_operator.tabFrom("bsSkinEdit1");
    QCOMPARE(m_operator.edit("bsSkinEdit3")->text(), QStringLiteral("零用金"));
    m_operator.enter("bsSkinEdit2", "1101");
    m_operator.tabFrom("bsSkinEdit2");
    QCOMPARE(m_operator.edit("bsSkinEdit4")->text(), QStringLiteral("現金"));
    m_operator.click("bsSkinButton1");
    QCOMPARE(m_operator.boxes().texts(), QStringList {Done});
    QCOMPARE(logging.query("select LINE_NO, ACC_NO, ACC_NAME from ACC_MAST"),
             (Rows {{"1", "1101", "現金"}}));
    // Closed here while the local database still exists; cleanup() runs only after it has been
    // destroyed.
    m_operator.close();
}

TARNWICK_TEST_MAIN_WITH(TApplication, TestRecoding)

#include "tst_recoding.moc"
