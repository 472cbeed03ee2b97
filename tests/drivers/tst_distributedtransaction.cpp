#include "BareClient.h"
#include "BreakableLink.h"
#include "DriverHarness.h"
#include "FirebirdTestGroup.h"
#include "PrepareProbe.h"
#include "TestMain.h"

#include <QSet>
#include <QTest>

#include <future>
#include <memory>
#include <vector>

using namespace sqldriver;
using namespace driverharness;

Q_DECLARE_METATYPE(QList<GroupHost>)

namespace {

// A database of a group of companies, with triggers that refuse to commit a transaction asked
// to be refused, or to start any on a connection asked to, as a database closed for the
// year-end would.
const QString ledger = QStringLiteral(R"(
create table T (A varchar(20));
create exception E_REFUSED 'closed for the year-end';
set term ^;
create trigger T_REFUSE on transaction commit as
begin
  if (rdb$get_context('USER_TRANSACTION', 'REFUSE') = '1') then exception E_REFUSED;
end^
create trigger T_CLOSED on transaction start as
begin
  if (rdb$get_context('USER_SESSION', 'CLOSED') = '1') then exception E_REFUSED;
end^
set term ;^
)");

const QString insertLine = QStringLiteral("insert into T (A) values (?)");
const QString readLines = QStringLiteral("select A, RDB$RECORD_VERSION from T");
const QString currentNumber = QStringLiteral("select CURRENT_TRANSACTION from RDB$DATABASE");
const QString recorded
    = QStringLiteral("select RDB$TRANSACTION_ID, RDB$TRANSACTION_STATE from RDB$TRANSACTIONS");
const QString askRefusal
    = QStringLiteral("select rdb$set_context('USER_TRANSACTION', 'REFUSE', '1') from RDB$DATABASE");

using State = ParticipantState;

// One connection to each database of a group, through the driver library, and a distributed
// transaction over them.
struct Participants
{
    std::vector<Ref<ISQLConnection>> connections;
    Ref<ISQLDistributedTransaction> transaction;

    ISQLConnection *operator[](std::size_t i) const { return connections[i].get(); }
    std::size_t size() const { return connections.size(); }

    // Connects to each database as `databases` names it (the group's own names when empty).
    bool connect(ISQLDriver *driver, FirebirdTestGroup &group, QStringList databases = {})
    {
        for (qsizetype i = 0; i < group.size(); ++i) {
            Outcome failure;
            connections.push_back(
                connectTo(driver, databases.isEmpty() ? group.database(i).database() : databases[i],
                          group.database(i).password(), {}, &failure));
            if (!connections.back()) {
                QTest::qFail(qPrintable(failure.message), __FILE__, __LINE__);
                return false;
            }
        }
        return driver->getDistributedTransaction(transaction.receive()) == Success;
    }

    TResult begin(TransIsolation isolation = RepeatableRead)
    {
        std::vector<ISQLConnection *> raw;
        for (const auto &connection : connections)
            raw.push_back(connection.get());
        const std::vector<TransIsolation> isolations(raw.size(), isolation);
        return transaction->begin(raw.data(), isolations.data(),
                                  static_cast<std::uint16_t>(raw.size()));
    }

    QList<State> states() const
    {
        QList<State> states;
        for (std::size_t i = 0; i < size(); ++i) {
            State state = State::Active;
            if (transaction->getParticipantState(static_cast<std::uint16_t>(i), &state) != Success)
                return {};
            states.append(state);
        }
        return states;
    }

    int failedParticipant() const
    {
        std::int32_t participant = -2;
        transaction->getFailedParticipant(&participant);
        return participant;
    }

    QString message() const { return messageOf(transaction.get()); }

    // Inserts each participant's index into its database and reads its number there.
    QStringList insertEach()
    {
        QStringList numbers;
        for (std::size_t i = 0; i < size(); ++i) {
            const Run insert = run(connections[i].get(), insertLine, {QString::number(i)});
            const Run number = run(connections[i].get(), currentNumber);
            if (insert.code != Success || number.code != Success) {
                QTest::qFail(qPrintable(insert.message + number.message), __FILE__, __LINE__);
                return {};
            }
            numbers.append(number.rows.value(0).value(0));
        }
        return numbers;
    }
};

QList<State> repeated(State state, qsizetype count)
{
    return QList<State>(count, state);
}

} // namespace

// Transactions over several databases through the driver library, on embedded files, on private
// servers on loopback and on both at once; what each database holds is read back through the
// bare client, gfix and isql.
class TestDistributedTransaction : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void keptInEvery_data();
    void keptInEvery();
    void rolledBackInEvery_data();
    void rolledBackInEvery();
    void commitTriggerRefusesPhaseOne_data();
    void commitTriggerRefusesPhaseOne();
    void programEndsAfterPhaseOne_data();
    void programEndsAfterPhaseOne();
    void programEndsInPhaseTwo();
    void linkLostInPhaseTwo_data();
    void linkLostInPhaseTwo();
    void lockWaitingAndCancel_data();
    void lockWaitingAndCancel();
    void participantsLeaving_data();
    void participantsLeaving();
    void startRefusedByOneDatabase();
    void misuseIsRefused();

private:
    void addSetups();

    Ref<ISQLDriver> m_driver;
    FirebirdTestServers m_servers;
};

void TestDistributedTransaction::initTestCase()
{
    m_driver = loadDriver();
    QVERIFY(m_driver);
}

void TestDistributedTransaction::addSetups()
{
    QTest::addColumn<QList<GroupHost>>("hosts");
    for (const auto &[name, hosts] : FirebirdTestGroup::setups())
        QTest::newRow(name) << hosts;
}

void TestDistributedTransaction::keptInEvery_data()
{
    addSetups();
}

void TestDistributedTransaction::keptInEvery()
{
    QFETCH(QList<GroupHost>, hosts);
    FirebirdTestGroup group;
    if (!group.create(hosts, ledger, m_servers))
        return;
    Participants participants;
    if (!participants.connect(m_driver.get(), group))
        return;

    QCOMPARE(participants.begin(), Success);
    const QStringList numbers = participants.insertEach();
    QCOMPARE(numbers.size(), group.size());
    // Each database numbers the transaction on its own.
    QCOMPARE(QSet<QString>(numbers.begin(), numbers.end()).size(), group.size());
    QCOMPARE(participants.transaction->prepare(), Success);
    QCOMPARE(participants.states(), repeated(State::Prepared, group.size()));
    QCOMPARE(participants.transaction->commit(), Success);
    QCOMPARE(participants.states(), repeated(State::Committed, group.size()));

    for (qsizetype i = 0; i < group.size(); ++i) {
        QCOMPARE(group.database(i).query(readLines),
                 (QList<QStringList> {{QString::number(i), numbers[i]}}));
        // A transaction committed in phase two keeps no row.
        QCOMPARE(group.database(i).query(recorded), QList<QStringList>());
    }
    // The connections are back to committing statement by statement.
    QCOMPARE(run(participants[0], insertLine, {"after"}).code, Success);
    QCOMPARE(group.database(0).query("select count(*) from T"), QList<QStringList> {{"2"}});
}

void TestDistributedTransaction::rolledBackInEvery_data()
{
    QTest::addColumn<QList<GroupHost>>("hosts");
    QTest::addColumn<bool>("afterPhaseOne");
    for (const auto &[name, hosts] : FirebirdTestGroup::setups()) {
        QTest::addRow("%s, before phase one", name) << hosts << false;
        QTest::addRow("%s, after phase one", name) << hosts << true;
    }
}

void TestDistributedTransaction::rolledBackInEvery()
{
    QFETCH(QList<GroupHost>, hosts);
    QFETCH(bool, afterPhaseOne);
    FirebirdTestGroup group;
    if (!group.create(hosts, ledger, m_servers))
        return;
    Participants participants;
    if (!participants.connect(m_driver.get(), group))
        return;

    QCOMPARE(participants.begin(), Success);
    const QStringList numbers = participants.insertEach();
    if (afterPhaseOne)
        QCOMPARE(participants.transaction->prepare(), Success);
    QCOMPARE(participants.transaction->rollback(), Success);
    QCOMPARE(participants.states(), repeated(State::RolledBack, group.size()));

    for (qsizetype i = 0; i < group.size(); ++i) {
        QCOMPARE(group.database(i).query(readLines), QList<QStringList>());
        // A prepared transaction rolled back keeps its row, rolled back (3).
        QCOMPARE(group.database(i).query(recorded),
                 (afterPhaseOne ? QList<QStringList> {{numbers[i], "3"}} : QList<QStringList>()));
    }
}

void TestDistributedTransaction::commitTriggerRefusesPhaseOne_data()
{
    addSetups();
}

void TestDistributedTransaction::commitTriggerRefusesPhaseOne()
{
    QFETCH(QList<GroupHost>, hosts);
    FirebirdTestGroup group;
    if (!group.create(hosts, ledger, m_servers))
        return;
    Participants participants;
    if (!participants.connect(m_driver.get(), group))
        return;

    QCOMPARE(participants.begin(), Success);
    const QStringList numbers = participants.insertEach();
    QCOMPARE(run(participants[1], askRefusal).code, Success);

    QCOMPARE(participants.transaction->prepare(), SqlError);
    QCOMPARE(participants.failedParticipant(), 1);
    QVERIFY2(participants.message().contains("closed for the year-end"),
             qPrintable(participants.message()));
    QList<State> expected = repeated(State::Active, group.size());
    expected[0] = State::Prepared;
    QCOMPARE(participants.states(), expected);
    // Phase one failed: only a rollback follows.
    QCOMPARE(participants.transaction->commit(), InvalidTransactionId);
    QCOMPARE(participants.transaction->prepare(), InvalidTransactionId);
    QCOMPARE(group.database(0).query(recorded), (QList<QStringList> {{numbers[0], "1"}}));

    QCOMPARE(participants.transaction->rollback(), Success);
    QCOMPARE(participants.states(), repeated(State::RolledBack, group.size()));
    for (qsizetype i = 0; i < group.size(); ++i) {
        QCOMPARE(group.database(i).query(readLines), QList<QStringList>());
        // None in limbo: the prepared one rolled back, the others never prepared.
        QCOMPARE(group.database(i).query(recorded),
                 (i == 0 ? QList<QStringList> {{numbers[0], "3"}} : QList<QStringList>()));
    }
}

void TestDistributedTransaction::programEndsAfterPhaseOne_data()
{
    QTest::addColumn<QList<GroupHost>>("hosts");
    QTest::addColumn<LimboSettlement>("settlement");
    for (const auto &[name, hosts] : FirebirdTestGroup::setups()) {
        QTest::addRow("%s, committed", name) << hosts << LimboSettlement::Commit;
        QTest::addRow("%s, rolled back", name) << hosts << LimboSettlement::Rollback;
    }
}

// A program killed between the phases leaves its part in limbo in every database; settled from
// another process, each database keeps it or drops it.
void TestDistributedTransaction::programEndsAfterPhaseOne()
{
    QFETCH(QList<GroupHost>, hosts);
    QFETCH(LimboSettlement, settlement);
    FirebirdTestGroup group;
    if (!group.create(hosts, ledger, m_servers))
        return;

    QList<ProbeDatabase> databases;
    for (qsizetype i = 0; i < group.size(); ++i)
        databases.append({group.database(i).database(), "SYSDBA", group.database(i).password()});
    const QStringList numbers = prepareThenKill(QStringLiteral(TARNWICK_PREPARE_PROBE), databases);
    if (numbers.isEmpty())
        return;

    for (qsizetype i = 0; i < group.size(); ++i) {
        FirebirdTestDatabase &database = group.database(i);
        QCOMPARE(database.query(recorded), (QList<QStringList> {{numbers[i], "1"}}));
        QCOMPARE(database.queryFailure(readLines),
                 QStringLiteral("record from transaction %1 is stuck in limbo").arg(numbers[i]));
        // Firebird's own description names every participant of the transaction.
        const QString report = database.limboReport();
        QVERIFY2(report.contains("Multidatabase transaction"), qPrintable(report));
        for (qsizetype j = 0; j < group.size(); ++j) {
            QVERIFY2(report.contains(QStringLiteral("Transaction %1\n").arg(numbers[j])),
                     qPrintable(report));
            QVERIFY2(report.contains(group.database(j).path()), qPrintable(report));
        }
    }

    const bool commit = settlement == LimboSettlement::Commit;
    for (qsizetype i = 0; i < group.size(); ++i) {
        Outcome failure;
        const auto connection = connectTo(m_driver.get(), group.database(i).database(),
                                          group.database(i).password(), {}, &failure);
        QVERIFY2(connection, qPrintable(failure.message));
        QCOMPARE(connection->settleLimboTransaction(numbers[i].toLongLong(), settlement), Success);
        // Settled once, it is in limbo no more.
        QCOMPARE(connection->settleLimboTransaction(numbers[i].toLongLong(), settlement), SqlError);
        QVERIFY2(messageOf(connection.get()).startsWith("transaction is not in limbo"),
                 qPrintable(messageOf(connection.get())));
    }
    for (qsizetype i = 0; i < group.size(); ++i) {
        QCOMPARE(group.database(i).query(readLines),
                 (commit ? QList<QStringList> {{QString::number(i), numbers[i]}}
                         : QList<QStringList>()));
        QCOMPARE(group.database(i).query(recorded),
                 (QList<QStringList> {{numbers[i], commit ? "2" : "3"}}));
    }
}

// Killed in phase two: a participant committed keeps no row in RDB$TRANSACTIONS, only its lines
// tell, with its number; the ones phase two did not reach are in limbo. A part still held by an
// attachment that lives on is not settled.
void TestDistributedTransaction::programEndsInPhaseTwo()
{
    using enum GroupHost;
    FirebirdTestGroup group;
    // Read while the probe lives, the first is no file, which one process at a time opens.
    if (!group.create({SecondServer, FirstServer, File}, ledger, m_servers))
        return;
    auto link = std::make_unique<BreakableLink>(group.server(1)->port());
    QVERIFY(!link->port().isEmpty());
    const QList<ProbeDatabase> databases {
        {group.database(0).database(), "SYSDBA", group.database(0).password()},
        {QStringLiteral("localhost/%1:%2").arg(link->port(), group.database(1).path()), "SYSDBA",
         group.database(1).password()},
        {group.database(2).database(), "SYSDBA", {}}};
    // The commit reaches the first, and never the server behind the link.
    const QStringList numbers = prepareThenKill(
        QStringLiteral(TARNWICK_PREPARE_PROBE), databases,
        {[&] { link->fallSilent(); },
         [&] {
             return group.database(0).query("select count(*) from T") == QList<QStringList> {{"1"}};
         }});
    if (numbers.isEmpty())
        return;

    QCOMPARE(group.database(0).query(readLines), (QList<QStringList> {{"0", numbers[0]}}));
    QCOMPARE(group.database(0).query(recorded), QList<QStringList>());
    for (const qsizetype i : {1, 2})
        QCOMPARE(group.database(i).query(recorded), (QList<QStringList> {{numbers[i], "1"}}));

    Outcome failure;
    const auto settling = connectTo(m_driver.get(), group.database(1).database(),
                                    group.database(1).password(), {}, &failure);
    QVERIFY2(settling, qPrintable(failure.message));
    // The link still holds the probe's attachment open on the server.
    QCOMPARE(settling->settleLimboTransaction(numbers[1].toLongLong(), LimboSettlement::Commit),
             SqlError);
    QCOMPARE(messageOf(settling.get()),
             QStringLiteral("Transaction %1 is held by a connection that is still open: it is "
                            "settled by that connection, or once that connection has gone")
                 .arg(numbers[1]));
    QCOMPARE(group.database(1).query(recorded), (QList<QStringList> {{numbers[1], "1"}}));
    link.reset();
    // The server lets go of the attachment once it finds the link closed.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return settling->settleLimboTransaction(numbers[1].toLongLong(),
                                                    LimboSettlement::Commit)
                == Success;
        },
        30'000));
    QCOMPARE(group.database(1).query(readLines), (QList<QStringList> {{"1", numbers[1]}}));
}

void TestDistributedTransaction::linkLostInPhaseTwo_data()
{
    QTest::addColumn<bool>("answerLost");
    QTest::newRow("link cut before the commit gets there") << false;
    QTest::newRow("commit done, its answer lost") << true;
}

// Phase two goes on past a participant whose link breaks; that one is in doubt: in limbo when
// the commit never got there, committed when only the answer was lost.
void TestDistributedTransaction::linkLostInPhaseTwo()
{
    QFETCH(bool, answerLost);
    using enum GroupHost;
    FirebirdTestGroup group;
    if (!group.create({File, FirstServer, SecondServer}, ledger, m_servers))
        return;
    BreakableLink link(group.server(1)->port());
    QVERIFY(!link.port().isEmpty());
    Participants participants;
    if (!participants.connect(
            m_driver.get(), group,
            {group.database(0).database(),
             QStringLiteral("localhost/%1:%2").arg(link.port(), group.database(1).path()),
             group.database(2).database()}))
        return;

    QCOMPARE(participants.begin(), Success);
    const QStringList numbers = participants.insertEach();
    QCOMPARE(participants.transaction->prepare(), Success);
    if (answerLost)
        link.loseNextAnswer();
    else
        link.cut();

    QCOMPARE(participants.transaction->commit(), ConnectionFailed);
    QCOMPARE(participants.failedParticipant(), 1);
    QVERIFY2(participants.message().startsWith("Error "), qPrintable(participants.message()));
    QCOMPARE(participants.states(),
             (QList<State> {State::Committed, State::InDoubt, State::Committed}));
    // Ended: what stays in doubt is settled by number.
    QCOMPARE(participants.transaction->commit(), InvalidTransactionId);
    QCOMPARE(participants.transaction->rollback(), InvalidTransactionId);
    for (const qsizetype i : {0, 2}) {
        QCOMPARE(group.database(i).query(readLines),
                 (QList<QStringList> {{QString::number(i), numbers[i]}}));
        QCOMPARE(group.database(i).query(recorded), QList<QStringList>());
    }
    FirebirdTestDatabase &lost = group.database(1);
    if (answerLost) {
        QCOMPARE(lost.query(readLines), (QList<QStringList> {{"1", numbers[1]}}));
        QCOMPARE(lost.query(recorded), QList<QStringList>());
        return;
    }
    QCOMPARE(lost.query(recorded), (QList<QStringList> {{numbers[1], "1"}}));
    Outcome failure;
    const auto settling = connectTo(m_driver.get(), lost.database(), lost.password(), {}, &failure);
    QVERIFY2(settling, qPrintable(failure.message));
    QCOMPARE(settling->settleLimboTransaction(numbers[1].toLongLong(), LimboSettlement::Commit),
             Success);
    QCOMPARE(lost.query(readLines), (QList<QStringList> {{"1", numbers[1]}}));
}

void TestDistributedTransaction::lockWaitingAndCancel_data()
{
    QTest::addColumn<GroupHost>("host");
    QTest::addColumn<bool>("waitOnLocks");
    QTest::newRow("file, waiting, cancelled") << GroupHost::File << true;
    QTest::newRow("server, waiting, cancelled") << GroupHost::FirstServer << true;
    QTest::newRow("file, not waiting") << GroupHost::File << false;
    QTest::newRow("server, not waiting") << GroupHost::FirstServer << false;
}

// Each participant waits on locks as its own connection says, and a statement waiting in the
// distributed transaction is cancelled from another thread as any other.
void TestDistributedTransaction::lockWaitingAndCancel()
{
    QFETCH(GroupHost, host);
    QFETCH(bool, waitOnLocks);
    FirebirdTestGroup group;
    if (!group.create({GroupHost::File, host}, ledger + "insert into T values ('held');",
                      m_servers))
        return;
    FirebirdTestDatabase &held = group.database(1);

    // Another user holds the line, uncommitted.
    using namespace bareclient;
    IMaster *master = loadClient();
    QVERIFY(master);
    ThrowStatusWrapper status(master->getStatus());
    IAttachment *holder = nullptr;
    ITransaction *holding = nullptr;
    try {
        holder = attach(master, status, held.database().toUtf8().constData(), "SYSDBA",
                        held.password().isEmpty() ? nullptr : held.password().toUtf8().constData());
        holding = startTransaction(holder, status);
        holder->execute(&status, holding, 0, "update T set A = 'changed'", 3, nullptr, nullptr,
                        nullptr, nullptr);
    } catch (const FbException &failure) {
        QFAIL(failureText(master, failure).c_str());
    }

    Participants participants;
    Outcome failure;
    participants.connections.push_back(
        connectTo(m_driver.get(), group.database(0).database(), {}, {}, &failure));
    participants.connections.push_back(
        connectTo(m_driver.get(), held.database(), held.password(),
                  {{ConnectionOption::WaitOnLocks, waitOnLocks ? 1 : 0}}, &failure));
    QVERIFY2(participants.connections[0] && participants.connections[1],
             qPrintable(failure.message));
    QCOMPARE(m_driver->getDistributedTransaction(participants.transaction.receive()), Success);
    QCOMPARE(participants.begin(), Success);
    QCOMPARE(run(participants[0], insertLine, {"0"}).code, Success);

    const QString update = QStringLiteral("update T set A = 'mine'");
    if (waitOnLocks) {
        std::future<Run> waiting
            = std::async(std::launch::async, [&] { return run(participants[1], update); });
        // Cancelled once it waits: a server is told of a cancel without saying whether anything
        // ran.
        const QDeadlineTimer deadline(60'000);
        bool seenWaiting = false;
        while (!seenWaiting && !deadline.hasExpired())
            seenWaiting = held.query("select count(*) from MON$STATEMENTS where MON$STATE = 1"
                                     " and MON$ATTACHMENT_ID <> current_connection"
                                     " and MON$SQL_TEXT containing 'mine'")
                == QList<QStringList> {{"1"}};
        bool cancelled = false;
        QCOMPARE(participants[1]->cancel(&cancelled), Success);
        if (!seenWaiting || !cancelled) {
            // Let the statement through, so that the test ends.
            holding->rollback(&status);
            waiting.wait();
            QFAIL("the statement was never seen waiting, or not cancelled");
        }
        const Run stopped = waiting.get();
        QCOMPARE(stopped.code, SqlError);
        QCOMPARE(stopped.message, QStringLiteral("operation was cancelled"));
    } else {
        const Run refused = run(participants[1], update);
        QCOMPARE(refused.code, SqlError);
        QVERIFY2(refused.message.startsWith("deadlock\n-update conflicts with concurrent update"),
                 qPrintable(refused.message));
    }
    QCOMPARE(participants.transaction->rollback(), Success);
    try {
        holding->rollback(&status);
        holder->detach(&status);
    } catch (const FbException &failure) {
        QFAIL(failureText(master, failure).c_str());
    }
    status.dispose();
    for (qsizetype i = 0; i < group.size(); ++i)
        QCOMPARE(group.database(i).query("select A from T"), QList<QStringList> {{"held"}});
}

void TestDistributedTransaction::participantsLeaving_data()
{
    QTest::addColumn<bool>("afterPhaseOne");
    QTest::addColumn<bool>("disconnected"); // or the whole transaction released
    QTest::newRow("disconnected before phase one") << false << true;
    QTest::newRow("released before phase one") << false << false;
    QTest::newRow("disconnected after phase one") << true << true;
    QTest::newRow("released after phase one") << true << false;
}

// What becomes of a transaction whose participant disconnects, or that is let go undecided.
void TestDistributedTransaction::participantsLeaving()
{
    QFETCH(bool, afterPhaseOne);
    QFETCH(bool, disconnected);
    FirebirdTestGroup group;
    if (!group.create({GroupHost::File, GroupHost::File, GroupHost::File}, ledger, m_servers))
        return;
    Participants participants;
    if (!participants.connect(m_driver.get(), group))
        return;
    QCOMPARE(participants.begin(), Success);
    const QStringList numbers = participants.insertEach();
    if (afterPhaseOne)
        QCOMPARE(participants.transaction->prepare(), Success);

    if (disconnected) {
        // Firebird detaches no attachment with a transaction open.
        QCOMPARE(participants[1]->disconnect(), Success);
        QList<State> expected = repeated(afterPhaseOne ? State::Prepared : State::RolledBack, 3);
        if (afterPhaseOne)
            expected[1] = State::InDoubt;
        QCOMPARE(participants.states(), expected);
    } else {
        participants.transaction.reset();
    }
    // Every attachment lets go of the files, so that each is read as another process would.
    for (std::size_t i = 0; i < participants.size(); ++i)
        QCOMPARE(participants[i]->disconnect(), Success);
    for (qsizetype i = 0; i < group.size(); ++i) {
        if (afterPhaseOne) {
            QCOMPARE(group.database(i).query(recorded), (QList<QStringList> {{numbers[i], "1"}}));
        } else {
            QCOMPARE(group.database(i).query(readLines), QList<QStringList>());
            QCOMPARE(group.database(i).query(recorded), QList<QStringList>());
        }
    }
}

// Firebird's coordinator leaves the transactions it started before a refusing database open and
// out of reach, which keeps their attachments from detaching: none may be left.
void TestDistributedTransaction::startRefusedByOneDatabase()
{
    FirebirdTestGroup group;
    if (!group.create({GroupHost::File, GroupHost::File, GroupHost::File}, ledger, m_servers))
        return;
    Participants participants;
    if (!participants.connect(m_driver.get(), group))
        return;
    QCOMPARE(run(participants[1],
                 "select rdb$set_context('USER_SESSION', 'CLOSED', '1') from RDB$DATABASE")
                 .code,
             Success);

    QCOMPARE(participants.begin(), SqlError);
    QCOMPARE(participants.failedParticipant(), 1);
    QVERIFY2(participants.message().contains("closed for the year-end"),
             qPrintable(participants.message()));
    for (std::size_t i = 0; i < participants.size(); ++i)
        QCOMPARE(participants[i]->disconnect(), Success);
}

void TestDistributedTransaction::misuseIsRefused()
{
    FirebirdTestGroup group;
    if (!group.create({GroupHost::File, GroupHost::File}, ledger, m_servers))
        return;
    Participants participants;
    if (!participants.connect(m_driver.get(), group))
        return;
    ISQLDistributedTransaction &transaction = *participants.transaction.get();
    QCOMPARE(transaction.prepare(), InvalidTransactionId);
    QCOMPARE(participants.failedParticipant(), -1);

    // One connection, or one listed twice, is no distributed transaction.
    ISQLConnection *twice[] = {participants[0], participants[0]};
    const TransIsolation isolations[] = {RepeatableRead, RepeatableRead};
    QCOMPARE(transaction.begin(twice, isolations, 1), InvalidParameter);
    QCOMPARE(transaction.begin(twice, isolations, 2), InvalidParameter);
    QCOMPARE(participants.failedParticipant(), 1);
    // A connection in a transaction of its own.
    QCOMPARE(participants[1]->beginTransaction(ReadCommitted), Success);
    QCOMPARE(participants.begin(), LocalTransactionActive);
    QCOMPARE(participants.failedParticipant(), 1);
    QCOMPARE(participants[1]->rollback(), Success);

    QCOMPARE(participants.begin(), Success);
    QCOMPARE(participants.begin(), LocalTransactionActive);
    // A participant alone neither begins, nor commits, nor rolls back.
    QCOMPARE(participants[0]->beginTransaction(ReadCommitted), LocalTransactionActive);
    QCOMPARE(participants[0]->commit(), NotSupported);
    QCOMPARE(participants[0]->rollback(), NotSupported);
    QCOMPARE(transaction.commit(), InvalidTransactionId);
    QVERIFY2(participants.message().contains("commit follows prepare"),
             qPrintable(participants.message()));

    const QStringList numbers = participants.insertEach();
    QCOMPARE(transaction.prepare(), Success);
    QCOMPARE(transaction.prepare(), Success);
    // Settled from another connection while this one holds it, it would be committed after all.
    const auto other = connectTo(m_driver.get(), group.database(0).database());
    QVERIFY(other);
    QCOMPARE(other->settleLimboTransaction(numbers[0].toLongLong(), LimboSettlement::Rollback),
             SqlError);
    QVERIFY2(messageOf(other.get()).contains("held by a connection that is still open"),
             qPrintable(messageOf(other.get())));
    QCOMPARE(transaction.commit(), Success);
    QCOMPARE(transaction.rollback(), InvalidTransactionId);
    QCOMPARE(participants.message(), QStringLiteral("The distributed transaction has ended"));
    State state;
    QCOMPARE(transaction.getParticipantState(2, &state), OutOfRange);
}

TARNWICK_TEST_GUILESS_MAIN(TestDistributedTransaction)
#include "tst_distributedtransaction.moc"
