#include "BreakableLink.h"
#include "DriverHarness.h"
#include "FirebirdTestDatabase.h"
#include "FirebirdTestServer.h"
#include "TestMain.h"

#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

using namespace sqldriver;
using namespace driverharness;

namespace {

const QString accounts = QStringLiteral(R"(
create table ACC_KIND (ACC_NO varchar(20) not null, ACC_NAME varchar(40));
insert into ACC_KIND values ('1101', '現金');
)");

} // namespace

// The driver library against Firebird servers on 127.0.0.1: the shared one of the fixture, and
// private ones for a server that goes away.
class TestFirebirdLoopback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void connect_data();
    void connect();
    void connectFailures_data();
    void connectFailures();
    void lostConnection();
    void releasedOverASilentLinkWaitsForNothing();

private:
    Ref<ISQLDriver> m_driver;
};

void TestFirebirdLoopback::initTestCase()
{
    m_driver = loadDriver();
    QVERIFY(m_driver);
}

void TestFirebirdLoopback::connect_data()
{
    QTest::addColumn<bool>("throughOptions");
    QTest::addColumn<QString>("charSet");

    QTest::newRow("attach string, UTF8") << false << "UTF8";
    QTest::newRow("HostName and ServerPort, BIG_5") << true << "BIG_5";
}

void TestFirebirdLoopback::connect()
{
    QFETCH(bool, throughOptions);
    QFETCH(QString, charSet);

    const FirebirdTestServer server;
    FirebirdTestDatabase database;
    if (!database.createForServer(server, accounts, charSet))
        return;
    const QString name = throughOptions ? database.path() : database.database();
    Options options {{ConnectionOption::ServerCharSet, charSet}};
    if (throughOptions)
        options << std::pair {ConnectionOption::HostName, QVariant(server.host())}
                << std::pair {ConnectionOption::ServerPort, QVariant(server.port())};

    Outcome failure;
    const auto connection = connectTo(m_driver.get(), name, server.password(), options, &failure);
    QVERIFY2(connection, qPrintable(failure.message));
    const Run update
        = run(connection.get(), QStringLiteral("update ACC_KIND set ACC_NAME = ? where ACC_NO = ?"),
              {"銀行存款", "1101"});
    QCOMPARE(update.message, QString());
    QCOMPARE(update.rowsAffected, 1);
    QCOMPARE(database.query(QStringLiteral("select ACC_NAME from ACC_KIND")),
             (QList<QStringList> {{"銀行存款"}}));
}

void TestFirebirdLoopback::connectFailures_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");

    const FirebirdTestServer server;
    QTest::newRow("wrong password")
        << server.port() << QStringLiteral("wrong")
        << QStringLiteral("Your user name and password are not defined. Ask your database "
                          "administrator to set up a Firebird login.");
    // Nothing listens on port 1 of the loopback interface.
    QTest::newRow("unreachable port")
        << QStringLiteral("1") << server.password()
        << QStringLiteral("Unable to complete network request to host \"localhost\".\n"
                          "-Failed to establish a connection.");
}

void TestFirebirdLoopback::connectFailures()
{
    QFETCH(QString, port);
    QFETCH(QString, password);
    QFETCH(QString, expected);

    const FirebirdTestServer server;
    FirebirdTestDatabase database;
    if (!database.createForServer(server, accounts))
        return;
    Outcome failure;
    QVERIFY(!connectTo(m_driver.get(), QStringLiteral("localhost/%1:%2").arg(port, database.path()),
                       password, {}, &failure));
    QCOMPARE(failure.code, ConnectionFailed);
    QCOMPARE(failure.message, expected);
}

void TestFirebirdLoopback::lostConnection()
{
    const QTemporaryDir folder;
    FirebirdTestServer server(folder.filePath(QStringLiteral("server")));
    if (!server.start())
        return;
    FirebirdTestDatabase database;
    if (!database.createForServer(server, accounts))
        return;
    Outcome failure;
    const auto connection
        = connectTo(m_driver.get(), database.database(), server.password(), {}, &failure);
    QVERIFY2(connection, qPrintable(failure.message));
    const QString query = QStringLiteral("select ACC_NAME from ACC_KIND");
    QCOMPARE(run(connection.get(), query).rows, (QList<QStringList> {{"現金"}}));

    if (!server.stop())
        return;
    const Run lost = run(connection.get(), query);
    QCOMPARE(lost.code, ConnectionFailed);
    QCOMPARE(lost.message, QStringLiteral("Error reading data from the connection."));
    // Disconnecting lets go of the dead link.
    QCOMPARE(connection->disconnect(), Success);
    QCOMPARE(run(connection.get(), query).code, InvalidHandle);
}

// A connection given back without disconnect() is one whose link is gone. Over a link that died
// without either end knowing, the driver must not roll back or detach and wait for an answer that
// never comes.
void TestFirebirdLoopback::releasedOverASilentLinkWaitsForNothing()
{
    const FirebirdTestServer server;
    FirebirdTestDatabase database;
    if (!database.createForServer(server, accounts))
        return;
    auto link = std::make_unique<BreakableLink>(server.port());
    QVERIFY(!link->port().isEmpty());
    Outcome failure;
    auto connection = connectTo(
        m_driver.get(), QStringLiteral("localhost/%1:%2").arg(link->port(), database.path()),
        server.password(), {}, &failure);
    QVERIFY2(connection, qPrintable(failure.message));
    // An open transaction and a prepared statement: both would be ended over the link.
    QCOMPARE(connection->beginTransaction(ReadCommitted), Success);
    QCOMPARE(run(connection.get(), QStringLiteral("update ACC_KIND set ACC_NAME = ?"), {"x"}).code,
             Success);

    link->fallSilent();
    // Given back in a thread of its own, so that waiting shows as a failure, not a hung test.
    std::atomic_bool released = false;
    std::thread releasing([&] {
        connection.reset();
        released = true;
    });
    const bool withoutWaiting = QTest::qWaitFor([&] { return released.load(); }, 60'000);
    // Closing the link ends a wait that did begin.
    link.reset();
    releasing.join();
    QVERIFY2(withoutWaiting, "Giving the connection back waited on the silent link");
    QCOMPARE(database.query(QStringLiteral("select ACC_NAME from ACC_KIND")),
             (QList<QStringList> {{"現金"}}));
}

TARNWICK_TEST_GUILESS_MAIN(TestFirebirdLoopback)
#include "tst_firebirdloopback.moc"
