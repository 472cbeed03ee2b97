// Input the operator or the administrator may give the program by mistake or in malice: codes
// and names that look like SQL, that are too long for their columns or that the database's
// character set cannot hold, and settings files that are empty, garbage, huge or mixed in
// their line ends. Each is handled as data or refused with a clear message, and nothing in the
// database changes that should not.
#include "FirebirdTestDatabase.h"
#include "OperatorWindow.h"
#include "TestMain.h"
#include "app/TarnwickApplication.h"
#include "skin/SkinEdit.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace settingsfiles;

namespace {

using Rows = QList<QStringList>;

const QString Done = QStringLiteral("處理完成..!");

// The kinds' codes may be longer than the ledger's, so that a listed code can still be too
// long for the rows it is written to. Each case starts from the rows kept in the seed tables.
const QString Schema = QStringLiteral(
    "create table SEED_KIND (ACC_NO varchar(40) not null, ACC_NAME varchar(60));"
    "create table SEED_MAST (LINE_NO integer not null primary key, ACC_NO varchar(32),"
    "                        ACC_NAME varchar(60));"
    "create table ACC_KIND (ACC_NO varchar(40) not null, ACC_NAME varchar(60));"
    "create table ACC_MAST (LINE_NO integer not null primary key, ACC_NO varchar(32),"
    "                       ACC_NAME varchar(60));");

const QString LongListedCode = QStringLiteral("1101-0001-0002-0003-0004-0005-0006");

const Rows Kinds {
    {"1101", "現金"},
    {"1103", "零用金"},
    {"O'Neil", "歐尼爾"},
    {"D'Arcy", "達西"},
    {"\"1102\"", "引號"},
    {"11;02", "分號"},
    {"1101'; delete from ACC_MAST; --", "注入一"},
    {"x\"; drop table ACC_KIND; --", "注入二"},
    {":OLD_ACC_NO", "冒號"},
    {"?", "問號"},
    {"11%", "百分"},
    {"11_3", "底線"},
    {QStringLiteral("11\u000101"), "控制一"},
    {"11\t02", "控制二"},
    {LongListedCode, "太長"},
    {QStringLiteral("한글"), "韓文"},
};

// The old codes of the cases carry rows, and so do the codes that a wildcard or a quote taken
// for SQL would wrongly reach.
const Rows Lines {
    {"1", "1101", "現金"},
    {"2", "1103", "零用金"},
    {"3", "1103", "零用金"},
    {"4", "O'Neil", "舊名"},
    {"5", "\"1102\"", "舊名"},
    {"6", "11;02", "舊名"},
    {"7", "1101'; delete from ACC_MAST; --", "舊名"},
    {"8", ":OLD_ACC_NO", "舊名"},
    {"9", "11%", "舊名"},
    {"10", "11_3", "舊名"},
    {"11", QStringLiteral("11\u000101"), "舊名"},
    {"12", "1102", "銀行存款"},
    {"13", QStringLiteral("한글"), "舊名"},
};

// The server's words for a text longer than its column, as the error box shows them. A
// parameter is refused as it arrives, with the lengths as the server counted them there: in
// characters up to the column's room in UTF-8 (four bytes a character), or in bytes. A value
// is refused as it is stored.
QString parameterTooLong(int columnLength, int counted)
{
    return QStringLiteral("Driver Error: [0x0065]: SQL Error\r\nSQL Server Error: Dynamic SQL "
                          "Error\n-SQL error code = -303\n-arithmetic exception, numeric "
                          "overflow, or string truncation\n-string right truncation\n-expected "
                          "length %1, actual %2.")
        .arg(columnLength)
        .arg(counted);
}

QString valueTooLong(int columnLength, qsizetype length)
{
    return QStringLiteral("Driver Error: [0x0065]: SQL Error\r\nSQL Server Error: arithmetic "
                          "exception, numeric overflow, or string truncation\n-string right "
                          "truncation\n-expected length %1, actual %2.")
        .arg(columnLength)
        .arg(length);
}

const QString Transliteration = QStringLiteral(
    "Driver Error: [0x0065]: SQL Error\r\nSQL Server Error: arithmetic exception, numeric "
    "overflow, or string truncation\n-Cannot transliterate character between character sets.");

} // namespace

class TestBadInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void codesAndNamesAreDataExactlyAsEntered_data();
    void codesAndNamesAreDataExactlyAsEntered();
    void textTheDatabaseRefusesChangesNothing_data();
    void textTheDatabaseRefusesChangesNothing();
    void settingsFiles_data();
    void settingsFiles();

private:
    FirebirdTestDatabase &database(const QString &charSet)
    {
        return charSet == "BIG_5" ? m_big5 : m_utf8;
    }
    // Puts the seed rows back into the tables the window reads and writes.
    void restoreSeed(FirebirdTestDatabase &database);
    void openWindowOn(const FirebirdTestDatabase &database);
    static Rows ledger(FirebirdTestDatabase &database)
    {
        return database.query("select LINE_NO, ACC_NO, ACC_NAME from ACC_MAST order by LINE_NO");
    }
    static Rows kinds(FirebirdTestDatabase &database)
    {
        return database.query("select ACC_NO, ACC_NAME from ACC_KIND order by ACC_NO, ACC_NAME");
    }

    QTemporaryDir m_settings;
    FirebirdTestDatabase m_utf8;
    FirebirdTestDatabase m_big5;
    OperatorWindow m_window;
};

void TestBadInput::initTestCase()
{
    QVERIFY(m_settings.isValid());
    useFolder(m_settings.path());
    QVERIFY(m_utf8.create(Schema));
    QVERIFY(m_big5.create(Schema, "BIG_5"));
    for (FirebirdTestDatabase *target : {&m_utf8, &m_big5}) {
        // The BIG_5 file holds only what BIG_5 can.
        for (const QStringList &kind : Kinds) {
            if (target == &m_utf8 || kind.first() != QStringLiteral("한글"))
                QVERIFY(target->execute("insert into SEED_KIND values (?, ?)", kind));
        }
        for (const QStringList &line : Lines) {
            if (target == &m_utf8 || line.at(1) != QStringLiteral("한글"))
                QVERIFY(target->execute("insert into SEED_MAST values (?, ?, ?)", line));
        }
    }
}

void TestBadInput::cleanup()
{
    m_window.close();
}

void TestBadInput::restoreSeed(FirebirdTestDatabase &database)
{
    for (const char *statement :
         {"delete from ACC_KIND", "insert into ACC_KIND select * from SEED_KIND",
          "delete from ACC_MAST", "insert into ACC_MAST select * from SEED_MAST"})
        QVERIFY(database.execute(statement));
}

void TestBadInput::openWindowOn(const FirebirdTestDatabase &database)
{
    writeConnections(m_settings.path(), halvane(database.path(), database.userName(), {}));
    m_window.open();
}

void TestBadInput::codesAndNamesAreDataExactlyAsEntered_data()
{
    QTest::addColumn<QString>("oldCode");
    QTest::addColumn<QString>("newCode");
    QTest::addColumn<QString>("newName"); // null: the name the lookup put there

    QTest::newRow("apostrophes") << "O'Neil"
                                 << "D'Arcy"
                                 << "D'Arcy's 'petty' cash";
    QTest::newRow("double quotes") << "\"1102\""
                                   << "1101"
                                   << "say \"現金\"";
    QTest::newRow("semicolons") << "11;02"
                                << "1103"
                                << "a;b;c";
    QTest::newRow("SQL text in the old code") << "1101'; delete from ACC_MAST; --"
                                              << "1101" << QString();
    QTest::newRow("SQL text in the new code and the name")
        << "1103"
        << "x\"; drop table ACC_KIND; --"
        << "'); update ACC_MAST set ACC_NAME = 'x'; --";
    QTest::newRow("parameter markers") << ":OLD_ACC_NO"
                                       << "?"
                                       << ":VALUE";
    QTest::newRow("wildcards match only themselves") << "11%"
                                                     << "11_3"
                                                     << "100%_done";
    QTest::newRow("control characters")
        << QStringLiteral("11\u000101") << "11\t02" << QStringLiteral("line\u0001break\u001f");
}

// Whatever the text holds, it is looked up and written as it stands, and only the rows of the
// old code change.
void TestBadInput::codesAndNamesAreDataExactlyAsEntered()
{
    QFETCH(QString, oldCode);
    QFETCH(QString, newCode);
    QFETCH(QString, newName);
    const auto nameOf = [](const QString &code) {
        for (const QStringList &kind : Kinds) {
            if (kind.first() == code)
                return kind.at(1);
        }
        return QString();
    };
    restoreSeed(m_utf8);
    openWindowOn(m_utf8);
    const Rows ledgerBefore = ledger(m_utf8);
    const Rows kindsBefore = kinds(m_utf8);

    m_window.enter("bsSkinEdit1", oldCode);
    m_window.tabFrom("bsSkinEdit1");
    m_window.enter("bsSkinEdit2", newCode);
    m_window.tabFrom("bsSkinEdit2");
    QVERIFY2(m_window.boxTexts().isEmpty(), qPrintable(m_window.boxTexts().join('\n')));
    QCOMPARE(m_window.edit("bsSkinEdit3")->text(), nameOf(oldCode));
    QCOMPARE(m_window.edit("bsSkinEdit4")->text(), nameOf(newCode));
    if (newName.isNull())
        newName = nameOf(newCode);
    else
        m_window.enter("bsSkinEdit4", newName);
    m_window.click("bsSkinButton1");

    QCOMPARE(m_window.boxTexts(), QStringList {Done});
    Rows expected = ledgerBefore;
    for (QStringList &line : expected) {
        if (line.at(1) == oldCode)
            line = QStringList {line.first(), newCode, newName};
    }
    QVERIFY(expected != ledgerBefore);
    QCOMPARE(ledger(m_utf8), expected);
    QCOMPARE(kinds(m_utf8), kindsBefore);
}

void TestBadInput::textTheDatabaseRefusesChangesNothing_data()
{
    QTest::addColumn<QString>("charSet");
    QTest::addColumn<QString>("oldCode");
    QTest::addColumn<QString>("newCode");
    QTest::addColumn<QString>("newName"); // null: the name the lookup put there
    QTest::addColumn<QStringList>("boxes");

    const QString overlong(10'000, u'1');
    // Leaving the field looks the code up, which the server refuses; the run then tries it.
    QTest::newRow("old code of 10,000 characters")
        << "UTF8" << overlong << "1101" << QString()
        << QStringList {parameterTooLong(40, 160), Done, parameterTooLong(32, 128)};
    QTest::newRow("new code of 10,000 characters")
        << "UTF8"
        << "1103" << overlong << QString()
        << QStringList {parameterTooLong(40, 160), Done, parameterTooLong(40, 160)};
    QTest::newRow("name of 10,000 characters")
        << "UTF8"
        << "1103"
        << "1101" << QString(10'000, u'名') << QStringList {Done, parameterTooLong(60, 80)};
    QTest::newRow("name of 61 four-byte characters")
        << "UTF8"
        << "1103"
        << "1101" << QStringLiteral("😀").repeated(61)
        << QStringList {Done, parameterTooLong(240, 244)};
    // The name statement has run when the code statement fails: the run takes both back.
    QTest::newRow("listed code too long for the ledger")
        << "UTF8"
        << "1103" << LongListedCode << QString()
        << QStringList {Done, valueTooLong(32, LongListedCode.size())};
    QTest::newRow("name that BIG_5 cannot hold")
        << "BIG_5"
        << "1103"
        << "1101" << QStringLiteral("現金 한글") << QStringList {Done, Transliteration};
    QTest::newRow("code that BIG_5 cannot hold")
        << "BIG_5" << QStringLiteral("한글") << "1101" << QString()
        << QStringList {Transliteration, Done, Transliteration};
}

void TestBadInput::textTheDatabaseRefusesChangesNothing()
{
    QFETCH(QString, charSet);
    QFETCH(QString, oldCode);
    QFETCH(QString, newCode);
    QFETCH(QString, newName);
    QFETCH(QStringList, boxes);
    FirebirdTestDatabase &target = database(charSet);
    restoreSeed(target);
    openWindowOn(target);
    const Rows ledgerBefore = ledger(target);
    const Rows kindsBefore = kinds(target);

    m_window.enter("bsSkinEdit1", oldCode);
    m_window.tabFrom("bsSkinEdit1");
    m_window.enter("bsSkinEdit2", newCode);
    m_window.tabFrom("bsSkinEdit2");
    if (!newName.isNull())
        m_window.enter("bsSkinEdit4", newName);
    m_window.click("bsSkinButton1");

    QCOMPARE(m_window.boxTexts(), boxes);
    // A refused lookup leaves the code for the operator to correct.
    QCOMPARE(m_window.edit("bsSkinEdit1")->text(), oldCode);
    QCOMPARE(m_window.edit("bsSkinEdit2")->text(), newCode);
    QCOMPARE(ledger(target), ledgerBefore);
    QCOMPARE(kinds(target), kindsBefore);
}

void TestBadInput::settingsFiles_data()
{
    QTest::addColumn<QByteArray>("connections"); // "%db" stands for the database
    QTest::addColumn<QByteArray>("drivers");
    QTest::addColumn<QString>("failure"); // empty: the lookup works

    const QByteArray section = "[Halvane]\nDriverName=Firebird\nDatabase=%db\nUser_Name=SYSDBA\n";
    QRandomGenerator bytes(20'240'601);
    QByteArray garbage(64 * 1024, '\0');
    bytes.fillRange(reinterpret_cast<quint32 *>(garbage.data()), garbage.size() / 4);
    // Megabytes of other connections and comments, the one wanted last.
    QByteArray huge;
    for (int i = 0; huge.size() < 6 * 1024 * 1024; ++i)
        huge += "; connection " + QByteArray::number(i) + "\n[Other" + QByteArray::number(i)
            + "]\nDriverName=Firebird\nDatabase=/nowhere/" + QByteArray::number(i) + ".fdb\n";
    const QByteArray utf16 = "\xff\xfe"
        + QByteArray(reinterpret_cast<const char *>(QString::fromUtf8(section).utf16()),
                     section.size() * 2);
    const QByteArray driversMixed = huge
        + "[Firebird]\rLibraryName=libsqlfb.so\r\nVendorLib=libfbclient.so.2\n"
          "GetDriverFunc=getSQLDriverFIREBIRD\r";
    const QString missingDriverName = "Missing DriverName property.";
    const QString libraryNotSet = "SQLConnection1: DLL/Shared Library Name not Set.";

    QTest::newRow("connections: empty") << QByteArray() << firebirdDrivers << missingDriverName;
    QTest::newRow("connections: binary garbage") << garbage << firebirdDrivers << missingDriverName;
    QTest::newRow("connections: saved as UTF-16") << utf16 << firebirdDrivers << missingDriverName;
    QTest::newRow("connections: section between garbage")
        << garbage + "\n" + section + "\n" + garbage << firebirdDrivers << QString();
    QTest::newRow("connections: megabytes before the section")
        << huge + section << firebirdDrivers << QString();
    QTest::newRow("connections: one line of megabytes before the section")
        << QByteArray(6 * 1024 * 1024, 'x') + "\n" + section << firebirdDrivers << QString();
    QTest::newRow("connections: UTF-8 with a byte order mark")
        << "\xef\xbb\xbf" + section << firebirdDrivers << QString();
    QTest::newRow("connections: CR, LF and CR LF mixed")
        << QByteArray("[Halvane]\rDriverName=Firebird\r\nDatabase=%db\nUser_Name=SYSDBA\r\r\n")
        << firebirdDrivers << QString();
    QTest::newRow("connections: section without Database")
        << QByteArray("[Halvane]\nDriverName=Firebird\n") << firebirdDrivers
        << QStringLiteral("Missing Database property.");
    QTest::newRow("drivers: empty") << section << QByteArray() << libraryNotSet;
    QTest::newRow("drivers: binary garbage") << section << garbage << libraryNotSet;
    QTest::newRow("drivers: megabytes before the section, CR, LF and CR LF mixed")
        << section << driversMixed << QString();
}

// A settings file the reader cannot use gives the connection's own failure at the first
// lookup; one that holds the settings somewhere in it works.
void TestBadInput::settingsFiles()
{
    QFETCH(QByteArray, connections);
    QFETCH(QByteArray, drivers);
    QFETCH(QString, failure);
    restoreSeed(m_utf8);
    writeConnections(m_settings.path(), connections.replace("%db", m_utf8.path().toUtf8()));
    writeDrivers(m_settings.path(), drivers);
    m_window.open();

    m_window.enter("bsSkinEdit1", "1103");
    m_window.tabFrom("bsSkinEdit1");
    if (failure.isEmpty()) {
        QVERIFY2(m_window.boxTexts().isEmpty(), qPrintable(m_window.boxTexts().join('\n')));
        QCOMPARE(m_window.edit("bsSkinEdit3")->text(), QStringLiteral("零用金"));
    } else {
        QCOMPARE(m_window.boxTexts(), QStringList {failure});
        QCOMPARE(m_window.edit("bsSkinEdit1")->text(), QStringLiteral("1103"));
        QVERIFY(m_window.edit("bsSkinEdit3")->text().isEmpty());
    }
}

TARNWICK_TEST_MAIN_WITH(TApplication, TestBadInput)

#include "tst_badinput.moc"
