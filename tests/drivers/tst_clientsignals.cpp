// What the Firebird client does with the signals that ask a process to end, which the driver and
// the program are built on, and what the driver makes of it, attached to an embedded file and to
// a database on the loopback server: each case in a process of its own (ClientSignalProbe.cpp),
// since the client's shutdown of a process's attachments is for good.
#include "FirebirdTestDatabase.h"
#include "LeakCheck.h"
#include "TestMain.h"

#include <QProcess>
#include <QTest>

#include <csignal>

namespace {

// The probe's exit code when the client runs no shutdown thread in its process (a race inside
// the client, in about one process of eight here): the case is tried in a new process.
constexpr int NoShutdownThread = 3;
constexpr int Attempts = 8;

} // namespace

class TestClientSignals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void clientShutdownOnSignal_data();
    void clientShutdownOnSignal();

private:
    const FirebirdTestServer m_server;
    FirebirdTestDatabase m_file;
    FirebirdTestDatabase m_onServer;
};

void TestClientSignals::initTestCase()
{
    QVERIFY(m_file.create(QStringLiteral("create table T (A integer);")));
    QVERIFY(m_onServer.createForServer(m_server, QStringLiteral("create table T (A integer);")));
}

void TestClientSignals::clientShutdownOnSignal_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("through");
    QTest::addColumn<QStringList>("seen");

    // At its first attach the client takes SIGINT and SIGTERM, not SIGHUP.
    const QString taken = QStringLiteral("taken at attach: SIGINT SIGTERM");
    // At either, it asks the confirmation callbacks from a thread of its own, with the signal as
    // the reason; an answer other than 0 declines, and it asks again at the next signal; 0 lets
    // it shut the process's attachments down.
    const QString asked = QStringLiteral("confirmation: reason -5, mask 1, on another thread");
    const QStringList declinedThenConfirmed {
        taken, asked, asked, QStringLiteral("after signal 1: works"),
        QStringLiteral("after signal 2: shut down: connection shutdown")};
    // The driver declines every one once the program has set its handler, and tells it.
    const QStringList declinedByTheDriver {taken, QStringLiteral("after signal 1: works"),
                                           QStringLiteral("after signal 2: works")};
    const auto called = [](int earlier, int driver) {
        return QStringList {QStringLiteral("earlier handler called: %1").arg(earlier),
                            QStringLiteral("driver's handler called: %1").arg(driver)};
    };

    for (const char *engine : {"embedded", "server"}) {
        for (const int signal : {SIGTERM, SIGINT}) {
            const char *name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
            QTest::addRow("%s, %s, declined, then confirmed", engine, name)
                << engine << signal << "default"
                << "confirmation" << declinedThenConfirmed + called(0, 0);
            // A handler in place before the client's is called as well; a signal the process
            // ignored is taken over all the same.
            QTest::addRow("%s, %s, with an earlier handler", engine, name)
                << engine << signal << "handler"
                << "confirmation" << declinedThenConfirmed + called(2, 0);
            QTest::addRow("%s, %s, ignored before", engine, name)
                << engine << signal << "ignored"
                << "confirmation" << declinedThenConfirmed + called(0, 0);
            QTest::addRow("%s, %s, through the driver", engine, name)
                << engine << signal << "default"
                << "driver" << declinedByTheDriver + called(0, 2);
        }
    }
}

void TestClientSignals::clientShutdownOnSignal()
{
    QFETCH(QString, engine);
    QFETCH(int, signal);
    QFETCH(QString, before);
    QFETCH(QString, through);
    QFETCH(QStringList, seen);

    for (int attempt = 1; attempt <= Attempts; ++attempt) {
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        withoutLeakCheckAtExit(environment);
        probe.setProcessEnvironment(environment);
        const FirebirdTestDatabase &database = engine == "embedded" ? m_file : m_onServer;
        QStringList arguments {database.database(), QString::number(signal), before, through};
        if (!database.password().isEmpty())
            arguments.append(database.password());
        probe.start(QStringLiteral(TARNWICK_SIGNAL_PROBE), arguments);
        QVERIFY2(probe.waitForFinished(180'000), "the probe did not end");
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        if (probe.exitCode() == NoShutdownThread)
            continue;
        QVERIFY2(probe.exitCode() == 0, probe.readAllStandardError().constData());
        QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
                 seen);
        return;
    }
    QFAIL("in no probe process was the first signal answered: by the client's shutdown thread, or "
          "through the driver");
}

TARNWICK_TEST_GUILESS_MAIN(TestClientSignals)

#include "tst_clientsignals.moc"
