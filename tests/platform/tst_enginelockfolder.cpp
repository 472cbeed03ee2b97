// The embedded engine's lock folder that the program gives itself when FIREBIRD_LOCK is not
// set: where it goes, that it is private, that the program then opens a database file, and
// that a second engine on a file one already has open is refused whatever its lock folder.
// The ledger is read back through the bare Firebird client.
#include "platform/EngineLockFolder.h"

#include "BareClient.h"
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

const QString Ledger = QStringLiteral(
    "create table ACC_KIND (ACC_NO varchar(20) not null, ACC_NAME varchar(60));\n"
    "create table ACC_MAST (LINE_NO integer not null primary key, VOUCHER varchar(12) not null,\n"
    "    ACC_NO varchar(20) not null, ACC_NAME varchar(60), AMOUNT numeric(15, 2) not null);\n"
    "insert into ACC_KIND values ('1101', '現金');\n"
    "insert into ACC_KIND values ('1103', '零用金');\n"
    "insert into ACC_MAST values (1, 'V1', '1101', '現金', 10.00);\n"
    "insert into ACC_MAST values (2, 'V1', '1103', '零用金', -10.00);\n"
    "insert into ACC_MAST values (3, 'V2', '1103', '零用金', 5.00);\n");

const QList<QStringList> LedgerBefore
    = {{"1", "1101", "現金"}, {"2", "1103", "零用金"}, {"3", "1103", "零用金"}};
const QList<QStringList> LedgerAfter
    = {{"1", "1101", "現金"}, {"2", "1101", "現金"}, {"3", "1101", "現金"}};

QList<QStringList> ledgerOf(FirebirdTestDatabase &database)
{
    return database.query(
        QStringLiteral("select LINE_NO, ACC_NO, ACC_NAME from ACC_MAST order by 1"));
}

bool isPrivateFolder(const QString &path)
{
    const QFileInfo folder(path);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    return folder.isDir() && !folder.isSymLink() && (folder.permissions() & others) == 0
        && (folder.permissions() & owner) == owner;
}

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
    QFile settings(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/SqlDrivers.conf"));
    if (!connections.open(QIODevice::WriteOnly) || !settings.open(QIODevice::WriteOnly)) {
        QTest::qFail("Cannot write the settings files", __FILE__, __LINE__);
        return {};
    }
    connections.write(QStringLiteral("[Halvane]\nDriverName=Firebird\nDatabase=%1\n"
                                     "User_Name=SYSDBA\nPassword=\nSQLDialect=3\n")
                          .arg(database)
                          .toUtf8());
    settings.write("Connection Registry File=" + QFile::encodeName(connections.fileName()) + '\n');
    connections.close();
    settings.close();

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("FIREBIRD_LOCK"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TARNWICK_BUILD_DIR "/tarnwick"),
                  {QStringLiteral("recode"), QStringLiteral("1103"), QStringLiteral("1101")});
    if (!program.waitForFinished(120'000) || program.exitStatus() != QProcess::NormalExit) {
        QTest::qFail(qPrintable(QStringLiteral("tarnwick did not end: ") + program.errorString()),
                     __FILE__, __LINE__);
        program.kill();
        program.waitForFinished();
        return {};
    }
    return {program.exitCode(), QString::fromUtf8(program.readAllStandardError())};
}

// An attachment of the test's own process, held for the object's lifetime: embedded with the
// test's lock folder, or through a server.
class HeldAttachment
{
public:
    HeldAttachment(const QString &database, const QString &password)
        : m_master(bareclient::loadClient())
        , m_status(m_master ? m_master->getStatus() : nullptr)
    {
        if (!m_master)
            return;
        try {
            m_attachment
                = bareclient::attach(m_master, m_status, database.toUtf8().constData(), "SYSDBA",
                                     password.isEmpty() ? nullptr : password.toUtf8().constData());
        } catch (const Firebird::FbException &failure) {
            m_failure = QString::fromStdString(bareclient::failureText(m_master, failure));
        }
    }
    ~HeldAttachment()
    {
        if (m_attachment) {
            try {
                m_attachment->detach(&m_status);
            } catch (const Firebird::FbException &failure) {
                bareclient::printFailure(m_master, failure);
                m_attachment->release();
            }
        }
        if (m_master)
            m_status.dispose();
    }
    Q_DISABLE_COPY_MOVE(HeldAttachment)

    bool isAttached() const { return m_attachment != nullptr; }
    QString failure() const { return m_master ? m_failure : QStringLiteral("no Firebird client"); }

private:
    Firebird::IMaster *m_master;
    Firebird::ThrowStatusWrapper m_status;
    Firebird::IAttachment *m_attachment = nullptr;
    QString m_failure;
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
    QTest::newRow("runtime folder not writable: the cache") << "file:runtime"
                                                            << "cache"
                                                            << "cache";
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
    patch.set("HOME", QFile::encodeName(folder.filePath(QStringLiteral("home"))));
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

    QCOMPARE(platform::provideEngineLockFolder(), std::string());
    const QString lockFolder
        = folder.filePath(expected + QStringLiteral("/tarnwick/firebird-lock"));
    QCOMPARE(qEnvironmentVariable("FIREBIRD_LOCK"), lockFolder);
    QVERIFY2(isPrivateFolder(lockFolder), qPrintable(lockFolder));
    QVERIFY(isPrivateFolder(folder.filePath(expected + QStringLiteral("/tarnwick"))));
}

void TestEngineLockFolder::folderSetByTheUserWins()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    EnvironmentPatch patch;
    patch.set("FIREBIRD_LOCK", "/nowhere/lock");
    patch.set("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));

    QCOMPARE(platform::provideEngineLockFolder(), std::string());
    QCOMPARE(qgetenv("FIREBIRD_LOCK"), QByteArray("/nowhere/lock"));
    QVERIFY(QDir(folder.path()).isEmpty());
}

void TestEngineLockFolder::folderThereAlreadyIsMadePrivate()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString lockFolder = folder.filePath(QStringLiteral("tarnwick/firebird-lock"));
    QVERIFY(QDir().mkpath(lockFolder));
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
    for (const QString &path : {runtime, cache}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    EnvironmentPatch patch;
    patch.unset("FIREBIRD_LOCK");
    patch.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    patch.set("XDG_CACHE_HOME", QFile::encodeName(cache));

    QCOMPARE(QString::fromStdString(platform::provideEngineLockFolder()),
             QStringLiteral("No lock folder for the embedded Firebird engine. Cannot make "
                            "%1/tarnwick/firebird-lock: Not a directory. Cannot make "
                            "%2/tarnwick/firebird-lock: Not a directory. Set FIREBIRD_LOCK to a "
                            "folder you may write to.")
                 .arg(runtime, cache));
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
    QCOMPARE(ledgerOf(database), LedgerAfter);
    // The engine kept its locks in the program's folder, not in the test's.
    const QString lockFolder
        = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/tarnwick/firebird-lock");
    QVERIFY(isPrivateFolder(lockFolder));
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

    const FirebirdTestServer server;
    FirebirdTestDatabase database;
    QTemporaryDir settings;
    QVERIFY(settings.isValid());
    QVERIFY(throughServer ? database.createForServer(server, Ledger) : database.create(Ledger));

    ProgramRun run;
    {
        const HeldAttachment held(database.database(), database.password());
        QVERIFY2(held.isAttached(), qPrintable(held.failure()));
        run = recodeWithoutLockFolder(settings.path(), database.path());
    }
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.error.contains(QStringLiteral(
                 "Database already opened with engine instance, incompatible with current")),
             qPrintable(run.error));
    QCOMPARE(ledgerOf(database), LedgerBefore);
}

TARNWICK_TEST_GUILESS_MAIN(TestEngineLockFolder)
#include "tst_enginelockfolder.moc"
