#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void refuse(const QString &why)
{
    std::fprintf(stderr, "Refusing to run on the user's own folders: %s\n", qPrintable(why));
    std::exit(EXIT_FAILURE);
}

} // namespace

PrivateUserFolders::PrivateUserFolders(const char *programPath)
    : m_folder(QDir::tempPath() + u'/' + QFileInfo(QFile::decodeName(programPath)).fileName()
               + QStringLiteral("-XXXXXX"))
{
    if (!m_folder.isValid())
        refuse(m_folder.errorString());
    const struct
    {
        const char *variable;
        const char *folder;
    } folders[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_CACHE_HOME", "cache"},
        {"XDG_STATE_HOME", "state"},
        // Qt wants the runtime folder readable by its owner only, as the temporary one is.
        {"XDG_RUNTIME_DIR", "runtime"},
        // The embedded engine's lock files; inherited by isql-fb, so both share them.
        {"FIREBIRD_LOCK", "lock"},
    };
    for (const auto &[variable, folder] : folders) {
        const QString path = m_folder.filePath(QLatin1String(folder));
        if (!QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            refuse(QStringLiteral("cannot make %1").arg(path));
        qputenv(variable, QFile::encodeName(path));
    }
    // The user's Firebird root, credentials and temporary folder, and their desktop session.
    for (const char *variable :
         {"FIREBIRD", "FIREBIRD_TMP", "ISC_USER", "ISC_PASSWORD", "DBUS_SESSION_BUS_ADDRESS"})
        qunsetenv(variable);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // One language whatever the user's: the system's and Firebird's words (strerror, the
    // embedded engine's numbers) that the tests expect are the C locale's. The application
    // object takes it up when it sets the process's locale.
    qputenv("LC_ALL", "C.UTF-8");
}
