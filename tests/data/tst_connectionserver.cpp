/*
 * Opens a Firebird database through a server on the loopback address and checks what happens when
 * the login is wrong, the port is closed or the attachment is cut. A test creates its database on
 * the shared server, writes connection settings with useFiles, and then makes a connection that
 * finds those settings by itself. That order matters, because the connection picks up the path of
 * the connections file when it is created. The queries run through TRawCommand, which opens the
 * connection on first use.
 */
#include "ConnectionFiles.h"
#include "FirebirdTestDatabase.h"
#include "FirebirdTestServer.h"
#include "RawCommand.h"
#include "TestMain.h"
#include "core/Failure.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace connectionfiles;

namespace {

// The name is not ASCII, so reading it back also checks that text survives the trip through the
// driver. The key 1101 is what the parameter query looks up.
const char accountKinds[] = "create table ACC_KIND (ACC_NO varchar(10) not null, "
                            "ACC_NAME varchar(40));"
                            "insert into ACC_KIND values ('1101', '現金');";

// What follows this prefix is the server's own text, so the tests compare the start of a message.
const QString connectionFailed
    = QStringLiteral("Driver Error: [0x0015]: Connection failed\r\nSQL Server Error: ");

const QString remoteProtocol
    = QStringLiteral("select trim(mon$remote_protocol) from mon$attachments "
                     "where mon$attachment_id = current_connection");

// A loopback port nothing listens on.
QString closedPort()
{
    // The system picks a free port for the probe. The number is read while the probe still
    // listens, and the probe closes as the function returns, which leaves the port unused. An
    // empty string means that listening failed.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return {};
    return QString::number(probe.serverPort());
}

} // namespace

// Opening a database through the loopback server, and losing it.
class TestConnectionServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensThroughServer_data();
    void opensThroughServer();
    void wrongPassword();
    void unreachableServerTriedAtEveryAttempt();
    void droppedConnectionOpensAfresh();

private:
    void useFiles(const QByteArray &section);

    QTemporaryDir m_folder;
    // One server serves all the tests, so they may share its user and port but create a database
    // of their own.
    const FirebirdTestServer m_server;
};

void TestConnectionServer::init()
{
    QVERIFY(m_folder.isValid());
    QVERIFY(!m_server.port().isEmpty());
    clearAll();
}

void TestConnectionServer::cleanup()
{
    clearAll();
}

// Call this before makeConnection. A later call replaces the contents of both files under the same
// paths, which is how a test changes the settings under a living connection.
void TestConnectionServer::useFiles(const QByteArray &section)
{
    writeFile(m_folder.filePath("connections.ini"), section);
    writeFile(m_folder.filePath("drivers.ini"), firebirdDrivers);
    setRegistryValue("Connection Registry File", m_folder.filePath("connections.ini"));
    setRegistryValue("Driver Registry File", m_folder.filePath("drivers.ini"));
}

void TestConnectionServer::opensThroughServer_data()
{
    QTest::addColumn<bool>("attachString");
    QTest::addColumn<QStringList>("lines"); // "%port" stands for the server's port

    QTest::newRow("localhost/port:path") << true << QStringList {};
    // Here Database is a bare path, and the host and port come from their own keys. The spaces
    // around localhost must not spoil the host name.
    QTest::newRow("HostName and Server Port")
        << false << QStringList {"HostName= localhost ", "Server Port=%port"};
}

void TestConnectionServer::opensThroughServer()
{
    QFETCH(bool, attachString);
    QFETCH(QStringList, lines);
    FirebirdTestDatabase database;
    if (!database.createForServer(m_server, accountKinds))
        return;
    // With port 3051, "Server Port=%port" becomes "Server Port=3051". The first row has no lines
    // and is left as it is.
    lines.replaceInStrings("%port", m_server.port());
    useFiles(halvane(attachString ? database.database() : database.path(), m_server.userName(),
                     m_server.password(), lines));

    const auto connection = makeConnection();
    TRawCommand command(*connection);
    // The protocol shows that the attachment went over the network and did not open the file
    // directly.
    QCOMPARE(command.run(remoteProtocol), QList<QStringList> {{"TCPv4"}});
    QCOMPARE(command.run("select ACC_NAME from ACC_KIND where ACC_NO = ?", {"1101"}),
             QList<QStringList> {{QStringLiteral("現金")}});
    QVERIFY(connection->isOpen());
}

void TestConnectionServer::wrongPassword()
{
    FirebirdTestDatabase database;
    if (!database.createForServer(m_server, accountKinds))
        return;
    useFiles(halvane(database.database(), m_server.userName(), "wrong-pw"));

    const auto connection = makeConnection();
    const QString message = openFailure(*connection);
    QVERIFY2(message.startsWith(connectionFailed + "Your user name and password are not defined"),
             qPrintable(message));
    // Neither the password tried nor the right one may show up in the text a user sees.
    QVERIFY(!message.contains("wrong-pw"));
    QVERIFY(!message.contains(m_server.password()));
    QCOMPARE(connection->lastFailureText(), message);
    QCOMPARE(connection->state(), TSQLConnection::State::Closed);
}

void TestConnectionServer::unreachableServerTriedAtEveryAttempt()
{
    FirebirdTestDatabase database;
    if (!database.createForServer(m_server, accountKinds))
        return;
    const QString port = closedPort();
    QVERIFY(!port.isEmpty());
    useFiles(halvane("localhost/" + port + ':' + database.path(), m_server.userName(),
                     m_server.password()));

    const auto connection = makeConnection();
    const QString first = openFailure(*connection);
    QVERIFY2(first.startsWith(connectionFailed), qPrintable(first));
    QVERIFY(!first.contains(m_server.password()));

    // The section is read once: the second attempt still goes to the closed port.
    useFiles(halvane(database.database(), m_server.userName(), m_server.password()));
    // The file now names the working server, so a connection that read its section again would
    // open here and fail the test.
    QCOMPARE(openFailure(*connection), first);
    QVERIFY(!connection->isOpen());
}

// The database side drops the connection: the statement that notices reports it, and the next
// one connects afresh.
void TestConnectionServer::droppedConnectionOpensAfresh()
{
    FirebirdTestDatabase database;
    if (!database.createForServer(m_server, accountKinds))
        return;
    useFiles(halvane(database.database(), m_server.userName(), m_server.password()));
    const auto connection = makeConnection();
    TRawCommand command(*connection);
    const QString count = "select count(*) from ACC_KIND";
    QCOMPARE(command.run(count), QList<QStringList> {{"1"}});

    // Run from the test database's own attachment, this ends the other user attachments and spares
    // the system ones. A count of 1 confirms that the command held a single attachment.
    QCOMPARE(database.execute("delete from mon$attachments "
                              "where mon$attachment_id <> current_connection "
                              "and mon$system_flag = 0"),
             std::optional<qint64>(1));
    try {
        command.run(count);
        QFAIL("the statement ran on a dropped connection");
    } catch (const TDatabaseFailure &failure) {
        QVERIFY2(failure.message().startsWith(connectionFailed), qPrintable(failure.message()));
    }
    // The failed statement must leave nothing of the dead connection behind: the state is Closed,
    // the driver connection is gone, and the command was told once to let go of its handle.
    QCOMPARE(connection->state(), TSQLConnection::State::Closed);
    QVERIFY(!connection->sqlConnection());
    QCOMPARE(command.closingCalls(), 1);
    QVERIFY(!command.holdsCommand());

    // The same command object works again without an explicit open.
    QCOMPARE(command.run(count), QList<QStringList> {{"1"}});
    QVERIFY(connection->isOpen());
}

TARNWICK_TEST_GUILESS_MAIN(TestConnectionServer)
#include "tst_connectionserver.moc"
