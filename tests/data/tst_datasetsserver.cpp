#include "DataFixture.h"
#include "FirebirdTestDatabase.h"
#include "FirebirdTestServer.h"
#include "TestMain.h"

#include <QTest>

namespace {

const char accounts[] = "create table ACC_KIND (ACC_NO varchar(10), ACC_NAME varchar(40));"
                        "create table ACC_MAST (ACC_NO varchar(10), ACC_NAME varchar(40));"
                        "insert into ACC_KIND values ('1101', '現金');"
                        "insert into ACC_KIND values ('2101', '應付帳款');"
                        "insert into ACC_MAST values ('1101', '現金');"
                        "insert into ACC_MAST values ('1101', '現金');";

const QString lookup
    = QStringLiteral("select ACC_NO, ACC_NAME from ACC_KIND where ACC_NO = :ACC_NO");
const QStringList nameStatement {QStringLiteral("update ACC_MAST set ACC_NAME = :ACC_NAME"),
                                 QStringLiteral("where ACC_NO = :ACC_NO")};
const QStringList codeStatement {QStringLiteral("update ACC_MAST set ACC_NO = :NEW_NO"),
                                 QStringLiteral("where ACC_NO = :ACC_NO")};

} // namespace

// The read and write channels through the loopback server.
class TestDataSetsServer : public QObject
{
    Q_OBJECT

private slots:
    void recodesThroughServer_data();
    void recodesThroughServer();
    void droppedConnectionOpensAfresh();
    void eachQueryReadsCommittedDataAndNothingStaysHeld();

private:
    const FirebirdTestServer m_server;
};

void TestDataSetsServer::recodesThroughServer_data()
{
    QTest::addColumn<QString>("charSet");

    QTest::newRow("UTF8") << "UTF8";
    QTest::newRow("BIG_5") << "BIG_5";
}

// The window's whole run: look the new code up, walk its rows, run both statements per row.
void TestDataSetsServer::recodesThroughServer()
{
    QFETCH(QString, charSet);

    FirebirdTestDatabase database;
    if (!database.createForServer(m_server, accounts, charSet))
        return;
    TDataFixture components(
        TDataFixture::settings(database.database(), m_server.userName(), m_server.password()));

    components.runQuery(lookup, {{"ACC_NO", "2101"}});
    QCOMPARE(components.ClientDataSet1->recordCount(), 1);
    const QString name = components.ClientDataSet1->field(1).asString();
    QCOMPARE(name, QStringLiteral("應付帳款"));
    QList<qint64> changed;
    while (!components.ClientDataSet1->eof()) {
        changed.append(components.execute(nameStatement, {{"ACC_NAME", name}, {"ACC_NO", "1101"}}));
        changed.append(components.execute(codeStatement, {{"NEW_NO", "2101"}, {"ACC_NO", "1101"}}));
        components.ClientDataSet1->next();
    }
    QCOMPARE(changed, (QList<qint64> {2, 2}));
    QCOMPARE(database.query("select ACC_NO, ACC_NAME from ACC_MAST"),
             (QList<QStringList> {{"2101", name}, {"2101", name}}));
}

// The database side drops the connection: the open that notices fails and leaves everything
// closed, and the next open and statement connect afresh.
void TestDataSetsServer::droppedConnectionOpensAfresh()
{
    FirebirdTestDatabase database;
    if (!database.createForServer(m_server, accounts))
        return;
    TDataFixture components(
        TDataFixture::settings(database.database(), m_server.userName(), m_server.password()));
    components.runQuery(lookup, {{"ACC_NO", "1101"}});
    QCOMPARE(components.execute(nameStatement, {{"ACC_NAME", "a"}, {"ACC_NO", "NONE"}}), 0);

    QCOMPARE(database.execute("delete from mon$attachments "
                              "where mon$attachment_id <> current_connection "
                              "and mon$system_flag = 0"),
             std::optional<qint64>(1));
    const QString failure = failureText([&] { components.runQuery(lookup, {{"ACC_NO", "1101"}}); });
    QVERIFY2(failure.startsWith("Driver Error: [0x0015]: Connection failed\r\nSQL Server Error: "),
             qPrintable(failure));
    QVERIFY(!components.ClientDataSet1->isActive());
    QVERIFY(!components.SQLConnection1->isOpen());

    QCOMPARE(components.execute(nameStatement, {{"ACC_NAME", "b"}, {"ACC_NO", "NONE"}}), 0);
    components.runQuery(lookup, {{"ACC_NO", "1101"}});
    QCOMPARE(components.ClientDataSet1->field(1).asString(), QStringLiteral("現金"));
}

// Without a transaction of the program's own, a lookup sees what other users have committed and
// nothing they have not; a statement is kept as soon as it succeeds; and between two of them the
// connection holds no lock and no transaction that would hold back the server's clean-up.
void TestDataSetsServer::eachQueryReadsCommittedDataAndNothingStaysHeld()
{
    FirebirdTestDatabase database;
    if (!database.createForServer(m_server, accounts))
        return;
    const QStringList settings
        = TDataFixture::settings(database.database(), m_server.userName(), m_server.password());
    TDataFixture program(settings);
    TDataFixture otherUser(settings + QStringList {"WaitOnLocks=False"});
    const auto lookUpName = [&] {
        program.runQuery(lookup, {{"ACC_NO", "1101"}});
        return program.ClientDataSet1->field(1).asString();
    };
    const auto holdingBack = [&] {
        return database.query(
            "select count(*) from MON$TRANSACTIONS t"
            " join MON$ATTACHMENTS a on a.MON$ATTACHMENT_ID = t.MON$ATTACHMENT_ID"
            " where a.MON$ATTACHMENT_ID <> current_connection and a.MON$SYSTEM_FLAG = 0"
            " and not (t.MON$READ_ONLY = 1 and t.MON$ISOLATION_MODE in (2, 3))");
    };
    QCOMPARE(lookUpName(), QStringLiteral("現金"));

    otherUser.SQLConnection1->beginTransaction();
    QCOMPARE(otherUser.execute({"update ACC_KIND set ACC_NAME = :NAME where ACC_NO = '1101'"},
                               {{"NAME", "庫存現金"}}),
             1);
    QCOMPARE(lookUpName(), QStringLiteral("現金"));
    otherUser.SQLConnection1->commit();
    QCOMPARE(lookUpName(), QStringLiteral("庫存現金"));

    QCOMPARE(program.execute(nameStatement, {{"ACC_NAME", "零用金"}, {"ACC_NO", "1101"}}), 2);
    QCOMPARE(database.query("select ACC_NAME from ACC_MAST"),
             (QList<QStringList> {{"零用金"}, {"零用金"}}));
    QCOMPARE(holdingBack(), QList<QStringList> {{"0"}});

    // The rows the statement changed are free at once: another user changes them without
    // waiting, which fails straight away on a row someone still holds.
    otherUser.SQLConnection1->beginTransaction();
    QCOMPARE(otherUser.execute(nameStatement, {{"ACC_NAME", "x"}, {"ACC_NO", "1101"}}), 2);
    otherUser.SQLConnection1->rollback();
}

TARNWICK_TEST_GUILESS_MAIN(TestDataSetsServer)
#include "tst_datasetsserver.moc"
