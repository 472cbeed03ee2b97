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

TARNWICK_TEST_GUILESS_MAIN(TestDataSetsServer)
#include "tst_datasetsserver.moc"
