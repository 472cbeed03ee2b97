/*
 * Runs the fbserver script with an action and a folder to control a server, then learns how to
 * reach that server from the port and password files in the folder. The shared server's
 * constructor reads them at once. A private server has neither value until start() succeeds, so
 * attachString() and password() are of use only after that.
 */
#include "FirebirdTestServer.h"

#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

// Records the failure without leaving the caller, which must still return false itself.
void reportFailure(const QString &text)
{
    // Past the last test function (a server the test object holds), there is no test to fail.
    if (QTest::currentTestFunction())
        QTest::qFail(qPrintable(text), __FILE__, __LINE__);
    else
        qWarning("%s", qPrintable(text));
}

} // namespace

FirebirdTestServer::FirebirdTestServer()
    : m_folder(QStringLiteral(TARNWICK_BUILD_DIR "/firebird-server"))
{
    readCredentials();
}

FirebirdTestServer::FirebirdTestServer(const QString &folder)
    : m_folder(folder)
    , m_private(true)
{ }

FirebirdTestServer::~FirebirdTestServer()
{
    // The shared server must outlive this object, as its fixture stops it after the last test.
    if (m_private)
        stop();
}

QString FirebirdTestServer::attachString(const QString &path) const
{
    return host() + QLatin1Char('/') + m_port + QLatin1Char(':') + path;
}

bool FirebirdTestServer::start()
{
    if (!runScript(QStringLiteral("start")))
        return false;
    readCredentials();
    return true;
}

bool FirebirdTestServer::restart()
{
    return runScript(QStringLiteral("restart"));
}

bool FirebirdTestServer::stop()
{
    return runScript(QStringLiteral("stop"));
}

bool FirebirdTestServer::runScript(const QString &action)
{
    const QString script = QStringLiteral(TARNWICK_SOURCE_DIR "/scripts/fbserver");
    QProcess process;
    // Puts the script's error output into what readAll() returns, so the failure text below
    // includes it.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(script, {action, m_folder});
    // The wait, at most two minutes, also gives false when the script could not be started;
    // errorString() then says why.
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        const QString output = QString::fromLocal8Bit(process.readAll());
        reportFailure(QStringLiteral("%1 %2 %3 failed: %4 %5")
                          .arg(script, action, m_folder, process.errorString(), output));
        return false;
    }
    return true;
}

void FirebirdTestServer::readCredentials()
{
    const auto readLine = [this](const QString &name) {
        QFile file(m_folder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly)) {
            QTest::qFail(qPrintable(QStringLiteral("No loopback server: %1 cannot be read (does "
                                                   "the test list FIXTURES firebird_server?)")
                                        .arg(file.fileName())),
                         __FILE__, __LINE__);
            return QString();
        }
        // A line end left in the port would break the attach string.
        return QString::fromUtf8(file.readAll()).trimmed();
    };
    m_port = readLine(QStringLiteral("port"));
    m_password = readLine(QStringLiteral("password"));
}
