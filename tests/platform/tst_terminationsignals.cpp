// The system's requests to end, taken over once for the whole test process: the test functions
// run in order, one request of the process's life.
#include "TestMain.h"
#include "platform/TerminationSignals.h"

#include <QTest>

#include <atomic>
#include <csignal>
#include <thread>

#include <signal.h>
#include <unistd.h>

using platform::TerminationSignals;

namespace {

// How often a subscriber ran, and whether always on another thread than the test's own.
struct Runs
{
    std::atomic<int> count {0};
    std::atomic<bool> offTheTestThread {true};

    TerminationSignals::Subscriber subscriber()
    {
        return [this, testThread = std::this_thread::get_id()] {
            if (std::this_thread::get_id() == testThread)
                offTheTestThread = false;
            ++count;
        };
    }
};

} // namespace

class TestTerminationSignals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void ignoredSignalStaysIgnored();
    void firstRequestRunsEachSubscriberOnce();
    void laterSignalsAreTheSameRequest();

private:
    // Subscribes late, which the watcher serves after everything sent before; true once it ran.
    bool watcherCaughtUp();

    TerminationSignals *m_termination = nullptr;
    Runs m_kept;
    Runs m_dropped;
    TerminationSignals::Subscription m_keptSubscription;
};

void TestTerminationSignals::initTestCase()
{
    // As nohup starts a program.
    QVERIFY(signal(SIGHUP, SIG_IGN) != SIG_ERR);
    m_termination = &TerminationSignals::install();
    QCOMPARE(&TerminationSignals::install(), m_termination);
    QCOMPARE(TerminationSignals::installed(), m_termination);
}

void TestTerminationSignals::ignoredSignalStaysIgnored()
{
    struct sigaction current = {};
    QCOMPARE(sigaction(SIGHUP, nullptr, &current), 0);
    QVERIFY(!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN);
    QVERIFY(kill(getpid(), SIGHUP) == 0);
    QVERIFY(sigaction(SIGTERM, nullptr, &current) == 0 && current.sa_handler != SIG_DFL);
    QVERIFY(sigaction(SIGINT, nullptr, &current) == 0 && current.sa_handler != SIG_DFL);
}

// A library that caught the signal itself tells first, without the number; the handler's own
// word brings the number, and the request stays the one it was.
void TestTerminationSignals::firstRequestRunsEachSubscriberOnce()
{
    QVERIFY(!m_termination->requested());
    m_keptSubscription = m_termination->subscribe(m_kept.subscriber());
    {
        const TerminationSignals::Subscription dropped
            = m_termination->subscribe(m_dropped.subscriber());
    }
    m_termination->request(0);
    QTRY_COMPARE_WITH_TIMEOUT(m_kept.count.load(), 1, 10'000);
    QVERIFY(m_termination->requested());
    QCOMPARE(m_termination->signal(), 0);
    QVERIFY(m_kept.offTheTestThread);

    QVERIFY(kill(getpid(), SIGTERM) == 0);
    QVERIFY(watcherCaughtUp());
    QCOMPARE(m_termination->signal(), SIGTERM);
    QCOMPARE(m_kept.count.load(), 1);
    QCOMPARE(m_dropped.count.load(), 0);
    QCOMPARE(TerminationSignals::signalName(m_termination->signal()), std::string("SIGTERM"));
}

void TestTerminationSignals::laterSignalsAreTheSameRequest()
{
    QVERIFY(kill(getpid(), SIGINT) == 0);
    QVERIFY(kill(getpid(), SIGTERM) == 0);
    QVERIFY(watcherCaughtUp());
    QCOMPARE(m_kept.count.load(), 1);
    QCOMPARE(m_termination->signal(), SIGTERM);
}

bool TestTerminationSignals::watcherCaughtUp()
{
    Runs late;
    const TerminationSignals::Subscription subscription
        = m_termination->subscribe(late.subscriber());
    return QTest::qWaitFor([&] { return late.count.load() == 1; }, 10'000) && late.offTheTestThread;
}

TARNWICK_TEST_GUILESS_MAIN(TestTerminationSignals)

#include "tst_terminationsignals.moc"
