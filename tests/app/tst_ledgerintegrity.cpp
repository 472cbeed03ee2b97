// The ledger at the edges, through the real window against real Firebird databases: rows wider
// than the result set's first block, every commit setting the connections file can carry, and a
// commit the database refuses. A run is kept whole or not at all, and between two actions the
// program holds nothing open on the database that holds back its clean-up.
#include "FirebirdTestDatabase.h"
#include "ModalBoxes.h"
#include "OperatorWindow.h"
#include "TestMain.h"
#include "app/TarnwickApplication.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Done = QStringLiteral("處理完成..!");

using Rows = QList<QStringList>;

// A name of 100 Chinese characters: 300 bytes of UTF-8.
const QString WideName = QString(QStringLiteral("長")).repeated(100);

const QString Schema = QStringLiteral(
    "create table ACC_KIND (ACC_NO varchar(20) not null, ACC_NAME varchar(200));"
    "create table ACC_MAST (LINE_NO integer not null primary key, ACC_NO varchar(20) not null,"
    "                       ACC_NAME varchar(200));"
    // Code 9999 may stand on one line only.
    "create unique index ACC_MAST_ONCE on ACC_MAST computed by"
    "    (case when ACC_NO = '9999' then ACC_NO end);"
    // A year-end close refuses every commit that changed the ledger while REFUSALS has a row.
    "create table REFUSALS (REASON varchar(60));"
    "create exception LEDGER_CLOSED 'The ledger is closed for the year-end';"
    "set term ^;"
    "create trigger ACC_MAST_TOUCHED for ACC_MAST after update as"
    " begin rdb$set_context('USER_TRANSACTION', 'LEDGER', '1'); end^"
    "create trigger REFUSE_CLOSED_LEDGER on transaction commit as"
    " begin"
    "   if (rdb$get_context('USER_TRANSACTION', 'LEDGER') = '1'"
    "       and exists (select * from REFUSALS)) then exception LEDGER_CLOSED;"
    " end^"
    "set term ;^");

const Rows Kinds {{"1101", "現金"}, {"1102", WideName}, {"9000", "結帳"}, {"9999", "暫記"}};
const Rows Lines {
    {"1", "1101", "現金"}, {"2", "1101", "現金"}, {"3", "9000", "結帳"}, {"4", "1102", "銀行存款"}};

Rows ledgerWith(const QMap<QString, QStringList> &changedLines)
{
    Rows rows;
    for (const QStringList &line : Lines)
        rows << changedLines.value(line.first(), line);
    return rows;
}

} // namespace

class TestLedgerIntegrity : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void wideNameIsShownAndWrittenWhole();
    void runUnderEveryCommitSetting_data();
    void runUnderEveryCommitSetting();
    void failedRunUnderEveryCommitSettingKeepsNothing_data();
    void failedRunUnderEveryCommitSettingKeepsNothing();
    void refusedCommitKeepsNothingAndTheNextRunGoesThrough();

private:
    void useSettings(const QStringList &moreLines = {});
    void recode(const QString &oldCode, const QString &newCode);
    Rows ledger()
    {
        return m_database.query("select LINE_NO, ACC_NO, ACC_NAME from ACC_MAST order by LINE_NO");
    }
    // The transactions the window's connection holds open that hold back the server's clean-up:
    // every one but a read-only read-committed one.
    Rows transactionsHoldingBackCleanUp()
    {
        return m_database.query(
            "select t.MON$TRANSACTION_ID from MON$TRANSACTIONS t"
            " join MON$ATTACHMENTS a on a.MON$ATTACHMENT_ID = t.MON$ATTACHMENT_ID"
            " where a.MON$ATTACHMENT_ID <> current_connection and a.MON$SYSTEM_FLAG = 0"
            " and not (t.MON$READ_ONLY = 1 and t.MON$ISOLATION_MODE in (2, 3))");
    }

    QTemporaryDir m_settings;
    FirebirdTestDatabase m_database;
    OperatorWindow m_operator;
};

void TestLedgerIntegrity::initTestCase()
{
    QVERIFY(m_settings.isValid());
    QVERIFY(m_database.create(Schema));
    settingsfiles::useFolder(m_settings.path());
}

void TestLedgerIntegrity::init()
{
    QVERIFY(m_database.execute("delete from REFUSALS"));
    QVERIFY(m_database.execute("delete from ACC_KIND"));
    QVERIFY(m_database.execute("delete from ACC_MAST"));
    for (const QStringList &kind : Kinds)
        QVERIFY(m_database.execute("insert into ACC_KIND values (?, ?)", kind));
    for (const QStringList &line : Lines)
        QVERIFY(m_database.execute("insert into ACC_MAST values (?, ?, ?)", line));
    useSettings();
}

void TestLedgerIntegrity::cleanup()
{
    m_operator.close();
}

void TestLedgerIntegrity::useSettings(const QStringList &moreLines)
{
    m_operator.close();
    settingsfiles::writeConnections(
        m_settings.path(), settingsfiles::halvane(m_database.path(), "SYSDBA", "", moreLines));
    m_operator.open();
}

void TestLedgerIntegrity::recode(const QString &oldCode, const QString &newCode)
{
    m_operator.enter("bsSkinEdit1", oldCode);
    m_operator.tabFrom("bsSkinEdit1");
    m_operator.enter("bsSkinEdit2", newCode);
    m_operator.tabFrom("bsSkinEdit2");
    m_operator.click("bsSkinButton1");
}

void TestLedgerIntegrity::wideNameIsShownAndWrittenWhole()
{
    m_operator.enter("bsSkinEdit2", "1102");
    m_operator.tabFrom("bsSkinEdit2");
    QCOMPARE(m_operator.edit("bsSkinEdit4")->text(), WideName);

    m_operator.enter("bsSkinEdit1", "1101");
    m_operator.click("bsSkinButton1");
    QCOMPARE(m_operator.boxTexts(), QStringList {Done});
    QCOMPARE(ledger(),
             ledgerWith({{"1", {"1", "1102", WideName}}, {"2", {"2", "1102", WideName}}}));
}

void TestLedgerIntegrity::runUnderEveryCommitSetting_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::newRow("defaults") << QStringList {};
    QTest::newRow("AutoCommit off") << QStringList {"AutoCommit=False"};
    QTest::newRow("AutoCommit on") << QStringList {"AutoCommit=True"};
    QTest::newRow("CommitRetain") << QStringList {"CommitRetain=True"};
    QTest::newRow("AutoCommit off, CommitRetain")
        << QStringList {"AutoCommit=False", "CommitRetain=True"};
    QTest::newRow("repeatable read") << QStringList {"Firebird TransIsolation=RepeatableRead"};
    QTest::newRow("not waiting on locks") << QStringList {"WaitOnLocks=False"};
    QTest::newRow("all at once") << QStringList {"AutoCommit=False", "CommitRetain=True",
                                                 "Firebird TransIsolation=RepeatableRead",
                                                 "WaitOnLocks=False"};
}

void TestLedgerIntegrity::runUnderEveryCommitSetting()
{
    QFETCH(QStringList, settings);
    useSettings(settings);

    m_operator.enter("bsSkinEdit1", "1101");
    m_operator.tabFrom("bsSkinEdit1");
    QCOMPARE(transactionsHoldingBackCleanUp(), Rows {});

    m_operator.enter("bsSkinEdit2", "9000");
    m_operator.tabFrom("bsSkinEdit2");
    m_operator.click("bsSkinButton1");
    QCOMPARE(m_operator.boxTexts(), QStringList {Done});
    const Rows moved = ledgerWith({{"1", {"1", "9000", "結帳"}}, {"2", {"2", "9000", "結帳"}}});
    QCOMPARE(ledger(), moved);
    QCOMPARE(transactionsHoldingBackCleanUp(), Rows {});

    // The next run, at once, finds nothing left under the old code.
    m_operator.click("bsSkinButton1");
    QCOMPARE(m_operator.boxTexts(), (QStringList {Done, Done}));
    QCOMPARE(ledger(), moved);
    QCOMPARE(transactionsHoldingBackCleanUp(), Rows {});
}

void TestLedgerIntegrity::failedRunUnderEveryCommitSettingKeepsNothing_data()
{
    runUnderEveryCommitSetting_data();
}

// Lines 1 and 2 cannot both move onto 9999: the code statement fails after the name statement.
void TestLedgerIntegrity::failedRunUnderEveryCommitSettingKeepsNothing()
{
    QFETCH(QStringList, settings);
    useSettings(settings);

    recode("1101", "9999");
    QCOMPARE(m_operator.boxes().seen().size(), 2);
    QCOMPARE(m_operator.boxes().seen().at(0).text, Done);
    QVERIFY2(m_operator.boxes().seen().at(1).text.contains("ACC_MAST_ONCE"),
             qPrintable(m_operator.boxes().seen().at(1).text));
    QCOMPARE(ledger(), ledgerWith({}));
    QCOMPARE(transactionsHoldingBackCleanUp(), Rows {});

    // With one line left under the old code, the same window and settings move it.
    QVERIFY(m_database.execute("update ACC_MAST set ACC_NO = '1199' where LINE_NO = 2"));
    m_operator.boxes().clear();
    m_operator.click("bsSkinButton1");
    QCOMPARE(m_operator.boxTexts(), QStringList {Done});
    QCOMPARE(ledger(), ledgerWith({{"1", {"1", "9999", "暫記"}}, {"2", {"2", "1199", "現金"}}}));
    QCOMPARE(transactionsHoldingBackCleanUp(), Rows {});
}

void TestLedgerIntegrity::refusedCommitKeepsNothingAndTheNextRunGoesThrough()
{
    QVERIFY(m_database.execute("insert into REFUSALS values ('year-end')"));
    recode("1101", "1102");

    QCOMPARE(m_operator.boxes().seen().size(), 2);
    QCOMPARE(m_operator.boxes().seen().at(0).text, Done);
    const QString error = m_operator.boxes().seen().at(1).text;
    QVERIFY2(error.contains("LEDGER_CLOSED") && error.contains("closed for the year-end"),
             qPrintable(error));
    QCOMPARE(ledger(), ledgerWith({}));
    QCOMPARE(transactionsHoldingBackCleanUp(), Rows {});

    // The year-end is over: the next run goes through without restarting the program.
    QVERIFY(m_database.execute("delete from REFUSALS"));
    m_operator.boxes().clear();
    m_operator.click("bsSkinButton1");
    QCOMPARE(m_operator.boxTexts(), QStringList {Done});
    QCOMPARE(ledger(),
             ledgerWith({{"1", {"1", "1102", WideName}}, {"2", {"2", "1102", WideName}}}));
}

TARNWICK_TEST_MAIN_WITH(TApplication, TestLedgerIntegrity)

#include "tst_ledgerintegrity.moc"
