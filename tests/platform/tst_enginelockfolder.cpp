// The embedded engine's lock folder that the program gives itself when FIREBIRD_LOCK is not
// set: where it goes, that it is private, that the program then opens a database file, and
// that a second engine on a file one already has open is refused whatever its lock folder.
// isql-fb reads the ledger back and holds a file open, each in a process of its own.
#include "platform/EngineLockFolder.h"

#include "EnvironmentPatch.h"
#include "FirebirdTestDatabase.h"
#include "FirebirdTestServer.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Tests the choice of lock folder at two levels. The first four tests patch the environment, call
// platform::provideEngineLockFolder in this process and look at the returned text, FIREBIRD_LOCK
// and the folders on disk. The last two build a small database from this script, run the built
// program on it through recodeWithoutLockFolder and compare the lines that ledgerOf reads back
// with LedgerBefore or LedgerAfter. The refusal test keeps a HeldByIsql alive while the program
// runs, and lets it go before the ledger is read.
const QString Ledger = QStringLiteral(
    "create table ACC_KIND (ACC_NO varchar(20) not null, ACC_NAME varchar(60));\n"
    "create table ACC_MAST (LINE_NO integer not null primary key, VOUCHER varchar(12) not null,\n"
    "    ACC_NO varchar(20) not null, ACC_NAME varchar(60), AMOUNT numeric(15, 2) not null);\n"
    "insert into ACC_KIND values ('1101', '現金');\n"
    "insert into ACC_KIND values ('1103', '零用金');\n"
    "insert into ACC_MAST values (1, 'V1', '1101', '現金', 10.00);\n"
    "insert into ACC_MAST values (2, 'V1', '1103', '零用金', -10.00);\n"
    "insert into ACC_MAST values (3, 'V2', '1103', '零用金', 5.00);\n");

// Number, code and name of each ACC_MAST line as the script inserts them, in the order ledgerOf
// selects them.
const QList<QStringList> LedgerBefore
    = {{"1", "1101", "現金"}, {"2", "1103", "零用金"}, {"3", "1103", "零用金"}};
const QList<QStringList> LedgerAfter
    = {{"1", "1101", "現金"}, {"2", "1101", "現金"}, {"3", "1101", "現金"}};

// isql-fb's environment: the test's own, with its lock folder, as SYSDBA, in UTF-8.
QProcessEnvironment isqlEnvironment(const QString &password)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    // Never on the command line, where any process may read it.
    if (!password.isEmpty())
        environment.insert(QStringLiteral("ISC_PASSWORD"), password);
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return environment;
}

// The ledger's lines, LINE_NO, ACC_NO and ACC_NAME, as isql-fb reads them in a process of its
// own: the test's process never loads the Firebird client.
QList<QStringList> ledgerOf(const FirebirdTestDatabase &database)
{
    QProcess isql;
    isql.setProcessEnvironment(isqlEnvironment(database.password()));
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), database.database()});
    // With "set list on" each column comes on a line of its own, its name first and then its
    // value, which is what the loop below takes apart.
    isql.write("set list on;\nselect LINE_NO, ACC_NO, ACC_NAME from ACC_MAST order by 1;\n");
    // The end of its input is what makes isql-fb finish; without it the wait below would run into
    // its time limit.
    isql.closeWriteChannel();
    if (!isql.waitForFinished(60'000) || isql.exitCode() != 0) {
        // qFail records the failure but does not leave the function, so an empty list is returned,
        // which matches neither expected ledger.
        QTest::qFail(qPrintable(QStringLiteral("isql-fb failed: ")
                                + QString::fromUtf8(isql.readAllStandardError())),
                     __FILE__, __LINE__);
        return {};
    }
    QList<QStringList> lines;
    for (const QString &line : QString::fromUtf8(isql.readAllStandardOutput()).split(u'\n')) {
        // Everything after the first space, less the padding: "ACC_NO      1101" gives "1101".
        const QString value = line.section(u' ', 1).trimmed();
        // LINE_NO is selected first, so it opens a new row, and the code and name that follow join
        // the latest one. Lines of any other kind are passed over.
        if (line.startsWith(QStringLiteral("LINE_NO ")))
            lines.append({value});
        else if (!lines.isEmpty()
                 && (line.startsWith(QStringLiteral("ACC_NO "))
                     || line.startsWith(QStringLiteral("ACC_NAME "))))
            lines.last().append(value);
    }
    return lines;
}

// Mode 0700 passes; 0750 fails for the group's rights and 0600 for the owner's missing search
// right. A symbolic link is refused in its own right, because isDir and permissions describe the
// folder it leads to.
bool isPrivateFolder(const QString &path)
{
    const QFileInfo folder(path);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    return folder.isDir() && !folder.isSymLink() && (folder.permissions() & others) == 0
        && (folder.permissions() & owner) == owner;
}

// The exit code stays -1 when there was no normal end to report, so such a run can pass neither
// for success (0) nor for a refusal (1).
struct ProgramRun
{
    int exitCode = -1;
    QString error;
};

// The program the build made, with the test's environment less FIREBIRD_LOCK, re-coding 1103 to
// 1101 on the database that the connections file in folder names.
ProgramRun recodeWithoutLockFolder(const QString &folder, const QString &database)
{
    QFile connections(folder + QStringLiteral("/sqlconnections.ini"));
    // The same path on each call, since it hangs on the test's XDG_CONFIG_HOME. WriteOnly empties
    // the file first, so nothing from an earlier run is left in it.
    QFile settings(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/SqlDrivers.conf"));
    if (!connections.open(QIODevice::WriteOnly) || !settings.open(QIODevice::WriteOnly)) {
        QTest::qFail("Cannot write the settings files", __FILE__, __LINE__);
        return {};
    }
    connections.write(QStringLiteral("[Halvane]\nDriverName=Firebird\nDatabase=%1\n"
                                     "User_Name=SYSDBA\nPassword=\nSQLDialect=3\n")
                          .arg(database)
                          .toUtf8());
    // The program finds the connections file through this entry, so the database to re-code is
    // never named on its command line.
    settings.write("Connection Registry File=" + QFile::encodeName(connections.fileName()) + '\n');
    // QFile buffers what is written; closing both files puts it on disk before the program reads
    // them.
    connections.close();
    settings.close();

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only the child's copy loses the variable. This process keeps its own value, which the
    // isql-fb runs inherit.
    environment.remove(QStringLiteral("FIREBIRD_LOCK"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TARNWICK_BUILD_DIR "/tarnwick"),
                  {QStringLiteral("recode"), QStringLiteral("1103"), QStringLiteral("1101")});
    // The exit status is looked at first because the exit code means nothing after a crash.
    if (!program.waitForFinished(120'000) || program.exitStatus() != QProcess::NormalExit) {
        QTest::qFail(qPrintable(QStringLiteral("tarnwick did not end: ") + program.errorString()),
                     __FILE__, __LINE__);
        // After a timeout the program is still running and may have the database open, so it is
        // ended and waited for before the test goes on.
        program.kill();
        program.waitForFinished();
        return {};
    }
    return {program.exitCode(), QString::fromUtf8(program.readAllStandardError())};
}

// isql-fb attached to the database, in a process of its own with the test's lock folder, for the
// object's lifetime.
class HeldByIsql
{
public:
    // Returns once the answer has been seen, or when isql-fb ends or stays silent for a minute.
    // The constructor reports no failure itself, so a caller has to check isAttached before
    // relying on the hold.
    HeldByIsql(const QString &database, const QString &password)
    {
        m_isql.setProcessEnvironment(isqlEnvironment(password));
        // Puts isql-fb's error messages into m_output as well, where output() can show why it did
        // not attach.
        m_isql.setProcessChannelMode(QProcess::MergedChannels);
        m_isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), database});
        // The answer comes once the database is open; the statement's text is not echoed.
        m_isql.write("select 'held' || 'open' from RDB$DATABASE;\n");
        // The answer may arrive in pieces, so the search is made in all the output gathered so far
        // and not in the latest piece.
        while (!m_output.contains("heldopen") && m_isql.waitForReadyRead(60'000))
            m_output += m_isql.readAll();
    }
    // Waits until the process is gone, by itself or killed after a minute, so that the database is
    // no longer held by it when the object's scope ends.
    ~HeldByIsql()
    {
        m_isql.write("quit;\n");
        m_isql.closeWriteChannel();
        if (!m_isql.waitForFinished(60'000))
            m_isql.kill();
        m_isql.waitForFinished();
    }
    Q_DISABLE_COPY_MOVE(HeldByIsql)

    bool isAttached() const { return m_output.contains("heldopen"); }
    // The process's error text covers the case where isql-fb could not be started and so printed
    // nothing.
    QString output() const { return QString::fromUtf8(m_output) + m_isql.errorString(); }

private:
    QProcess m_isql;
    QByteArray m_output;
};

} // namespace

class TestEngineLockFolder : public QObject
{
    Q_OBJECT

private slots:
    void folderOfTheUsersOwn_data();
    void folderOfTheUsersOwn();
    void folderSetByTheUserWins();
    void folderThereAlreadyIsMadePrivate();
    void noFolderSaysWhy();
    void programWithoutLockFolderOpensTheFile();
    void secondEngineOnTheFileIsRefused_data();
    void secondEngineOnTheFileIsRefused();
};

void TestEngineLockFolder::folderOfTheUsersOwn_data()
{
    // Each folder as a name under the test's folder: "-" unset, "file:" a file, "relative:" as
    // given.
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<QString>("cache");
    QTest::addColumn<QString>("expected");

    QTest::newRow("the runtime folder") << "runtime"
                                        << "cache"
                                        << "runtime";
    QTest::newRow("no runtime folder: the cache") << "-"
                                                  << "cache"
                                                  << "cache";
    QTest::newRow("no cache either: the home's") << "-"
                                                 << "-"
                                                 << "home/.cache";
    // A plain file stands where the folder should be, so nothing can be made beneath it and the
    // next choice is taken.
    QTest::newRow("runtime folder not writable: the cache") << "file:runtime"
                                                            << "cache"
                                                            << "cache";
    // Both variables are set, yet each is passed over as if it were not, which leaves the home
    // folder.
    QTest::newRow("relative folders are not taken") << "relative:runtime"
                                                    << "relative:cache"
                                                    << "home/.cache";
}

void TestEngineLockFolder::folderOfTheUsersOwn()
{
    QFETCH(QString, runtime);
    QFETCH(QString, cache);
    QFETCH(QString, expected);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    EnvironmentPatch patch;
    patch.unset("FIREBIRD_LOCK");
    // The home folder is named but not made, so the rows that end there also need the missing
    // parents to be created.
    patch.set("HOME", QFile::encodeName(folder.filePath(QStringLiteral("home"))));
    // Turns a table entry into the variable's state. The prefixes are cut off by length, 9
    // characters for "relative:" and 5 for "file:"; a bare name becomes a real folder with its
    // full path.
    const auto point = [&](const QByteArray &variable, const QString &name) {
        if (name == u'-') {
            patch.unset(variable);
        } else if (name.startsWith(QStringLiteral("relative:"))) {
            patch.set(variable, name.mid(9).toUtf8());
        } else if (name.startsWith(QStringLiteral("file:"))) {
            QFile file(folder.filePath(name.mid(5)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            patch.set(variable, QFile::encodeName(file.fileName()));
        } else {
            QVERIFY(QDir(folder.path()).mkdir(name));
            patch.set(variable, QFile::encodeName(folder.filePath(name)));
        }
    };
    point("XDG_RUNTIME_DIR", runtime);
    point("XDG_CACHE_HOME", cache);

    // An empty text means success; otherwise it is the message saying why there is no folder.
    QCOMPARE(platform::provideEngineLockFolder(), std::string());
    const QString lockFolder
        = folder.filePath(expected + QStringLiteral("/tarnwick/firebird-lock"));
    QCOMPARE(qEnvironmentVariable("FIREBIRD_LOCK"), lockFolder);
    QVERIFY2(isPrivateFolder(lockFolder), qPrintable(lockFolder));
    // The folder in between must be private too, not just the innermost one.
    QVERIFY(isPrivateFolder(folder.filePath(expected + QStringLiteral("/tarnwick"))));
}

void TestEngineLockFolder::folderSetByTheUserWins()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    EnvironmentPatch patch;
    // Nothing has to exist at this path: the user's value is kept as it is, without being tried.
    patch.set("FIREBIRD_LOCK", "/nowhere/lock");
    patch.set("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));

    QCOMPARE(platform::provideEngineLockFolder(), std::string());
    QCOMPARE(qgetenv("FIREBIRD_LOCK"), QByteArray("/nowhere/lock"));
    // The runtime folder was on offer and is still empty, so nothing was made on the way to
    // keeping the user's value.
    QVERIFY(QDir(folder.path()).isEmpty());
}

void TestEngineLockFolder::folderThereAlreadyIsMadePrivate()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString lockFolder = folder.filePath(QStringLiteral("tarnwick/firebird-lock"));
    QVERIFY(QDir().mkpath(lockFolder));
    // Mode 0755, set outright so that the umask of the test run has no say. The folder must be
    // narrowed, not merely accepted because it exists.
    QVERIFY(QFile::setPermissions(lockFolder,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                      | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::ExeOther));
    EnvironmentPatch patch;
    patch.unset("FIREBIRD_LOCK");
    patch.set("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));

    QCOMPARE(platform::provideEngineLockFolder(), std::string());
    QCOMPARE(qEnvironmentVariable("FIREBIRD_LOCK"), lockFolder);
    QVERIFY(isPrivateFolder(lockFolder));
}

void TestEngineLockFolder::noFolderSaysWhy()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString runtime = folder.filePath(QStringLiteral("runtime"));
    const QString cache = folder.filePath(QStringLiteral("cache"));
    // Both choices are plain files, so making a folder beneath either fails.
    for (const QString &path : {runtime, cache}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    EnvironmentPatch patch;
    patch.unset("FIREBIRD_LOCK");
    patch.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    patch.set("XDG_CACHE_HOME", QFile::encodeName(cache));

    // The message gives a reason for each folder in the order tried. The home folder is not among
    // them, because XDG_CACHE_HOME is set and .cache under the home only stands in for it when it
    // is unset or relative.
    QCOMPARE(QString::fromStdString(platform::provideEngineLockFolder()),
             QStringLiteral("No lock folder for the embedded Firebird engine. Cannot make "
                            "%1/tarnwick/firebird-lock: Not a directory. Cannot make "
                            "%2/tarnwick/firebird-lock: Not a directory. Set FIREBIRD_LOCK to a "
                            "folder you may write to.")
                 .arg(runtime, cache));
    // A failed attempt must not leave the variable pointing at a folder that could not be made.
    QVERIFY(!qEnvironmentVariableIsSet("FIREBIRD_LOCK"));
}

void TestEngineLockFolder::programWithoutLockFolderOpensTheFile()
{
    FirebirdTestDatabase database;
    QTemporaryDir settings;
    QVERIFY(settings.isValid());
    QVERIFY(database.create(Ledger));

    const ProgramRun run = recodeWithoutLockFolder(settings.path(), database.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.error));
    // Read only after the program has ended, by an engine that uses the test's own lock folder.
    QCOMPARE(ledgerOf(database), LedgerAfter);
    // The engine kept its locks in the program's folder, not in the test's.
    const QString lockFolder
        = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/tarnwick/firebird-lock");
    QVERIFY(isPrivateFolder(lockFolder));
    // Files in the folder show that the engine really used it; the folder alone would only show
    // that it was made.
    QVERIFY2(!QDir(lockFolder).isEmpty(), qPrintable(lockFolder));
    QVERIFY(lockFolder != qEnvironmentVariable("FIREBIRD_LOCK"));
}

void TestEngineLockFolder::secondEngineOnTheFileIsRefused_data()
{
    QTest::addColumn<bool>("throughServer");

    QTest::newRow("embedded, with another lock folder") << false;
    QTest::newRow("a server") << true;
}

void TestEngineLockFolder::secondEngineOnTheFileIsRefused()
{
    QFETCH(bool, throughServer);

    // Declared before the database so that it is destroyed after it, as C++ destroys locals in
    // reverse order.
    const FirebirdTestServer server;
    FirebirdTestDatabase database;
    QTemporaryDir settings;
    QVERIFY(settings.isValid());
    QVERIFY(throughServer ? database.createForServer(server, Ledger) : database.create(Ledger));

    // Declared outside the block so that the result outlives the holder.
    ProgramRun run;
    {
        // isql-fb attaches by database(), while the program is given path(), so in the server row
        // the two reach the same file by different ways.
        const HeldByIsql held(database.database(), database.password());
        QVERIFY2(held.isAttached(), qPrintable(held.output()));
        run = recodeWithoutLockFolder(settings.path(), database.path());
    }
    // A normal end with an error; -1 would mean that the program did not end normally.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.error.contains(QStringLiteral(
                 "Database already opened with engine instance, incompatible with current")),
             qPrintable(run.error));
    // The holder has let go by now, and the refused run must have changed no line.
    QCOMPARE(ledgerOf(database), LedgerBefore);
}

TARNWICK_TEST_GUILESS_MAIN(TestEngineLockFolder)
#include "tst_enginelockfolder.moc"
