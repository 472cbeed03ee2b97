#include "DataFixture.h"
#include "FirebirdTestDatabase.h"
#include "TestMain.h"
#include "core/Failure.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using Step = std::function<void(TDataFixture &)>;
using Values = QList<QPair<QString, QString>>;

// The three W3 names go in as c, a, b, so that the sorted walk a, b, c cannot come from insertion
// order. N1 and E1 keep a null name and an empty one apart. In ACC_MAST the code ' U2' stands
// beside two rows of 'U2': a value that lost its blank would change two rows, not one. U1, F1 and
// M3 belong to one test each, so a row added under a code already used alters that test's counts.
const char accounts[] = R"(
create table ACC_KIND (ACC_NO varchar(20) not null, ACC_NAME varchar(40));
create index ACC_KIND_NO on ACC_KIND (ACC_NO);
create table ACC_MAST (ID integer not null, ACC_NO varchar(20), ACC_NAME varchar(40));
insert into ACC_KIND values ('1101', '現金');
insert into ACC_KIND values (' 1101', 'leading blank');
insert into ACC_KIND values ('O''Neil', 'apostrophe');
insert into ACC_KIND values ('A:B', 'colon');
insert into ACC_KIND values ('A?', 'question mark');
insert into ACC_KIND values ('A', 'plain');
insert into ACC_KIND values ('N1', null);
insert into ACC_KIND values ('E1', '');
insert into ACC_KIND values ('W3', 'c');
insert into ACC_KIND values ('W3', 'a');
insert into ACC_KIND values ('W3', 'b');
insert into ACC_MAST values (1, 'U1', 'old');
insert into ACC_MAST values (2, 'U2', 'x');
insert into ACC_MAST values (3, 'U2', 'y');
insert into ACC_MAST values (4, 'O''Neil', 'x');
insert into ACC_MAST values (5, 'A:B', 'x');
insert into ACC_MAST values (6, 'A?', 'x');
insert into ACC_MAST values (7, ' U2', 'x');
insert into ACC_MAST values (8, 'F1', 'before');
insert into ACC_MAST values (9, 'M3', 'm1');
insert into ACC_MAST values (10, 'M3', 'm2');
insert into ACC_MAST values (11, 'M3', 'm3');
)";

// The window's code lookup query, ordered so that a walk can be checked row by row.
const QString lookup = QStringLiteral(
    "select ACC_NO, ACC_NAME from ACC_KIND where ACC_NO = :ACC_NO order by ACC_NAME");
// Kept as two entries because the statement object takes its text line by line, and one test
// compares sql().lines() with this very list.
const QStringList nameStatement {QStringLiteral("update ACC_MAST set ACC_NAME = :ACC_NAME"),
                                 QStringLiteral("where ACC_NO = :ACC_NO")};

// Counts the rows of a code and leaves them as they are.
const QString unchangingStatement
    = QStringLiteral("update ACC_MAST set ACC_NAME = ACC_NAME where ACC_NO = :ACC_NO");

// What precedes the server's own message when a statement fails. A failed connection has a
// different code and wording in front, so this prefix does not fit there.
const QString sqlError = QStringLiteral("Driver Error: [0x0065]: SQL Error\r\nSQL Server Error: ");

// Run through the test database object, whose own attachment current_connection leaves out. The
// system flag leaves out the engine's internal attachments, so what remains is the connections of
// the components.
const char otherAttachments[] = "select count(*) from mon$attachments "
                                "where mon$attachment_id <> current_connection "
                                "and mon$system_flag = 0";

} // namespace

// Lets a Step travel through the QVariant-based test table, as addColumn and QFETCH need. The
// macro specialises a Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Step)

// The read and write channels on embedded databases: one shared database, each test with the
// window's components made afresh.
class TestDataSets : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before the tests, then runs the other slots in the order declared here,
    // calling a _data slot first to fill the table for the slot that shares its name.
    void initTestCase();

    void lookupWalksEveryMatchingRow_data();
    void lookupWalksEveryMatchingRow();
    void statementBindsValuesUnchanged_data();
    void statementBindsValuesUnchanged();
    void emptyNameIsWrittenAsEmptyText_data();
    void emptyNameIsWrittenAsEmptyText();
    void secondStatementFailingKeepsTheFirst();
    void walkIsNotDisturbedByStatements();
    void recordKeyBoundAsBytesFindsItsRow();
    void rowsChangedToldForTheLastExecution();
    void rowsChangedNotKnownOnceTheConnectionClosed();
    void closingSendsNothing();
    void connectionOpensOnceAndStaysOpen();
    void sameTextStaysPrepared();
    void unreachableDatabaseThenReachable();
    void localeCodeRidesWithTheRows_data();
    void localeCodeRidesWithTheRows();
    void failures_data();
    void failures();
    void chineseNamesRoundTrip_data();
    void chineseNamesRoundTrip();
    void characterBig5CannotHoldFails_data();
    void characterBig5CannotHoldFails();

private:
    // Adds moreLines, such as "LocaleCode=0404", to the connection settings of the shared
    // database. It reads the database's name and login, so it is of use only after initTestCase
    // has created it.
    QStringList settings(const QStringList &moreLines = {}) const
    {
        return TDataFixture::settings(m_database.database(), m_database.userName(),
                                      m_database.password(), moreLines);
    }

    // Lives as long as the test object, and its attachment serves as the outside observer for the
    // checks made with query().
    FirebirdTestDatabase m_database;
};

// A failed QVERIFY here makes Qt Test skip the tests altogether, so none of them needs to check
// that the shared database exists.
void TestDataSets::initTestCase()
{
    QVERIFY(m_database.create(accounts));
}

// The names column cannot tell a null from an empty text, as both read as "". The firstIsNull
// column does: true for N1, false for E1.
void TestDataSets::lookupWalksEveryMatchingRow_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("firstIsNull");

    // With no row at all, field(1) can still be read and counts as null.
    QTest::newRow("no row") << "NONE" << QStringList {} << true;
    QTest::newRow("one row") << "1101" << QStringList {QStringLiteral("現金")} << false;
    QTest::newRow("three rows") << "W3" << QStringList {"a", "b", "c"} << false;
    QTest::newRow("null name") << "N1" << QStringList {""} << true;
    QTest::newRow("empty name") << "E1" << QStringList {""} << false;
    // The codes '1101' and ' 1101' are both stored, so this row and "one row" together show that a
    // leading blank is neither dropped nor ignored in the comparison.
    QTest::newRow("leading blank") << " 1101" << QStringList {"leading blank"} << false;
    QTest::newRow("apostrophe") << "O'Neil" << QStringList {"apostrophe"} << false;
    // A row with the code 'A' is stored as well: a value cut off at its colon or question mark
    // would find the name 'plain' and fail the comparison.
    QTest::newRow("colon") << "A:B" << QStringList {"colon"} << false;
    QTest::newRow("question mark") << "A?" << QStringList {"question mark"} << false;
    // Pasted between quotes, this value would give where ACC_NO = 'A' or '1' = '1' and match all
    // 11 rows. Bound as a parameter it is just a code that no row has.
    QTest::newRow("SQL in the value") << "A' or '1' = '1" << QStringList {} << true;
}

void TestDataSets::lookupWalksEveryMatchingRow()
{
    QFETCH(QString, code);
    QFETCH(QStringList, names);
    QFETCH(bool, firstIsNull);

    TDataFixture components(settings());
    TClientDataSet &rows = *components.ClientDataSet1;
    components.runQuery(lookup, {{"ACC_NO", code}});
    QCOMPARE(rows.commandText(), lookup);
    QCOMPARE(rows.recordCount(), names.size());
    // Right after opening, the set stands on its first row, so eof is true at once only when there
    // is none.
    QCOMPARE(rows.eof(), names.isEmpty());
    // The columns are known even when no row came back.
    QCOMPARE(rows.fieldCount(), 2);
    QCOMPARE(rows.field(1).isNull(), firstIsNull);

    // A row is read before next() is called. For W3 the third call leaves "c" and reaches the end,
    // which the check after the loop expects.
    for (const QString &name : names) {
        QVERIFY(!rows.eof());
        QCOMPARE(rows.field(0).asString(), code);
        QCOMPARE(rows.field(1).asString(), name);
        rows.next();
    }
    QVERIFY(rows.eof());
    // Past the end the last row stays current.
    rows.next();
    QVERIFY(rows.eof());
    // For W3 this is the fifth step past opening and the name is still "c"; for an empty result
    // the field keeps giving an empty text.
    QCOMPARE(rows.field(1).asString(), names.isEmpty() ? QString() : names.last());
    QCOMPARE(rows.recordCount(), names.size());
    // The rows walked are held by ClientDataSet1; the set that fetched them from the server is
    // closed again by now.
    QVERIFY(!components.SQLDataSet1->isActive());
}

// The changed column is the number of ACC_MAST rows with exactly that code. U2 counts the rows
// with ID 2 and 3; ID 7 has the leading blank and gets a case of its own.
void TestDataSets::statementBindsValuesUnchanged_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<qint64>("changed");

    QTest::newRow("no row matches") << "NONE" << qint64(0);
    QTest::newRow("two rows") << "U2" << qint64(2);
    QTest::newRow("leading blank") << " U2" << qint64(1);
    QTest::newRow("apostrophe") << "O'Neil" << qint64(1);
    QTest::newRow("colon") << "A:B" << qint64(1);
    QTest::newRow("question mark") << "A?" << qint64(1);
}

void TestDataSets::statementBindsValuesUnchanged()
{
    QFETCH(QString, code);
    QFETCH(qint64, changed);

    TDataFixture components(settings());
    // An apostrophe, a colon word, a question mark and a comment marker all mean something in SQL
    // text, so a value that was pasted in or scanned for parameters would break the statement or
    // arrive altered. The longest result, with O'Neil, has 20 characters and fits the 40 of
    // ACC_NAME.
    const QString name = "it's :set? -- " + code;
    QCOMPARE(components.execute(nameStatement, {{"ACC_NAME", name}, {"ACC_NO", code}}), changed);
    QCOMPARE(components.SQLQuery1->rowsAffected(), changed);
    // Running the statement leaves its text as it was given, with the named parameters still in
    // it.
    QCOMPARE(components.SQLQuery1->sql().lines(), nameStatement);
    // The separate attachment finds the new name through placeholders of its own, so the same
    // number must come out: 2 for U2, 0 for NONE.
    QCOMPARE(m_database.query("select count(*) from ACC_MAST where ACC_NO = ? and ACC_NAME = ?",
                              {code, name}),
             QList<QStringList> {{QString::number(changed)}});
}

// Each row binds ACC_NAME in a different way. One row of ACC_MAST has the code U1, so the two
// expected counts add up to 1: its name ends up either empty or null.
void TestDataSets::emptyNameIsWrittenAsEmptyText_data()
{
    QTest::addColumn<Step>("bind");
    QTest::addColumn<QString>("emptyRows");
    QTest::addColumn<QString>("nullRows");

    QTest::newRow("empty text") << Step([](TDataFixture &components) {
        components.SQLQuery1->params().setValue("ACC_NAME", QStringLiteral(""));
    }) << "1"
                                << "0";
    // An edit box gives its empty text as a null QString.
    QTest::newRow("null QString") << Step([](TDataFixture &components) {
        components.SQLQuery1->params().setValue("ACC_NAME", QString());
    }) << "1"
                                  << "0";
    // Of the three, setNull alone writes an SQL NULL. Firebird keeps NULL apart from '', and a
    // comparison with = '' does not match it.
    QTest::newRow("null asked for") << Step([](TDataFixture &components) {
        components.SQLQuery1->params().setNull("ACC_NAME");
    }) << "0"
                                    << "1";
}

void TestDataSets::emptyNameIsWrittenAsEmptyText()
{
    QFETCH(Step, bind);
    QFETCH(QString, emptyRows);
    QFETCH(QString, nullRows);

    // Puts the name back to 'old' before each data row. Without this, the "null QString" case
    // would find the '' left by the case before it and pass even if its own statement wrote
    // nothing.
    QCOMPARE(m_database.execute("update ACC_MAST set ACC_NAME = 'old' where ACC_NO = 'U1'"),
             std::optional<qint64>(1));
    TDataFixture components(settings());
    TSQLQuery &statement = *components.SQLQuery1;
    // The text is set by hand instead of through execute, so that the bind step can reach the
    // parameters. It comes first because a parameter name that the text lacks is refused.
    statement.sql().clear();
    for (const QString &line : nameStatement)
        statement.sql().add(line);
    statement.params().setValue("ACC_NO", "U1");
    bind(components);
    QCOMPARE(statement.execSql(), 1);

    QCOMPARE(m_database.query("select count(*) from ACC_MAST where ACC_NO = 'U1' "
                              "and ACC_NAME = ''"),
             QList<QStringList> {{emptyRows}});
    QCOMPARE(m_database.query("select count(*) from ACC_MAST where ACC_NO = 'U1' "
                              "and ACC_NAME is null"),
             QList<QStringList> {{nullRows}});
}

// Each statement is committed as it completes: a failure later undoes nothing before it, and
// the statement object takes the next statement as usual.
void TestDataSets::secondStatementFailingKeepsTheFirst()
{
    TDataFixture components(settings());
    QCOMPARE(components.execute(nameStatement, {{"ACC_NAME", "first"}, {"ACC_NO", "F1"}}), 1);

    // The message gives the position in the text: "update ACC_MAST set " is 20 characters long, so
    // the unknown column begins at column 21.
    const QString failure = failureText([&] {
        components.execute(
            {"update ACC_MAST set NO_SUCH_COLUMN = :ACC_NAME", "where ACC_NO = :ACC_NO"},
            {{"ACC_NAME", "second"}, {"ACC_NO", "F1"}});
    });
    QCOMPARE(failure,
             sqlError
                 + "Dynamic SQL Error\n-SQL error code = -206\n-Column unknown\n-NO_SUCH_COLUMN\n"
                   "-At line 1, column 21");
    // A statement the server refuses does not cost the connection, and the name read from outside
    // is still the one written by the first statement.
    QVERIFY(components.SQLConnection1->isOpen());
    QCOMPARE(m_database.query("select ACC_NAME from ACC_MAST where ACC_NO = 'F1'"),
             QList<QStringList> {{"first"}});

    // The same SQLQuery1 goes back from the failed text to the earlier one, with no reset in
    // between.
    QCOMPARE(components.execute(nameStatement, {{"ACC_NAME", "third"}, {"ACC_NO", "F1"}}), 1);
    QCOMPARE(m_database.query("select ACC_NAME from ACC_MAST where ACC_NO = 'F1'"),
             QList<QStringList> {{"third"}});
}

// The rows walked are copies: statements that change them meanwhile change nothing held.
void TestDataSets::walkIsNotDisturbedByStatements()
{
    TDataFixture components(settings());
    // Ordering by ID fixes the walk as m1, m2, m3, the rows with ID 9 to 11.
    components.runQuery("select ACC_NO, ACC_NAME from ACC_MAST where ACC_NO = :ACC_NO order by ID",
                        {{"ACC_NO", "M3"}});
    QCOMPARE(components.ClientDataSet1->recordCount(), 3);

    QStringList walked;
    QList<qint64> changed;
    while (!components.ClientDataSet1->eof()) {
        walked.append(components.ClientDataSet1->field(1).asString());
        // The first pass gives all three rows a new code, so it changes 3; the second and third
        // passes look for M3 again and find 0. A walk that went back to the database would run out
        // of rows after the first.
        changed.append(components.execute(
            {"update ACC_MAST set ACC_NO = :NEW_NO, ACC_NAME = :NAME", "where ACC_NO = :ACC_NO"},
            {{"NEW_NO", "M3 moved"}, {"NAME", "changed"}, {"ACC_NO", "M3"}}));
        components.ClientDataSet1->next();
    }
    QCOMPARE(walked, (QStringList {"m1", "m2", "m3"}));
    QCOMPARE(changed, (QList<qint64> {3, 0, 0}));
    QCOMPARE(components.ClientDataSet1->recordCount(), 3);
    // The table now has 'M3 moved' in these rows, while the held last row still shows the code it
    // was read with.
    QCOMPARE(components.ClientDataSet1->field(0).asString(), "M3");
}

// A record key is bytes, no text: read through the query object and bound back as they are,
// it finds its row again, where bound as text it would find none.
void TestDataSets::recordKeyBoundAsBytesFindsItsRow()
{
    TDataFixture components(settings());
    // A set of its own on the same connection, used because the key is wanted as raw bytes and not
    // through the text fields of ClientDataSet1.
    TSQLDataSet keys;
    keys.setSQLConnection(components.SQLConnection1);
    // Picked by ID, since the walk test before this one has already changed the row's code.
    keys.setCommandText("select RDB$DB_KEY from ACC_MAST where ID = 9");
    keys.open();
    QVERIFY(!keys.eof());
    const QByteArray key = keys.fieldValue(0).utf8.toByteArray();
    keys.close();
    // Firebird's key for a row of a single table is 8 bytes long; a different length would mean
    // that the value was converted on its way here.
    QCOMPARE(key.size(), 8);

    TSQLQuery &statement = *components.SQLQuery1;
    statement.sql().clear();
    // Setting the name to itself leaves the data as it is; what matters is the count of rows
    // found.
    statement.sql().add("update ACC_MAST set ACC_NAME = ACC_NAME where RDB$DB_KEY = :LINE_KEY");
    statement.params().setBytes("LINE_KEY", key);
    QCOMPARE(statement.execSql(), 1);
    // Replaces the bytes on the same parameter, with the statement text unchanged, so the drop
    // from 1 to 0 comes from the kind of value alone.
    statement.params().setValue("LINE_KEY", QString::fromLatin1(key));
    QCOMPARE(statement.execSql(), 0);
}

// The count is asked of the database only when read: it still tells the last execution once the
// text has changed for the next statement, and a failed execution changed nothing.
void TestDataSets::rowsChangedToldForTheLastExecution()
{
    TDataFixture components(settings());
    TSQLQuery &statement = *components.SQLQuery1;
    statement.sql().add(unchangingStatement);
    statement.params().setValue("ACC_NO", "U2");
    statement.execSql();
    statement.sql().clear();
    statement.sql().add("update ACC_MAST set ID = null where ID = 1");
    QCOMPARE(statement.rowsAffected(), 2);
    QCOMPARE(statement.rowsAffected(), 2);

    QVERIFY_THROWS_EXCEPTION(TDatabaseFailure, statement.execSql());
    QCOMPARE(statement.rowsAffected(), 0);
}

void TestDataSets::rowsChangedNotKnownOnceTheConnectionClosed()
{
    TDataFixture components(settings());
    TSQLQuery &statement = *components.SQLQuery1;
    statement.sql().add(unchangingStatement);
    statement.params().setValue("ACC_NO", "U2");
    statement.execSql();
    components.SQLConnection1->close();
    try {
        statement.rowsAffected();
        QFAIL("the count was told");
    } catch (const TDatabaseFailure &failure) {
        QCOMPARE(failure.message(),
                 QStringLiteral("Rows changed not known: the connection closed"));
    }
}

void TestDataSets::closingSendsNothing()
{
    QTemporaryDir folder;
    // The folder is new and empty, so no database can be reached under this path. Had one of the
    // closes tried to connect, the attempt would have failed and left its text in lastFailureText.
    TDataFixture unreachable(TDataFixture::settings(folder.filePath("missing.fdb"), "SYSDBA", ""));
    unreachable.ClientDataSet1->close();
    unreachable.ClientDataSet1->close();
    unreachable.SQLQuery1->close();
    QCOMPARE(unreachable.SQLConnection1->state(), TSQLConnection::State::Closed);
    QCOMPARE(unreachable.SQLConnection1->lastFailureText(), QString());

    // The second half starts from an open connection: closing the sets, even twice, ends the
    // result but leaves the connection up for the next query.
    TDataFixture components(settings());
    components.runQuery(lookup, {{"ACC_NO", "1101"}});
    components.ClientDataSet1->close();
    components.ClientDataSet1->close();
    components.SQLQuery1->close();
    QVERIFY(!components.ClientDataSet1->isActive());
    QVERIFY(components.SQLConnection1->isOpen());
}

void TestDataSets::connectionOpensOnceAndStaysOpen()
{
    TDataFixture components(settings());
    // Making the components does not connect; the first query does.
    QVERIFY(!components.SQLConnection1->isOpen());
    components.runQuery(lookup, {{"ACC_NO", "1101"}});
    QVERIFY(components.SQLConnection1->isOpen());
    // The address of the underlying connection object is kept to show that closing, writing and
    // querying again go on with the same one.
    auto *const client = components.SQLConnection1->sqlConnection();

    components.ClientDataSet1->close();
    QCOMPARE(components.SQLConnection1->sqlConnection(), client);
    components.execute(nameStatement, {{"ACC_NAME", "x"}, {"ACC_NO", "NONE"}});
    components.runQuery(lookup, {{"ACC_NO", "W3"}});
    QCOMPARE(components.SQLConnection1->sqlConnection(), client);
    // The server's own count would reveal an extra connection that the pointer does not show. It
    // also relies on the fixtures of earlier tests having detached: one kept alive beyond its test
    // would add to the count.
    QCOMPARE(m_database.query(otherAttachments), QList<QStringList> {{"1"}});
}

// A text run again is only bound and executed; another text is prepared once.
void TestDataSets::sameTextStaysPrepared()
{
    // Lists the ids of the statements that other attachments hold on ACC_KIND. The condition on
    // current_connection also keeps this query out of its own result, since its text contains
    // 'ACC_KIND' too.
    const QString prepared = "select s.mon$statement_id from mon$statements s "
                             "join mon$attachments a on a.mon$attachment_id = s.mon$attachment_id "
                             "where a.mon$attachment_id <> current_connection "
                             "and a.mon$system_flag = 0 and s.mon$sql_text containing 'ACC_KIND'";
    TDataFixture components(settings());
    components.runQuery(lookup, {{"ACC_NO", "1101"}});
    const QList<QStringList> first = m_database.query(prepared);
    QCOMPARE(first.size(), 1);
    // An unchanged id shows that the statement was not prepared again, and the 3 rows show that
    // the new value was bound all the same.
    components.runQuery(lookup, {{"ACC_NO", "W3"}});
    QCOMPARE(components.ClientDataSet1->recordCount(), 3);
    QCOMPARE(m_database.query(prepared), first);

    // The other text has a statement of its own; the first stays with the connection, which
    // takes it up again when that text comes back instead of preparing it afresh.
    const QString other = "select ACC_NO, ACC_NAME from ACC_KIND where ACC_NO = :ACC_NO";
    components.runQuery(other, {{"ACC_NO", "1101"}});
    const QList<QStringList> second = m_database.query(prepared);
    QCOMPARE(second.size(), 2);
    QVERIFY(second.contains(first.first()));
    // Going back and forth between the two texts adds no third statement and replaces neither id.
    components.runQuery(lookup, {{"ACC_NO", "1101"}});
    components.runQuery(other, {{"ACC_NO", "1101"}});
    QCOMPARE(m_database.query(prepared), second);
}

void TestDataSets::unreachableDatabaseThenReachable()
{
    QTemporaryDir folder;
    const QString later = folder.filePath("later.fdb");
    TDataFixture components(TDataFixture::settings(later, "SYSDBA", ""));
    // Nothing exists at this path yet, so the query fails while connecting. Just the start of the
    // message is compared, as the server's part after it depends on the path and the platform.
    const QString failure = failureText([&] { components.runQuery(lookup, {{"ACC_NO", "1101"}}); });
    QVERIFY2(failure.startsWith("Driver Error: [0x0015]: Connection failed\r\nSQL Server Error: "),
             qPrintable(failure));
    QCOMPARE(failure, components.SQLConnection1->lastFailureText());
    QVERIFY(!components.ClientDataSet1->isActive());
    QVERIFY(!components.SQLConnection1->isOpen());

    // The file now appears under the path that failed. The same components, with unchanged
    // settings, connect on the next query, so an earlier failure does not stick.
    QVERIFY(QFile::copy(m_database.path(), later));
    components.runQuery(lookup, {{"ACC_NO", "1101"}});
    QCOMPARE(components.ClientDataSet1->recordCount(), 1);
    QCOMPARE(components.ClientDataSet1->field(1).asString(), QStringLiteral("現金"));
}

// The setting is read as hexadecimal: "0404" becomes 0x0404, which is 1028, not 404. A missing
// line and an empty value both give 0.
void TestDataSets::localeCodeRidesWithTheRows_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<qint32>("localeCode");

    QTest::newRow("missing") << QStringList {} << 0;
    QTest::newRow("empty") << QStringList {"LocaleCode="} << 0;
    QTest::newRow("as stored") << QStringList {"LocaleCode=0000"} << 0;
    QTest::newRow("Traditional Chinese") << QStringList {"LocaleCode=0404"} << 0x0404;
}

void TestDataSets::localeCodeRidesWithTheRows()
{
    QFETCH(QStringList, lines);
    QFETCH(qint32, localeCode);

    TDataFixture components(settings(lines));
    components.runQuery(lookup, {{"ACC_NO", "1101"}});
    QCOMPARE(components.ClientDataSet1->localeCode(), localeCode);
}

// The last two columns are the state after the failure. The connectionOpen column shows how far
// the call got: false when it was refused before connecting, true when the connection was already
// made and stays open.
void TestDataSets::failures_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("resultSetOpen");
    QTest::addColumn<bool>("connectionOpen");

    // The steps below capture this by value, because they run in failures(), after this function
    // has returned and its locals are gone.
    const Step lookUp1101 = [](TDataFixture &components) {
        components.runQuery(lookup, {{"ACC_NO", "1101"}});
    };

    QTest::newRow("no provider of that name")
        << QStringList {} << Step([lookUp1101](TDataFixture &components) {
               components.ClientDataSet1->setProviderName("DataSetProvider2");
               lookUp1101(components);
           })
        << "ClientDataSet1: Missing data provider or data packet" << false << false;
    // The provider keeps its name but becomes a child of SQLQuery1. It is looked up among the
    // owner's direct children only, so the outcome is the same as for an unknown name.
    QTest::newRow("provider not among the owner's own components")
        << QStringList {} << Step([lookUp1101](TDataFixture &components) {
               components.DataSetProvider1->setParent(components.SQLQuery1);
               lookUp1101(components);
           })
        << "ClientDataSet1: Missing data provider or data packet" << false << false;
    // Clearing the options withdraws the permission to pass a query text along, and the refusal
    // comes before any connection is made.
    QTest::newRow("query text not allowed")
        << QStringList {} << Step([lookUp1101](TDataFixture &components) {
               components.DataSetProvider1->setOptions({});
               lookUp1101(components);
           })
        << "CommandText changes are not allowed" << false << false;
    QTest::newRow("empty query") << QStringList {}
                                 << Step([](TDataFixture &components) { components.runQuery(""); })
                                 << "Missing query, table name or procedure name" << false << true;
    QTest::newRow("query parameter without value")
        << QStringList {} << Step([](TDataFixture &components) { components.runQuery(lookup); })
        << "No value for parameter 'ACC_NO'" << false << true;
    // An update sent down the read channel is refused, since it yields no rows to walk. The code
    // NONE matches nothing, so the table could not change in any case.
    QTest::newRow("no cursor from an update")
        << QStringList {} << Step([](TDataFixture &components) {
               components.runQuery("update ACC_MAST set ACC_NAME = ACC_NAME where ACC_NO = :ACC_NO",
                                   {{"ACC_NO", "NONE"}});
           })
        << "SQLDataSet1: Cursor not returned from Query" << false << true;
    // "select " takes 7 characters, which puts the unknown column at column 8.
    QTest::newRow("unknown column in the query")
        << QStringList {} << Step([](TDataFixture &components) {
               components.runQuery("select NO_SUCH_COLUMN from ACC_KIND");
           })
        << sqlError
            + "Dynamic SQL Error\n-SQL error code = -206\n-Column unknown\n-NO_SUCH_COLUMN\n"
              "-At line 1, column 8"
        << false << true;
    // G is no hexadecimal digit. The value is parsed after connecting, while the result is being
    // opened, so the connection stays and the set does not.
    QTest::newRow("LocaleCode not hexadecimal")
        << QStringList {"LocaleCode=04G4"} << lookUp1101 << "'$04G4' is not a valid integer value"
        << false << true;
    QTest::newRow("row count while closed")
        << QStringList {}
        << Step([](TDataFixture &components) { components.ClientDataSet1->recordCount(); })
        << "ClientDataSet1: Cannot perform this operation on a closed dataset" << false << false;
    QTest::newRow("advance while closed")
        << QStringList {}
        << Step([](TDataFixture &components) { components.ClientDataSet1->next(); })
        << "ClientDataSet1: Cannot perform this operation on a closed dataset" << false << false;
    // Two columns give the valid indexes 0 and 1. A wrong index spoils nothing: the set stays open
    // with its rows.
    QTest::newRow("field beyond the columns")
        << QStringList {} << Step([lookUp1101](TDataFixture &components) {
               lookUp1101(components);
               components.ClientDataSet1->field(2);
           })
        << "List index out of bounds (2)" << true << true;
    // A closed set has no columns, so even index 0 is out of bounds, and the message differs from
    // the one recordCount and next give.
    QTest::newRow("field while closed")
        << QStringList {}
        << Step([](TDataFixture &components) { components.ClientDataSet1->field(0); })
        << "List index out of bounds (0)" << false << false;
    // A missing value is noticed only after connecting, unlike the last case of this table, where
    // a name that the text lacks is refused beforehand.
    QTest::newRow("statement parameter without value")
        << QStringList {} << Step([](TDataFixture &components) {
               components.execute(nameStatement, {{"ACC_NO", "NONE"}});
           })
        << "No value for parameter 'ACC_NAME'" << false << true;
    QTest::newRow("empty statement")
        << QStringList {} << Step([](TDataFixture &components) { components.execute({}, {}); })
        << "Missing query, table name or procedure name" << false << true;
    // 65536 is one more than an unsigned 16-bit count can hold. The markers share the name P, so a
    // single value serves all of them and no missing value gets in the way of the failure wanted
    // here.
    QTest::newRow("more parameters than the client counts")
        << QStringList {} << Step([](TDataFixture &components) {
               components.execute({"select 1 from rdb$database where 1 in ("
                                   + QStringList(65536, ":P").join(',') + ')'},
                                  {{"P", "1"}});
           })
        << "Unable to execute Query" << false << true;
    QTest::newRow("value for a parameter the text lacks")
        << QStringList {} << Step([](TDataFixture &components) {
               components.execute(nameStatement, {{"ACC_NUMBER", "NONE"}});
           })
        << "Parameter 'ACC_NUMBER' not found" << false << false;
}

// The components are new for each data row, because several steps rename, reparent or reconfigure
// them.
void TestDataSets::failures()
{
    QFETCH(QStringList, lines);
    QFETCH(Step, step);
    QFETCH(QString, failure);
    QFETCH(bool, resultSetOpen);
    QFETCH(bool, connectionOpen);

    TDataFixture components(settings(lines));
    QCOMPARE(failureText([&] { step(components); }), failure);
    QCOMPARE(components.ClientDataSet1->isActive(), resultSetOpen);
    // Holds in every case, even where ClientDataSet1 stays open: no failure leaves the fetching
    // set active.
    QVERIFY(!components.SQLDataSet1->isActive());
    QCOMPARE(components.SQLConnection1->isOpen(), connectionOpen);
}

// The storedBytes column is the size of the four characters 應付帳款: three bytes each in UTF-8 make
// 12, two each in Big5 make 8.
void TestDataSets::chineseNamesRoundTrip_data()
{
    QTest::addColumn<QString>("charSet");
    QTest::addColumn<QString>("serverCharSet");
    QTest::addColumn<QString>("storedBytes");

    QTest::newRow("UTF8 database") << "UTF8"
                                   << ""
                                   << "12";
    QTest::newRow("BIG_5 database, no ServerCharSet") << "BIG_5"
                                                      << ""
                                                      << "8";
    QTest::newRow("BIG_5 database, ServerCharSet BIG_5") << "BIG_5"
                                                         << "BIG_5"
                                                         << "8";
}

void TestDataSets::chineseNamesRoundTrip()
{
    QFETCH(QString, charSet);
    QFETCH(QString, serverCharSet);
    QFETCH(QString, storedBytes);

    FirebirdTestDatabase database;
    if (!database.create("create table ACC_KIND (ACC_NO varchar(10), ACC_NAME varchar(40));"
                         "create table ACC_MAST (ACC_NO varchar(10), ACC_NAME varchar(40));"
                         "insert into ACC_KIND values ('科目一', '現金');"
                         "insert into ACC_MAST values ('科目一', '現金');",
                         charSet))
        return;
    // An empty serverCharSet still adds the line "ServerCharSet=", so the cases without one cover
    // a setting that is present but has no value.
    TDataFixture components(TDataFixture::settings(database.database(), database.userName(),
                                                   database.password(),
                                                   {"ServerCharSet=" + serverCharSet}));

    // The code is Chinese as well, so the conversion is tried both ways: in the bound value going
    // out and in the row coming back.
    components.runQuery(lookup, {{"ACC_NO", QStringLiteral("科目一")}});
    QCOMPARE(components.ClientDataSet1->recordCount(), 1);
    QCOMPARE(components.ClientDataSet1->field(1).asString(), QStringLiteral("現金"));

    const QString name = QStringLiteral("應付帳款");
    QCOMPARE(components.execute(nameStatement,
                                {{"ACC_NAME", name}, {"ACC_NO", QStringLiteral("科目一")}}),
             1);
    // Searching by the name just written shows that it matches when bound again, not merely that
    // it can be read.
    components.runQuery("select ACC_NO, ACC_NAME from ACC_MAST where ACC_NAME = :ACC_NAME",
                        {{"ACC_NAME", name}});
    QCOMPARE(components.ClientDataSet1->recordCount(), 1);
    QCOMPARE(components.ClientDataSet1->field(0).asString(), QStringLiteral("科目一"));
    QCOMPARE(components.ClientDataSet1->field(1).asString(), name);
    // Stored in the database's own character set, not as UTF-8 bytes taken for characters.
    QCOMPARE(database.query("select ACC_NAME, octet_length(ACC_NAME) from ACC_MAST"),
             (QList<QStringList> {{name, storedBytes}}));
}

void TestDataSets::characterBig5CannotHoldFails_data()
{
    QTest::addColumn<QString>("serverCharSet");
    QTest::addColumn<QString>("failure");

    // Both cases end in the same conversion error; with ServerCharSet set to BIG_5 the message has
    // a Dynamic SQL Error with code -303 in front of it.
    const QString cannotHold = "arithmetic exception, numeric overflow, or string truncation\n"
                               "-Cannot transliterate character between character sets";
    // Converted on the way in, or refused by the statement itself.
    QTest::newRow("no ServerCharSet") << "" << sqlError + cannotHold;
    QTest::newRow("ServerCharSet BIG_5")
        << "BIG_5" << sqlError + "Dynamic SQL Error\n-SQL error code = -303\n-" + cannotHold;
}

// A simplified character that Big5 lacks must fail, never be stored as something else.
void TestDataSets::characterBig5CannotHoldFails()
{
    QFETCH(QString, serverCharSet);
    QFETCH(QString, failure);

    FirebirdTestDatabase database;
    if (!database.create("create table ACC_MAST (ACC_NO varchar(10), ACC_NAME varchar(40));"
                         "insert into ACC_MAST values ('1101', '現金');",
                         "BIG_5"))
        return;
    TDataFixture components(TDataFixture::settings(database.database(), database.userName(),
                                                   database.password(),
                                                   {"ServerCharSet=" + serverCharSet}));

    // 金 exists in Big5, while 现 and 们 do not. The whole statement has to fail, with no substitute
    // characters written for those two.
    QCOMPARE(failureText([&] {
                 components.execute(nameStatement,
                                    {{"ACC_NAME", QStringLiteral("现金们")}, {"ACC_NO", "1101"}});
             }),
             failure);
    // The old name is still there, so the failed update left no part of the new one behind.
    QCOMPARE(database.query("select ACC_NAME from ACC_MAST"),
             QList<QStringList> {{QStringLiteral("現金")}});
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included after it; without that the class's meta-object code would be missing at link
// time.
TARNWICK_TEST_GUILESS_MAIN(TestDataSets)
#include "tst_datasets.moc"
