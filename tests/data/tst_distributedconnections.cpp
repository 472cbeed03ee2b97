/*
 * Runs a commit spanning two or three databases through named connections and checks what each
 * database holds afterwards. Most cases share one path: a group of databases is filled with the
 * ledger script, useGroup writes a connections file and builds one set of components per company,
 * a TDistributedTransaction is laid over their connections, and recode does the work on each. The
 * transaction is then prepared and committed, or made to fail by a refusal, a cut link, a closed
 * connection or a cancelled statement. Participants are numbered from zero, in the order of the
 * connections handed to the transaction.
 */
#include "BareClient.h"
#include "BreakableLink.h"
#include "ConnectionFiles.h"
#include "DataComponents.h"
#include "DistributedTransaction.h"
#include "FirebirdTestGroup.h"
#include "LimboTransactions.h"
#include "NamedConnections.h"
#include "PrepareProbe.h"
#include "SQLConnection.h"
#include "SQLDataSet.h"
#include "SQLQuery.h"
#include "TestMain.h"
#include "core/Failure.h"

#include <QSet>
#include <QTest>

#include <future>
#include <memory>

using namespace connectionfiles;
using sqldriver::ParticipantState;

// The data tables carry both list types as columns, and Qt Test stores those as meta-types, so
// QFETCH gets them back with their exact type.
Q_DECLARE_METATYPE(QList<GroupHost>)
Q_DECLARE_METATYPE(QList<TLimboParticipant>)

namespace {

// The chart of accounts and the ledger of one company of a group, with the commit trigger a
// database closed for the year-end refuses with. CLERK is the ledger's clerk on a server.
const QString ledger = QStringLiteral(R"(
create table ACC_MAST (ACC_NO varchar(10), ACC_NAME varchar(40));
insert into ACC_MAST values ('1103', '零用金');
insert into ACC_MAST values ('1103', '零用金');
create table T (A varchar(20));
create exception E_REFUSED 'closed for the year-end';
set term ^;
create trigger T_REFUSE on transaction commit as
begin
  if (rdb$get_context('USER_TRANSACTION', 'REFUSE') = '1') then exception E_REFUSED;
end^
set term ;^
grant select, insert, update, delete on ACC_MAST to CLERK;
grant select, insert, update, delete on T to CLERK;
)");

// addUsers creates the users with these passwords and limboListedAndSettled logs in with them, so
// both must take them from here.
const QString clerkPassword = QStringLiteral("clerk-pw-7");
const QString strangerPassword = QStringLiteral("stranger-pw-3");
// RDB$RECORD_VERSION is the number of the transaction that wrote the row. Reading it beside the
// values shows that a change was made inside the participant's own transaction, not in some other
// one.
const QString lines
    = QStringLiteral("select ACC_NO, ACC_NAME, RDB$RECORD_VERSION from ACC_MAST order by 1");
// Firebird keeps a row here for a transaction that went through phase one; state 1 is one still in
// limbo.
const QString recorded
    = QStringLiteral("select RDB$TRANSACTION_ID, RDB$TRANSACTION_STATE from RDB$TRANSACTIONS");

// The connections of a group's companies, one named connection each, as the engine makes them.
const QStringList companyNames {"Halvane", "Second company", "Third company"};

// One company's data components, made as the window makes its own.
struct Company
{
    // Members are built in the order they are declared, so the owner must stand before data, whose
    // construction takes its address. A QObject cannot be copied or moved, and so neither can a
    // Company; that is why Companies holds pointers.
    QObject owner;
    TDataComponents data;
    explicit Company(const QString &name)
        : data(TDataComponents::create(&owner, name))
    { }
};

using Companies = std::vector<std::unique_ptr<Company>>;

// The order of the list decides each participant's index: participantState(1) and a failure's
// participant() of 1 both mean companies[1]. The pointers stay owned by the components, so the
// companies must outlive a transaction built from this list.
QList<TSQLConnection *> connectionsOf(const Companies &companies)
{
    QList<TSQLConnection *> connections;
    for (const auto &company : companies)
        connections.append(company->data.SQLConnection1);
    return connections;
}

// The engine's run on one company: its witness, its read of the lines, its two statements.
QString recode(TDataComponents &data)
{
    // Returns the number of the transaction the work ran in, or an empty string when a count was
    // not as expected. Callers compare that number with the record versions and with
    // RDB$TRANSACTIONS.
    TSQLDataSet &read = *data.SQLDataSet1;
    // MON$DATABASE has a single row, so the query yields exactly one transaction number.
    read.setCommandText("select CURRENT_TRANSACTION from MON$DATABASE");
    read.open();
    const QString number = QString::fromUtf8(read.fieldValue(0).utf8.toByteArray());
    read.close();
    read.setCommandText("select RDB$DB_KEY, ACC_NAME from ACC_MAST where ACC_NO = :OLD");
    read.params().setValue("OLD", "1103");
    // Counted by walking to the end. The ledger script inserts the same line twice, so 2 is
    // expected here and from both updates.
    int found = 0;
    for (read.open(); !read.eof(); read.next())
        ++found;
    read.close();
    TSQLQuery &write = *data.SQLQuery1;
    // The query object serves two statements in turn, so its text is emptied before each one is
    // added.
    write.sql().clear();
    write.sql().add("update ACC_MAST set ACC_NAME = :NAME where ACC_NO = :OLD");
    write.params().setValue("NAME", QStringLiteral("現金"));
    write.params().setValue("OLD", "1103");
    // The name has to change before the number does: both statements look for the old number, and
    // once the second has run no row carries 1103, so a rename after it would touch 0 rows.
    const qint64 named = write.execSql();
    write.sql().clear();
    write.sql().add("update ACC_MAST set ACC_NO = :NEW where ACC_NO = :OLD");
    write.params().setValue("NEW", "1101");
    write.params().setValue("OLD", "1103");
    // The second update runs inside this condition, and only when the first two counts were 2.
    // With 2 read and 2 renamed it renumbers 2 rows and the transaction number is returned; a
    // count of 1 anywhere gives the empty string.
    if (found != 2 || named != 2 || write.execSql() != 2)
        return {};
    return number;
}

// Makes the commit trigger refuse this one company. The value sits in the USER_TRANSACTION
// context, which belongs to the current transaction, so it has to be set after begin(), and it
// touches neither the other participants nor a later transaction.
void askRefusal(TDataComponents &data)
{
    TSQLDataSet &read = *data.SQLDataSet1;
    read.setCommandText(
        "select rdb$set_context('USER_TRANSACTION', 'REFUSE', '1') from RDB$DATABASE");
    // The select is run for its side effect, so its value is not looked at.
    read.open();
    read.close();
}

// What the query in lines must return after a committed recode: the duplicate line twice, each
// with the new number, the new name and the transaction that wrote it.
QList<QStringList> recoded(const QString &number)
{
    return {{"1101", QStringLiteral("現金"), number}, {"1101", QStringLiteral("現金"), number}};
}

// Turns a TFailure into its message. An action that raises nothing gives an empty string, so
// comparing the result with an expected message also fails when the refusal never came. Exceptions
// of other types pass through.
template<typename Action> QString failureOf(Action action)
{
    try {
        action();
    } catch (const TFailure &failure) {
        return failure.message();
    }
    return {};
}

} // namespace

// Transactions over several databases as the engine runs them: through the data components of
// several named connections of one connections file, against embedded files and private
// servers; what each database holds is read back through the bare client.
class TestDistributedConnections : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around every row of a data table, not just once per function.
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name ending in _data: that one fills the
    // table, then the test runs once per row. The suffix must therefore follow a rename.
    void keptThroughTheComponents_data();
    void keptThroughTheComponents();
    void participantEndsNothingAlone();
    void beginNamesWhatCannotOpen();
    void closingAParticipantEndsTheWhole();
    void refusalNamesTheParticipant_data();
    void refusalNamesTheParticipant();
    void lostParticipant_data();
    void lostParticipant();
    void limboListedAndSettled_data();
    void limboListedAndSettled();
    void cancelledOnAParticipant_data();
    void cancelledOnAParticipant();
    void descriptionRead_data();
    void descriptionRead();

private:
    // Writes a connections file with a section for each database, named after companyNames, as
    // the user given (SYSDBA by default, with the database's own password), points the user's
    // values at it and makes the companies' components.
    Companies useGroup(FirebirdTestGroup &group, const QStringList &databases = {},
                       const QString &userName = QStringLiteral("SYSDBA"),
                       const QString &password = {});
    // The ledger's clerk, and a user with no rights at all, on each server the group uses.
    bool addUsers(FirebirdTestGroup &group);

    // Belongs to the test object rather than to a group, so the same servers are handed to each
    // group.create().
    FirebirdTestServers m_servers;
    // Firebird users belong to a server, not to one database, so they outlast a group. This
    // remembers where they exist, since creating them a second time would fail.
    QSet<const FirebirdTestServer *> m_serversWithUsers;
    // Holds the two configuration files; Qt deletes the folder together with the test object.
    QTemporaryDir m_folder;
};

void TestDistributedConnections::init()
{
    QVERIFY(m_folder.isValid());
    clearAll();
}

// Also runs when the test function failed or returned early, so the clearing does not depend on
// how a test ended.
void TestDistributedConnections::cleanup()
{
    clearAll();
}

// An empty databases list means each database under its own name, and an empty password means each
// database's own. A list that is given needs an entry for every database, and a group can be no
// larger than companyNames, since both are indexed by the same i.
Companies TestDistributedConnections::useGroup(FirebirdTestGroup &group,
                                               const QStringList &databases,
                                               const QString &userName, const QString &password)
{
    QByteArray connections;
    for (qsizetype i = 0; i < group.size(); ++i)
        connections += section(
            companyNames[i], databases.isEmpty() ? group.database(i).database() : databases[i],
            userName, password.isEmpty() ? group.database(i).password() : password);
    // Each call overwrites the files of the test before, so the sections always match the current
    // group.
    writeFile(m_folder.filePath("connections.ini"), connections);
    writeFile(m_folder.filePath("drivers.ini"), firebirdDrivers);
    setRegistryValue("Connection Registry File", m_folder.filePath("connections.ini"));
    setRegistryValue("Driver Registry File", m_folder.filePath("drivers.ini"));
    // The components come last, once both files are written and the registry values point at them.
    Companies companies;
    for (qsizetype i = 0; i < group.size(); ++i)
        companies.push_back(std::make_unique<Company>(companyNames[i]));
    return companies;
}

bool TestDistributedConnections::addUsers(FirebirdTestGroup &group)
{
    for (qsizetype i = 0; i < group.size(); ++i) {
        // A null server means the database has none to hold users. One already in the set is
        // skipped too, whether it comes from this group or from an earlier row.
        const FirebirdTestServer *server = group.server(i);
        if (!server || m_serversWithUsers.contains(server))
            continue;
        if (!group.database(i).runScript(QStringLiteral("create user CLERK password '%1';\n"
                                                        "create user STRANGER password '%2';\n")
                                             .arg(clerkPassword, strangerPassword)))
            return false;
        // Noted after the script succeeded, so a server where it failed is not taken for one that
        // has the users.
        m_serversWithUsers.insert(server);
    }
    return true;
}

void TestDistributedConnections::keptThroughTheComponents_data()
{
    QTest::addColumn<QList<GroupHost>>("hosts");
    using enum GroupHost;
    QTest::newRow("three files") << QList {File, File, File};
    // Mixes an embedded file with databases reached through servers, so the two phases must work
    // across both kinds of attachment.
    QTest::newRow("a file and two servers") << QList {File, FirstServer, SecondServer};
}

// The engine's run code on each company, unchanged, inside one transaction over all of them.
void TestDistributedConnections::keptThroughTheComponents()
{
    QFETCH(QList<GroupHost>, hosts);
    FirebirdTestGroup group;
    if (!group.create(hosts, ledger, m_servers))
        return;
    const Companies companies = useGroup(group);
    // Declared after the companies, so it is destroyed before them, while the connections it
    // points to still exist. The group, declared first, goes last.
    TDistributedTransaction transaction(connectionsOf(companies));

    transaction.begin(sqldriver::RepeatableRead);
    QVERIFY(transaction.isActive());
    QStringList numbers;
    for (const auto &company : companies)
        numbers.append(recode(company->data));
    // recode answers a miscount with an empty string, which this comparison finds.
    QVERIFY(!numbers.contains(QString()));
    // The numbers must differ from company to company; if two were equal, a number checked against
    // the wrong database would pass unseen. Three companies must give a set of 3.
    QCOMPARE(QSet<QString>(numbers.begin(), numbers.end()).size(), group.size());
    transaction.prepare();
    // Between the phases each database must show exactly one recorded transaction, in limbo, under
    // the number recode read there.
    for (qsizetype i = 0; i < group.size(); ++i)
        QCOMPARE(group.database(i).query(recorded), (QList<QStringList> {{numbers[i], "1"}}));
    transaction.commit();
    QVERIFY(!transaction.isActive());
    for (qsizetype i = 0; i < group.size(); ++i) {
        QCOMPARE(transaction.participantState(i), ParticipantState::Committed);
        QCOMPARE(group.database(i).query(lines), recoded(numbers[i]));
    }
    // Each connection is its own again.
    companies[1]->data.SQLConnection1->beginTransaction();
    // beginTransaction() raises a failure on a connection that still takes part, as
    // participantEndsNothingAlone shows, so this plain pair proves the release.
    companies[1]->data.SQLConnection1->rollback();
}

void TestDistributedConnections::participantEndsNothingAlone()
{
    FirebirdTestGroup group;
    if (!group.create({GroupHost::File, GroupHost::File}, ledger, m_servers))
        return;
    const Companies companies = useGroup(group);
    TDistributedTransaction transaction(connectionsOf(companies));
    transaction.begin();
    // Work is done on the first company alone; the second takes part without having changed
    // anything and must end with the whole all the same.
    QVERIFY(!recode(companies[0]->data).isEmpty());
    TSQLConnection &participant = *companies[0]->data.SQLConnection1;
    QCOMPARE(participant.distributedTransaction(), &transaction);

    const QString prefix = QStringLiteral(
        "SQLConnection1: The connection takes part in a distributed transaction, which ");
    // The refusals share the prefix and differ in the ending, so a call answered with another
    // call's message is noticed.
    QCOMPARE(failureOf([&] { participant.commit(); }), prefix + "commits as a whole");
    QCOMPARE(failureOf([&] { participant.rollback(); }), prefix + "rolls back as a whole");
    QCOMPARE(failureOf([&] { participant.beginTransaction(); }), prefix + "is its transaction");
    QCOMPARE(failureOf([&] { participant.settleLimboTransaction(1, {}); }),
             prefix + "ends before the connection settles a transaction");
    // The refused calls must not have disturbed the whole.
    QVERIFY(transaction.isActive());

    // After a failure the engine rolls back on the connection it ran on: that is the whole.
    participant.rollbackAfterFailure();
    QVERIFY(!transaction.isActive());
    QCOMPARE(participant.distributedTransaction(), nullptr);
    for (qsizetype i = 0; i < group.size(); ++i) {
        QCOMPARE(transaction.participantState(i), ParticipantState::RolledBack);
        // In the first database recode had moved both rows to 1101, so a count of 2 under 1103
        // shows them restored. In the second it shows they were never touched.
        QCOMPARE(group.database(i).query("select count(*) from ACC_MAST where ACC_NO = '1103'"),
                 QList<QStringList> {{"2"}});
    }
    // The object outlives its transaction, and a commit on it must then fail rather than pass
    // silently.
    QCOMPARE(failureOf([&] { transaction.commit(); }),
             "Driver Error: [0x0010]: Invalid Transaction ID\r\n"
             "SQL Server Error: The distributed transaction has ended");
}

void TestDistributedConnections::beginNamesWhatCannotOpen()
{
    FirebirdTestGroup group;
    if (!group.create({GroupHost::File, GroupHost::File, GroupHost::File}, ledger, m_servers))
        return;
    // The third section names a path that cannot be opened, while the first two are good, so
    // begin() fails at the last participant. The list is not const because a company is added
    // further down.
    Companies companies
        = useGroup(group, {group.database(0).path(), group.database(1).path(), "/nowhere/x.fdb"});
    {
        // The inner scope destroys this transaction before another one takes in the first
        // company's connection again.
        TDistributedTransaction transaction(connectionsOf(companies));
        try {
            transaction.begin();
            QFAIL("begun");
        } catch (const TParticipantConnectionLost &lost) {
            // Counted from zero, so 2 is the third company.
            QCOMPARE(lost.participant(), 2);
            QVERIFY2(lost.message().startsWith("Driver Error: [0x0015]: Connection failed\r\n"),
                     qPrintable(lost.message()));
        }
        QVERIFY(!transaction.isActive());
        // The participants that could be opened must be released as well, not just the one that
        // failed.
        QCOMPARE(companies[0]->data.SQLConnection1->distributedTransaction(), nullptr);
    }
    // A name the file does not hold keeps its own refusal, which names it.
    companies.push_back(std::make_unique<Company>("Fourth company"));
    // The new company stands at index 3, but the file has three sections. Its components can be
    // made all the same; the unknown name comes to light in begin().
    TDistributedTransaction transaction(
        {companies[0]->data.SQLConnection1, companies[3]->data.SQLConnection1});
    try {
        transaction.begin();
        QFAIL("begun");
    } catch (const TUnknownConnection &unknown) {
        QCOMPARE(unknown.name(), "Fourth company");
        // The failure also carries the names the file does hold, in the file's order.
        QCOMPARE(unknown.names(), companyNames);
    }
}

// Before phase one, a participant's connection closed rolls the whole back: the others are their
// own again.
void TestDistributedConnections::closingAParticipantEndsTheWhole()
{
    FirebirdTestGroup group;
    if (!group.create({GroupHost::File, GroupHost::File}, ledger, m_servers))
        return;
    const Companies companies = useGroup(group);
    TDistributedTransaction transaction(connectionsOf(companies));
    transaction.begin();
    // Both companies have changes pending, so a rollback that reached just one of them would show
    // in the counts.
    for (const auto &company : companies)
        QVERIFY(!recode(company->data).isEmpty());
    companies[1]->data.SQLConnection1->close();

    TSQLConnection &other = *companies[0]->data.SQLConnection1;
    // Asked straight after the close, before anything else touches the transaction: this would
    // raise a failure if closing one participant had not already released the other.
    other.beginTransaction();
    other.rollback();
    QVERIFY(!transaction.isActive());
    for (qsizetype i = 0; i < group.size(); ++i) {
        QCOMPARE(transaction.participantState(i), ParticipantState::RolledBack);
        QCOMPARE(group.database(i).query("select count(*) from ACC_MAST where ACC_NO = '1103'"),
                 QList<QStringList> {{"2"}});
    }
}

void TestDistributedConnections::refusalNamesTheParticipant_data()
{
    QTest::addColumn<QList<GroupHost>>("hosts");
    using enum GroupHost;
    QTest::newRow("three files") << QList {File, File, File};
    QTest::newRow("a file and two servers") << QList {File, FirstServer, SecondServer};
}

void TestDistributedConnections::refusalNamesTheParticipant()
{
    QFETCH(QList<GroupHost>, hosts);
    FirebirdTestGroup group;
    if (!group.create(hosts, ledger, m_servers))
        return;
    const Companies companies = useGroup(group);
    TDistributedTransaction transaction(connectionsOf(companies));
    transaction.begin(sqldriver::RepeatableRead);
    for (const auto &company : companies)
        QVERIFY(!recode(company->data).isEmpty());
    // The middle participant refuses, so there is one before it that has already been prepared
    // when phase one stops.
    askRefusal(companies[1]->data);

    try {
        transaction.prepare();
        QFAIL("prepared");
    } catch (const TParticipantFailure &failure) {
        QCOMPARE(failure.participant(), 1);
        // The beginning and the exception's own text are checked apart, which leaves whatever the
        // server writes between them free to vary.
        QVERIFY2(failure.message().startsWith("Driver Error: [0x0065]: SQL Error\r\n"
                                              "SQL Server Error: exception "),
                 qPrintable(failure.message()));
        QVERIFY2(failure.message().contains("closed for the year-end"),
                 qPrintable(failure.message()));
    }
    // Phase one goes through the participants in order: the first had prepared, the second raised
    // its exception and stayed active.
    QCOMPARE(transaction.participantState(0), ParticipantState::Prepared);
    QCOMPARE(transaction.participantState(1), ParticipantState::Active);
    // Has to undo participants in different states. One that is prepared does not vanish by
    // itself, so leaving it out would keep it in limbo, which the last check looks for.
    transaction.rollbackAfterFailure();
    QVERIFY(!transaction.isActive());
    for (qsizetype i = 0; i < group.size(); ++i) {
        QCOMPARE(transaction.participantState(i), ParticipantState::RolledBack);
        QCOMPARE(group.database(i).query("select count(*) from ACC_MAST where ACC_NO = '1103'"),
                 QList<QStringList> {{"2"}});
        // No participant is left in limbo.
        QCOMPARE(group.database(i).query(recorded + " where RDB$TRANSACTION_STATE = 1"),
                 QList<QStringList>());
    }
}

void TestDistributedConnections::lostParticipant_data()
{
    QTest::addColumn<bool>("inPhaseTwo");
    QTest::newRow("before phase one") << false;
    QTest::newRow("in phase two") << true;
}

// A participant whose link breaks is named and its connection closed; it stays closed until the
// transaction has ended, then the engine settles what stayed in doubt on it.
void TestDistributedConnections::lostParticipant()
{
    QFETCH(bool, inPhaseTwo);
    using enum GroupHost;
    FirebirdTestGroup group;
    if (!group.create({File, FirstServer, SecondServer}, ledger, m_servers))
        return;
    // Passes traffic on to the second database's server and can be cut, which is why that
    // participant has to be on a server and not in a file.
    BreakableLink link(group.server(1)->port());
    QVERIFY(!link.port().isEmpty());
    // The connection of the second company alone goes through the link's port. The checks made
    // through group.database(1) use the server's own address, so they still work after the cut.
    const Companies companies
        = useGroup(group,
                   {group.database(0).database(),
                    QStringLiteral("localhost/%1:%2").arg(link.port(), group.database(1).path()),
                    group.database(2).database()});
    TSQLConnection &lost = *companies[1]->data.SQLConnection1;
    TDistributedTransaction transaction(connectionsOf(companies));
    transaction.begin(sqldriver::RepeatableRead);
    QStringList numbers;
    for (const auto &company : companies)
        numbers.append(recode(company->data));
    if (inPhaseTwo)
        transaction.prepare();
    // The client learns of the cut at its next call. The section keeps naming the link's port and
    // limbo is listed through the same connection later, so the link must let a new connection
    // through after breaking the old one.
    link.cut();

    try {
        if (inPhaseTwo)
            transaction.commit();
        else
            transaction.prepare();
        QFAIL("the link was not missed");
    } catch (const TParticipantConnectionLost &failure) {
        QCOMPARE(failure.participant(), 1);
        QVERIFY2(failure.message().startsWith("Driver Error: [0x0015]: Connection failed\r\n"
                                              "SQL Server Error: Error "),
                 qPrintable(failure.message()));
    }
    QVERIFY(!lost.isOpen());
    // Before phase one the whole is still open after the loss: the connection refuses to reopen
    // and the caller must roll back. In phase two commit() raises the failure although it has
    // finished the others, so nothing is left to end.
    if (!inPhaseTwo) {
        QCOMPARE(failureOf([&] { lost.open(); }),
                 "SQLConnection1: The connection was lost in the middle of a distributed "
                 "transaction; it opens again once that transaction has ended");
        transaction.rollbackAfterFailure();
    }
    QVERIFY(!transaction.isActive());
    // The participants that stayed reachable follow the decision: committed once all had prepared,
    // rolled back otherwise. The lost one is in doubt either way, as its outcome could not be
    // seen.
    const ParticipantState ended
        = inPhaseTwo ? ParticipantState::Committed : ParticipantState::RolledBack;
    QCOMPARE(transaction.participantState(0), ended);
    QCOMPARE(transaction.participantState(1), ParticipantState::InDoubt);
    QCOMPARE(transaction.participantState(2), ended);

    // What stayed in doubt: nothing got there before phase one; phase two never got there.
    const QList<TLimboTransaction> limbo = limbotransactions::list(lost);
    // A server drops the unprepared work of a client that disappears, which leaves 0 entries. A
    // prepared transaction stays until someone settles it, which leaves 1.
    QCOMPARE(limbo.size(), inPhaseTwo ? 1 : 0);
    if (!inPhaseTwo) {
        QCOMPARE(group.database(1).query("select count(*) from ACC_MAST where ACC_NO = '1103'"),
                 QList<QStringList> {{"2"}});
        return;
    }
    // The limbo entry carries the same number recode read as CURRENT_TRANSACTION, so it can be
    // matched with the run that left it.
    QCOMPARE(limbo[0].number, numbers[1].toLongLong());
    QCOMPARE(limbo[0].state, int(TLimboTransaction::InLimbo));
    // Commit, because the other participants have committed; a rollback here would leave one
    // company's ledger unlike the rest.
    lost.settleLimboTransaction(limbo[0].number, sqldriver::LimboSettlement::Commit);
    for (qsizetype i = 0; i < group.size(); ++i)
        QCOMPARE(group.database(i).query(lines), recoded(numbers[i]));
    // A settled transaction stays in the list with a new state, so code looking for open ones must
    // test the state and not just whether the list is empty.
    QCOMPARE(limbotransactions::list(lost)[0].state, int(TLimboTransaction::Committed));
}

void TestDistributedConnections::limboListedAndSettled_data()
{
    QTest::addColumn<QList<GroupHost>>("hosts");
    QTest::addColumn<QString>("preparedBy");
    QTest::addColumn<QString>("settledBy");
    using enum GroupHost;
    // Files have SYSDBA alone, since addUsers creates no users where there is no server.
    QTest::newRow("files") << QList {File, File} << "SYSDBA"
                           << "SYSDBA";
    QTest::newRow("servers, SYSDBA's transaction settled by the clerk")
        << QList {FirstServer, SecondServer} << "SYSDBA"
        << "CLERK";
    QTest::newRow("servers, the clerk's own") << QList {FirstServer, SecondServer} << "CLERK"
                                              << "CLERK";
    // STRANGER is created without any grant on the ledger's tables, so settling cannot depend on
    // rights to the data concerned.
    QTest::newRow("servers, the clerk's settled by a user with no rights")
        << QList {FirstServer, SecondServer} << "CLERK"
        << "STRANGER";
}

// Any user of a database may list its transactions in limbo and settle them, whoever's they are.
void TestDistributedConnections::limboListedAndSettled()
{
    QFETCH(QList<GroupHost>, hosts);
    QFETCH(QString, preparedBy);
    QFETCH(QString, settledBy);
    FirebirdTestGroup group;
    if (!group.create(hosts, ledger, m_servers) || !addUsers(group))
        return;
    // SYSDBA's password belongs to each database and needs the index; the two added users have the
    // same one on every server.
    const auto passwordOf = [&](const QString &user, qsizetype i) {
        return user == "CLERK"   ? clerkPassword
            : user == "STRANGER" ? strangerPassword
                                 : group.database(i).password();
    };
    QList<ProbeDatabase> databases;
    for (qsizetype i = 0; i < group.size(); ++i)
        databases.append({group.database(i).database(), preparedBy, passwordOf(preparedBy, i)});
    // A separate program does the preparing, because a limbo transaction arises when the client is
    // gone between the phases. It gives one transaction number per database, in the order of the
    // list.
    const QStringList numbers = prepareThenKill(QStringLiteral(TARNWICK_PREPARE_PROBE), databases);
    if (numbers.isEmpty())
        return;

    // For files the empty password lets useGroup take each database's own. For servers one
    // password serves all sections, because whoever settles there is one of the added users.
    const Companies companies = useGroup(
        group, {}, settledBy, hosts[0] == GroupHost::File ? QString() : passwordOf(settledBy, 0));
    QList<TLimboParticipant> participants;
    // The host is left empty because it depends on the computer the test runs on; the names read
    // back are cleared of theirs before the comparison.
    for (qsizetype i = 0; i < group.size(); ++i)
        participants.append({QString(), group.database(i).database(), numbers[i].toLongLong()});
    for (qsizetype i = 0; i < group.size(); ++i) {
        TSQLConnection &connection = *companies[i]->data.SQLConnection1;
        const QList<TLimboTransaction> limbo = limbotransactions::list(connection);
        QCOMPARE(limbo.size(), 1);
        QCOMPARE(limbo[0].number, numbers[i].toLongLong());
        QCOMPARE(limbo[0].state, int(TLimboTransaction::InLimbo));
        // Every participant, as its connection named its database; the host is this computer's.
        QList<TLimboParticipant> named = limbo[0].participants;
        // Each database describes the whole group and not just itself, so either one is enough to
        // find the others. The size is checked before the first entry is read.
        QCOMPARE(named.size(), group.size());
        QVERIFY(!named[0].host.isEmpty());
        for (TLimboParticipant &participant : named)
            participant.host.clear();
        QCOMPARE(named, participants);

        // Settles one database at a time: while the first is being committed, the second is still
        // in limbo, and its description must read the same afterwards.
        connection.settleLimboTransaction(numbers[i].toLongLong(),
                                          sqldriver::LimboSettlement::Commit);
        QCOMPARE(limbotransactions::list(connection)[0].state, int(TLimboTransaction::Committed));
        // The probe's row becomes visible through the commit. Each database holds its own index as
        // text, so the second must give "1", and a mix-up of databases would show.
        QCOMPARE(group.database(i).query("select A from T"),
                 QList<QStringList> {{QString::number(i)}});
    }
}

void TestDistributedConnections::cancelledOnAParticipant_data()
{
    QTest::addColumn<GroupHost>("host");
    QTest::newRow("file") << GroupHost::File;
    QTest::newRow("server") << GroupHost::FirstServer;
}

// The engine stops a run at the system's request by cancelling its statements from another
// thread: a participant's statement stops at once, and the whole is rolled back.
void TestDistributedConnections::cancelledOnAParticipant()
{
    QFETCH(GroupHost, host);
    FirebirdTestGroup group;
    if (!group.create({GroupHost::File, host}, ledger, m_servers))
        return;
    FirebirdTestDatabase &held = group.database(1);
    using namespace bareclient;
    IMaster *master = loadClient();
    QVERIFY(master);
    // With this wrapper a failing client call raises FbException, so the calls below need no check
    // of a status each.
    ThrowStatusWrapper status(master->getStatus());
    // Both are declared outside the try block because the lock is released much later, after the
    // cancellation.
    IAttachment *holder = nullptr;
    ITransaction *holding = nullptr;
    try {
        holder = attach(master, status, held.database().toUtf8().constData(), "SYSDBA",
                        held.password().isEmpty() ? nullptr : held.password().toUtf8().constData());
        holding = startTransaction(holder, status);
        // Left uncommitted on purpose: it locks both rows, so the participant's first update has
        // to wait.
        holder->execute(&status, holding, 0, "update ACC_MAST set ACC_NAME = 'held'", 3, nullptr,
                        nullptr, nullptr, nullptr);
    } catch (const FbException &failure) {
        QFAIL(failureText(master, failure).c_str());
    }

    const Companies companies = useGroup(group);
    TDistributedTransaction transaction(connectionsOf(companies));
    transaction.begin(sqldriver::RepeatableRead);
    QVERIFY(!recode(companies[0]->data).isEmpty());
    // Needs its own thread because recode blocks there: its reads pass, then the first update
    // waits for the holder. The failure comes back as text through the future.
    std::future<QString> waiting = std::async(
        std::launch::async, [&] { return failureOf([&] { recode(companies[1]->data); }); });
    // Cancelling before the statement runs would hit nothing, so the test first watches for it,
    // for a minute at most.
    const QDeadlineTimer deadline(60'000);
    bool seenWaiting = false;
    // The polling query contains the searched text itself, so its own attachment is left out. The
    // holder's update has finished and is no longer active, which leaves the waiting one to make
    // the count 1.
    while (!seenWaiting && !deadline.hasExpired())
        seenWaiting = held.query("select count(*) from MON$STATEMENTS where MON$STATE = 1"
                                 " and MON$ATTACHMENT_ID <> current_connection"
                                 " and MON$SQL_TEXT containing 'update ACC_MAST'")
            == QList<QStringList> {{"1"}};
    // Tells whether a statement was in fact stopped, which the returned Success alone does not
    // say.
    bool cancelled = false;
    QCOMPARE(companies[1]->data.SQLConnection1->cancel(cancelled), sqldriver::Success);
    // The holder lets go first: the destructor of a future from std::async waits for its thread,
    // so returning while the rows are locked could hang the test.
    if (!seenWaiting || !cancelled) {
        holding->rollback(&status);
        waiting.wait();
        QFAIL("the statement was never seen waiting, or not cancelled");
    }
    QCOMPARE(waiting.get(),
             "Driver Error: [0x0065]: SQL Error\r\n"
             "SQL Server Error: operation was cancelled");
    // Comes after get(), when the other thread has finished with the components.
    transaction.rollbackAfterFailure();
    QVERIFY(!transaction.isActive());
    try {
        holding->rollback(&status);
        holder->detach(&status);
    } catch (const FbException &failure) {
        QFAIL(failureText(master, failure).c_str());
    }
    // Disposed of after its last use, since rollback and detach above still report through it.
    status.dispose();
    for (qsizetype i = 0; i < group.size(); ++i)
        QCOMPARE(group.database(i).query("select count(*) from ACC_MAST where ACC_NO = '1103'"),
                 QList<QStringList> {{"2"}});
}

void TestDistributedConnections::descriptionRead_data()
{
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<QList<TLimboParticipant>>("participants");

    // As Firebird 3.0.11 stored it for two databases of one server, on the computer "vm".
    const QByteArray twoOnAServer = QByteArray::fromHex(
        "010102766D02276C6F63616C686F73742F32333530373A2F746D702F67726F75702D70726F62652F7331"
        "2E66646203041300000002276C6F63616C686F73742F32333530373A2F746D702F67726F75702D70726F"
        "62652F73322E66646203040A000000");
    // The number after each database is that participant's own transaction there: 19 in the first,
    // 10 in the second.
    const QList<TLimboParticipant> both {{"vm", "localhost/23507:/tmp/group-probe/s1.fdb", 19},
                                         {"vm", "localhost/23507:/tmp/group-probe/s2.fdb", 10}};
    QTest::newRow("two databases of a server") << twoOnAServer << both;
    QTest::newRow("an item of a later version skipped")
        << QByteArray::fromHex("010102766D0502414202012F0304FFFFFF7F")
        << QList<TLimboParticipant> {{"vm", "/", 0x7FFFFFFF}};
    // Three bytes short, the first participant is still whole, and the second keeps its host and
    // database but gets 0 for its number.
    QTest::newRow("cut short inside the second participant")
        << twoOnAServer.first(twoOnAServer.size() - 3)
        << QList<TLimboParticipant> {both[0], {"vm", both[1].database, 0}};
    // A transaction's description may be free text; it must give an empty list, not a failure.
    QTest::newRow("a description of the program's own")
        << QByteArray("month-end close") << QList<TLimboParticipant> {};
    QTest::newRow("none") << QByteArray() << QList<TLimboParticipant> {};
}

// Firebird's own description, as `gfix -list` shows it; damaged bytes give what they hold.
void TestDistributedConnections::descriptionRead()
{
    QFETCH(QByteArray, description);
    QFETCH(QList<TLimboParticipant>, participants);
    // Works on bytes alone, so these rows need neither a database nor a server.
    QCOMPARE(limbotransactions::participants(description), participants);
}

TARNWICK_TEST_GUILESS_MAIN(TestDistributedConnections)
#include "tst_distributedconnections.moc"
