/*
 * Checks how a connection finds its settings and which failure it reports when they are
 * incomplete, without needing a database. A test writes a connections file and a drivers file,
 * points the user's registry values at them or leaves the files beside the executable, and
 * compares the text of the failed attempt. The text tells how far the attempt came: driver name,
 * library names, library, entry point. Several tests change the files between two attempts on one
 * connection, which separates what is read afresh from what is kept from the first load. Driver
 * libraries with invented names make the attempt stop at loading, and the name in the message
 * shows which file was used.
 */
#include "ConnectionFiles.h"
#include "NamedConnections.h"
#include "SettingsFile.h"
#include "TestMain.h"
#include "core/Failure.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace connectionfiles;

// Connection attempts that fail before a driver object exists: the settings load, the driver
// names lookup and the loading of the driver library.
class TestConnectionSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void attemptFailure_data();
    void attemptFailure();
    void connectionNameMissing();
    void missingConnectionsFileNamesFallback();
    void registryValueWinsOverFileBesideExecutable();
    void onlyTheUsersOwnKeyIsRead();
    void registryValueOfWrongType_data();
    void registryValueOfWrongType();
    void sectionAddedWhileRunningIsNotReadAgain();
    void unknownNameRefusedWithTheNamesHeld_data();
    void unknownNameRefusedWithTheNamesHeld();
    void namesOfTheConnectionsFile();
    void driverNamesReadAtEveryAttempt();
    void prefixIsTheComponentName();
    void rowsetSizeAndLocaleCode_data();
    void rowsetSizeAndLocaleCode();

private:
    QString path(const QString &fileName) const { return m_folder.filePath(fileName); }
    // Points the user's values at the two files, written with these contents.
    void useFiles(const QByteArray &connections, const QByteArray &drivers);

    // Shared by all the tests, so files written by one are still there for the next. useFiles
    // therefore rewrites or removes both.
    QTemporaryDir m_folder;
};

void TestConnectionSettings::init()
{
    QVERIFY(m_folder.isValid());
    // Tests that never call useFiles, such as missingConnectionsFileNamesFallback, count on
    // starting without registry values and without settings files beside the executable.
    clearAll();
}

void TestConnectionSettings::cleanup()
{
    clearAll();
}

// A null drivers array means that there is no drivers file, while an empty one would still write
// an empty file. The registry value names the path in both cases, so a missing file is tested and
// not a missing value.
void TestConnectionSettings::useFiles(const QByteArray &connections, const QByteArray &drivers)
{
    writeFile(path("connections.ini"), connections);
    setRegistryValue("Connection Registry File", path("connections.ini"));
    setRegistryValue("Driver Registry File", path("drivers.ini"));
    // Without this, the drivers file of an earlier row would still be there for a row that wants
    // none.
    QFile::remove(path("drivers.ini"));
    if (!drivers.isNull())
        writeFile(path("drivers.ini"), drivers);
}

void TestConnectionSettings::attemptFailure_data()
{
    // Contents in the rows have to be wrapped in QByteArray. QTest stores a bare literal as a
    // QString, which does not match these two columns.
    QTest::addColumn<QByteArray>("connections");
    QTest::addColumn<QByteArray>("drivers"); // null: no drivers file
    QTest::addColumn<QString>("failure");

    // This section is complete, so the rows using it fail because of the drivers file or the
    // library.
    const QByteArray halvane("[Halvane]\nDriverName=Firebird\nDatabase=/nowhere/x.fdb\n"
                             "User_Name=sysdba\nPassword=s3cret-pw\n");
    const QByteArray missingDriver(
        "[Firebird]\nLibraryName=libnosuchdriver.so\n"
        "VendorLib=libfbclient.so.2\nGetDriverFunc=getSQLDriverFIREBIRD\n");
    // The prefix is the component name that makeConnection gives; prefixIsTheComponentName changes
    // it.
    const QString libraryNotSet = "SQLConnection1: DLL/Shared Library Name not Set";

    // A missing section gives the same text as a section without DriverName.
    // unknownNameRefusedWithTheNamesHeld shows how a caller tells them apart.
    QTest::newRow("section missing")
        << QByteArray("[Other]\nDriverName=Firebird\nDatabase=x\n") << QByteArray(firebirdDrivers)
        << "Missing DriverName property";
    QTest::newRow("section without DriverName")
        << QByteArray("[Halvane]\nDatabase=x\n") << QByteArray(firebirdDrivers)
        << "Missing DriverName property";
    // Section names match in any letter case, so [halvane] repeats [Halvane]. The later one has no
    // DriverName, and the one in the first is not merged in. If the first section won, the driver
    // name would be found and the failure would be another.
    QTest::newRow("of a section written twice the later is read")
        << QByteArray("[Halvane]\nDriverName=Firebird\nDatabase=x\n[halvane]\nDatabase=x\n")
        << QByteArray(firebirdDrivers) << "Missing DriverName property";
    QTest::newRow("empty Database") << QByteArray("[Halvane]\nDriverName=Firebird\nDatabase=\n")
                                    << QByteArray(firebirdDrivers) << "Missing Database property";
    QTest::newRow("no drivers file") << halvane << QByteArray() << libraryNotSet;
    // Both the library names and Database are missing here. The reported text shows that the
    // library names are looked up first.
    QTest::newRow("driver names checked before Database")
        << QByteArray("[Halvane]\nDriverName=Firebird\n") << QByteArray() << libraryNotSet;
    // The section is looked up by driver name. A section for another driver is not taken in its
    // place, even when it is the only one in the file.
    QTest::newRow("no section for the driver")
        << halvane << QByteArray("[Ledgerbase]\nLibraryName=libsqlfb.so\nVendorLib=x.so\n")
        << libraryNotSet;
    QTest::newRow("no LibraryName")
        << halvane << QByteArray("[Firebird]\nVendorLib=libfbclient.so.2\n") << libraryNotSet;
    // A value of blanks counts as empty, and an empty VendorLib stops the attempt just like a
    // missing LibraryName.
    QTest::newRow("empty VendorLib")
        << halvane << QByteArray("[Firebird]\nLibraryName=libsqlfb.so\nVendorLib= \n")
        << libraryNotSet;
    // Keys follow the opposite rule to sections: the first DriverName, Ledgerbase, is kept, and no
    // library is found for it. Had the second won, the attempt would have gone on with Firebird.
    QTest::newRow("key written twice, the first wins")
        << QByteArray("[Halvane]\nDriverName=Ledgerbase\nDriverName=Firebird\nDatabase=x\n")
        << QByteArray(firebirdDrivers) << libraryNotSet;
    QTest::newRow("driver library missing")
        << halvane << missingDriver << "Unable to Load libnosuchdriver.so";
    // Reaching the load step proves that the section, its keys and the driver's section were all
    // matched despite case and spaces. A single miss would have ended in one of the earlier
    // failures.
    QTest::newRow("other letter case and spaces around =")
        << QByteArray("[HALVANE]\n  drivername =  Firebird\nDATABASE = x\n")
        << QByteArray("[firebird]\nlibraryname = libnosuchdriver.so\n"
                      "VENDORLIB = libfbclient.so.2\n")
        << "Unable to Load libnosuchdriver.so";
    // libz.so.1 is a real library that loads but does not export this function, so the attempt
    // gets past loading and stops at the entry point.
    QTest::newRow("entry point missing")
        << halvane
        << QByteArray("[Firebird]\nLibraryName=libz.so.1\nVendorLib=libfbclient.so.2\n"
                      "GetDriverFunc=getSQLDriverFIREBIRD\n")
        << "Unable to Find Procedure getSQLDriverFIREBIRD";
    // Without GetDriverFunc the name is empty and the message ends in the blank before it. An
    // empty name is noticed only after the library has been loaded.
    QTest::newRow("entry point name empty")
        << halvane << QByteArray("[Firebird]\nLibraryName=libz.so.1\nVendorLib=libfbclient.so.2\n")
        << "Unable to Find Procedure ";
}

void TestConnectionSettings::attemptFailure()
{
    QFETCH(QByteArray, connections);
    QFETCH(QByteArray, drivers);
    QFETCH(QString, failure);
    useFiles(connections, drivers);

    const auto connection = makeConnection();
    QCOMPARE(openFailure(*connection), failure);
    QCOMPARE(connection->state(), TSQLConnection::State::Closed);
    QVERIFY(!connection->isOpen());
    // A failed attempt must not leave a half-made driver connection behind.
    QVERIFY(!connection->sqlConnection());
    // A failed attempt is repeated by the next one, with the same outcome.
    QCOMPARE(openFailure(*connection), failure);
}

void TestConnectionSettings::connectionNameMissing()
{
    useFiles("[Halvane]\nDriverName=Firebird\nDatabase=x\n", firebirdDrivers);
    const auto connection = makeConnection();
    // Emptied after creation, and the files are otherwise usable, so the name is the one thing the
    // attempt lacks.
    connection->setConnectionName(QString());
    QCOMPARE(openFailure(*connection), "Connection name missing");
}

void TestConnectionSettings::missingConnectionsFileNamesFallback()
{
    const auto connection = makeConnection();
    const QString fallback = besideExecutable("sqlconnections.ini");
    // The path is settled at creation, even though no file exists there yet.
    QCOMPARE(connection->connectionsFilePath(), fallback);
    QCOMPARE(openFailure(*connection),
             QString("Driver/Connection Registry File '%1' not found").arg(fallback));

    // Put in place while the program runs, the file is found by the next attempt; so is the
    // drivers file beside the executable.
    writeFile(fallback, "[Halvane]\nDriverName=Firebird\nDatabase=x\n");
    // The connections file is found now, so the attempt gets as far as the library names. They are
    // still missing until the next write adds the drivers file.
    QCOMPARE(openFailure(*connection), "SQLConnection1: DLL/Shared Library Name not Set");
    writeFile(besideExecutable("sqldrivers.ini"),
              "[Firebird]\nLibraryName=libnosuchdriver.so\nVendorLib=libfbclient.so.2\n");
    QCOMPARE(openFailure(*connection), "Unable to Load libnosuchdriver.so");
}

void TestConnectionSettings::registryValueWinsOverFileBesideExecutable()
{
    // The two pairs use different driver and library names, so any mixture shows. The named
    // connections file with the drivers file beside the executable would try libbesidedriver.so,
    // and the reverse mixture would find no section for the driver Beside.
    writeFile(besideExecutable("sqlconnections.ini"), "[Halvane]\nDriverName=Beside\nDatabase=x\n");
    writeFile(besideExecutable("sqldrivers.ini"),
              "[Named]\nLibraryName=libbesidedriver.so\nVendorLib=libfbclient.so.2\n");
    useFiles("[Halvane]\nDriverName=Named\nDatabase=x\n",
             "[Named]\nLibraryName=libnameddriver.so\nVendorLib=libfbclient.so.2\n");

    const auto connection = makeConnection();
    QCOMPARE(connection->connectionsFilePath(), path("connections.ini"));
    QCOMPARE(openFailure(*connection), "Unable to Load libnameddriver.so");
    QCOMPARE(connection->driverName(), "Named");
}

// The machine's settings for the same key are no fallback: only the current user's count.
void TestConnectionSettings::onlyTheUsersOwnKeyIsRead()
{
    const QTemporaryDir machine;
    // The paths have to be redirected before machineKey is created, since a QSettings object takes
    // its location when it is constructed.
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, machine.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, machine.path());
    writeFile(machine.filePath("SqlDrivers.conf"),
              ("Connection Registry File=" + path("connections.ini") + "\n").toUtf8());
    // A usable file stands behind the machine's value. If that value were followed, the attempt
    // would get past the "not found" failure expected below.
    writeFile(path("connections.ini"), "[Halvane]\nDriverName=Machine\nDatabase=x\n");
    QSettings machineKey(QSettings::NativeFormat, QSettings::SystemScope, "SqlDrivers");
    // Proves that the machine's value can be read through QSettings. Without this check the test
    // would also pass if the file were misplaced or misspelt.
    QCOMPARE(machineKey.value("Connection Registry File").toString(), path("connections.ini"));

    const auto connection = makeConnection();
    const QString fallback = besideExecutable("sqlconnections.ini");
    QCOMPARE(connection->connectionsFilePath(), fallback);
    QCOMPARE(openFailure(*connection),
             QString("Driver/Connection Registry File '%1' not found").arg(fallback));
}

void TestConnectionSettings::registryValueOfWrongType_data()
{
    QTest::addColumn<QString>("valueName");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("failure");

    const QStringList list {"a.ini", "b.ini"};
    const QByteArray bytes("a.ini");
    const QString notFound = "Driver/Connection Registry File '' not found";
    // The drivers value is checked during the attempt, so its wrong type is reported by name. The
    // rows for the connections file end in a "not found" with an empty path.
    QTest::newRow("drivers file as a list") << "Driver Registry File" << QVariant(list)
                                            << "Invalid data type for 'Driver Registry File'";
    // The bytes would make a readable path if converted. They are refused all the same, because
    // the type of the value counts and not its content.
    QTest::newRow("drivers file as bytes") << "Driver Registry File" << QVariant(bytes)
                                           << "Invalid data type for 'Driver Registry File'";
    // Decided silently when the component is created: the path is left empty.
    QTest::newRow("connections file as a list")
        << "Connection Registry File" << QVariant(list) << notFound;
    QTest::newRow("connections file as bytes")
        << "Connection Registry File" << QVariant(bytes) << notFound;
    // An empty string has the right type and is treated like a value that is not set, so the file
    // beside the executable is named. A wrong type gets no such fallback.
    QTest::newRow("empty connections file value falls back")
        << "Connection Registry File" << QVariant(QString())
        << QString("Driver/Connection Registry File '%1' not found")
               .arg(besideExecutable("sqlconnections.ini"));
}

void TestConnectionSettings::registryValueOfWrongType()
{
    QFETCH(QString, valueName);
    QFETCH(QVariant, value);
    QFETCH(QString, failure);
    useFiles("[Halvane]\nDriverName=Firebird\nDatabase=x\n", firebirdDrivers);
    // This replaces one of the two values set by useFiles and leaves the other valid. It has to
    // come before makeConnection, since the connections value is evaluated when the component is
    // created.
    setRegistryValue(valueName, value);

    const auto connection = makeConnection();
    QCOMPARE(openFailure(*connection), failure);
    QCOMPARE(openFailure(*connection), failure);
}

void TestConnectionSettings::sectionAddedWhileRunningIsNotReadAgain()
{
    useFiles("[Other]\nDriverName=Firebird\n", firebirdDrivers);
    const auto connection = makeConnection();
    QCOMPARE(openFailure(*connection), "Missing DriverName property");
    // The first attempt loads an empty list for the missing section, and that list counts as
    // loaded from then on.
    QVERIFY(connection->params().isEmpty());

    // The driver name is read afresh, the emptied parameter list is not.
    writeFile(path("connections.ini"), "[Halvane]\nDriverName=Firebird\nDatabase=/nowhere/x.fdb\n");
    QCOMPARE(openFailure(*connection), "Missing Database property");
    QVERIFY(connection->params().isEmpty());
}

void TestConnectionSettings::unknownNameRefusedWithTheNamesHeld_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("connections");
    QTest::addColumn<bool>("held");

    // Neither section is complete, so no row can open a connection. The rows differ in whether the
    // name is among the two sections.
    const QByteArray group("[Second]\nDriverName=Firebird\n[Third]\nDatabase=x\n");
    QTest::newRow("the window's name") << "Halvane" << group << false;
    QTest::newRow("another name") << "Fourth" << group << false;
    // "third" matches [Third], so the name is known and the failure is the ordinary one for a
    // section without DriverName.
    QTest::newRow("held, in another letter case, without DriverName") << "third" << group << true;
    // A key outside any section does not make a section, so the list of names is empty.
    QTest::newRow("no sections") << "Second" << QByteArray("DriverName=Firebird\n") << false;
}

// The text stays that of a missing section; what was asked for and what the file holds come as
// data, at every attempt.
void TestConnectionSettings::unknownNameRefusedWithTheNamesHeld()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, connections);
    QFETCH(bool, held);
    useFiles(connections, firebirdDrivers);
    auto connection = makeConnection();
    connection->setConnectionName(name);
    // The second round checks that the names are reported again, although the section has already
    // been looked for once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            connection->open();
            QFAIL("opened");
        } catch (const TUnknownConnection &unknown) {
            // Both handlers expect the same text, so the type of the exception is what tells the
            // cases apart. TUnknownConnection is right for a name the file lacks, a plain
            // TDatabaseFailure for one it holds.
            QVERIFY(!held);
            QCOMPARE(unknown.message(), "Missing DriverName property");
            QCOMPARE(unknown.name(), name);
            QCOMPARE(unknown.filePath(), path("connections.ini"));
            // The expected names come from parsing the same bytes, so they follow the parser's own
            // order and treatment of duplicates. For the first rows they are Second and Third.
            QCOMPARE(unknown.names(), TSettingsFile::parse(connections).sectionNames());
        } catch (const TDatabaseFailure &failure) {
            QVERIFY(held);
            QCOMPARE(failure.message(), "Missing DriverName property");
        }
    }
}

void TestConnectionSettings::namesOfTheConnectionsFile()
{
    useFiles("[Halvane]\n[Second company]\n[halvane]\n[Third]\n", firebirdDrivers);
    QCOMPARE(namedconnections::filePath(), path("connections.ini"));
    // Four headers give three names: [halvane] repeats [Halvane], and the first spelling and
    // position are kept. The sections need no keys to be listed.
    QCOMPARE(namedconnections::names(), (QStringList {"Halvane", "Second company", "Third"}));
    QVERIFY(QFile::remove(path("connections.ini")));
    try {
        // A missing file is a failure and not an empty list. The call also shows that the names
        // are not remembered from the one before.
        namedconnections::names();
        QFAIL("names of a file that is not there");
    } catch (const TDatabaseFailure &failure) {
        QCOMPARE(failure.message(),
                 QStringLiteral("Driver/Connection Registry File '%1' not found")
                     .arg(path("connections.ini")));
    }
}

void TestConnectionSettings::driverNamesReadAtEveryAttempt()
{
    useFiles("[Halvane]\nDriverName=Firebird\nDatabase=x\nRowsetSize=5\n",
             "[Firebird]\nLibraryName=libfirstdriver.so\nVendorLib= libfbclient.so.2 \n"
             "GetDriverFunc=getFirst\n");
    const auto connection = makeConnection();
    QCOMPARE(openFailure(*connection), "Unable to Load libfirstdriver.so");
    QCOMPARE(connection->libraryName(), "libfirstdriver.so");
    // The blanks around the value in the file are gone.
    QCOMPARE(connection->vendorLib(), "libfbclient.so.2");
    QCOMPARE(connection->getDriverFunc(), "getFirst");
    QCOMPARE(connection->paramValue(u"Database"), "x");

    // GetDriverFunc is left out on purpose: the value getFirst of the earlier attempt must be
    // cleared and not carried over. The section [Second] waits for the next step.
    writeFile(path("drivers.ini"),
              "[Firebird]\nLibraryName=libseconddriver.so\nVendorLib=libc2.so\n"
              "[Second]\nLibraryName=libthirddriver.so\nVendorLib=libc3.so\n");
    QCOMPARE(openFailure(*connection), "Unable to Load libseconddriver.so");
    QCOMPARE(connection->vendorLib(), "libc2.so");
    QCOMPARE(connection->getDriverFunc(), "");

    // Database is empty in the new file, yet the attempt reaches the library of Second. DriverName
    // comes from the file at this attempt, while Database is still the "x" of the first load.
    writeFile(path("connections.ini"), "[Halvane]\nDriverName=Second\nDatabase=\n");
    QCOMPARE(openFailure(*connection), "Unable to Load libthirddriver.so");
    QCOMPARE(connection->driverName(), "Second");
    // The section itself stays as first loaded.
    QCOMPARE(connection->paramValue(u"Database"), "x");
    // RowsetSize is no longer in the file either, so the 5 can come only from the section as first
    // loaded.
    QCOMPARE(connection->rowsetSize(), 5);
}

void TestConnectionSettings::prefixIsTheComponentName()
{
    useFiles("[Halvane]\nDriverName=Firebird\nDatabase=x\n", QByteArray());
    const auto connection = makeConnection();
    // Set after creation, so the prefix has to be taken from the name the component has when the
    // attempt fails.
    connection->setObjectName("SQLConnection2");
    QCOMPARE(openFailure(*connection), "SQLConnection2: DLL/Shared Library Name not Set");
}

void TestConnectionSettings::rowsetSizeAndLocaleCode_data()
{
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<qint32>("rowsetSize");
    QTest::addColumn<QString>("localeCode"); // the number in hexadecimal, or the failure

    QTest::newRow("missing") << QStringList {} << 20 << "0";
    // A key with an empty value gives the same defaults as a missing key, 20 and 0, and an empty
    // LocaleCode is no conversion failure.
    QTest::newRow("empty") << QStringList {"RowsetSize=", "LocaleCode="} << 20 << "0";
    // LocaleCode is read as hexadecimal: 0404 is 0x404, or 1028, and prints as 404 in base 16.
    // Read as decimal it would print as 194. The row also covers key names in another letter case
    // and blanks around the number.
    QTest::newRow("numbers") << QStringList {"rowsetsize= 50 ", "LOCALECODE=0404"} << 50 << "404";
    // The two settings treat bad text differently: RowsetSize quietly falls back to 20, while
    // LocaleCode throws. The $ in the message marks the text as a hexadecimal number.
    QTest::newRow("not numbers") << QStringList {"RowsetSize=many", "LocaleCode=zh-TW"} << 20
                                 << "'$zh-TW' is not a valid integer value";
}

void TestConnectionSettings::rowsetSizeAndLocaleCode()
{
    QFETCH(QStringList, params);
    QFETCH(qint32, rowsetSize);
    QFETCH(QString, localeCode);
    const auto connection = makeConnection();
    // The parameters are set directly, so no settings file and no attempt to open are involved.
    connection->setParams(params);
    QCOMPARE(connection->rowsetSize(), rowsetSize);
    try {
        // The column holds either the number or the failure text. A number returned where a
        // failure is expected does not match, and neither does a failure where a number is
        // expected.
        QCOMPARE(QString::number(connection->localeCode(), 16), localeCode);
    } catch (const TConvertFailure &failure) {
        QCOMPARE(failure.message(), localeCode);
    }
}

TARNWICK_TEST_GUILESS_MAIN(TestConnectionSettings)
#include "tst_connectionsettings.moc"
