#include "RestartableServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <csignal>

namespace {

// The packaged server binary, as scripts/fbserver starts it.
const QString ServerBinary = QStringLiteral("/usr/sbin/firebird");

bool portAnswers(const QString &port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port.toUShort());
    return socket.waitForConnected(200);
}

// Gone, or dead and waiting to be reaped: either way it holds no socket any more.
bool hasDied(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype nameEnd = text.lastIndexOf(')');
    return nameEnd < 0 || text.mid(nameEnd + 2, 1) == "Z";
}

} // namespace

RestartableServer::RestartableServer(const QString &folder)
    : m_folder(folder)
    , m_server(folder)
{ }

bool RestartableServer::start()
{
    return m_server.start();
}

bool RestartableServer::stop()
{
    return m_server.stop();
}

qint64 RestartableServer::recordedPid() const
{
    QFile file(m_folder + QStringLiteral("/pid"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toLongLong();
}

bool RestartableServer::kill()
{
    const qint64 pid = recordedPid();
    if (pid <= 0 || ::kill(pid_t(pid), SIGKILL) != 0)
        return false;
    const QDeadlineTimer deadline(30'000);
    while (!hasDied(pid)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

bool RestartableServer::restart()
{
    // The root keeps the server's configuration (its port) and its security database (its
    // password); the environment is what points the server at that root.
    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FIREBIRD"), m_folder);
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), m_folder + QStringLiteral("/lock"));
    environment.insert(QStringLiteral("FIREBIRD_TMP"), m_folder + QStringLiteral("/tmp"));
    server.setProcessEnvironment(environment);
    server.setProgram(ServerBinary);
    server.setStandardInputFile(QProcess::nullDevice());
    server.setStandardOutputFile(m_folder + QStringLiteral("/server.out"), QIODevice::Append);
    server.setStandardErrorFile(m_folder + QStringLiteral("/server.out"), QIODevice::Append);
    qint64 pid = 0;
    if (!server.startDetached(&pid)) {
        QTest::qFail(
            qPrintable(
                QStringLiteral("%1 would not start: %2").arg(ServerBinary, server.errorString())),
            __FILE__, __LINE__);
        return false;
    }
    // Recorded where scripts/fbserver keeps it, so that stop() ends this server too.
    QFile pidFile(m_folder + QStringLiteral("/pid"));
    if (!pidFile.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || pidFile.write(QByteArray::number(pid) + '\n') < 0) {
        QTest::qFail(qPrintable(pidFile.errorString()), __FILE__, __LINE__);
        return false;
    }
    pidFile.close();
    const QDeadlineTimer deadline(30'000);
    while (!portAnswers(m_server.port())) {
        if (deadline.hasExpired() || hasDied(pid)) {
            QTest::qFail(qPrintable(QStringLiteral("The restarted server does not answer on %1")
                                        .arg(m_server.port())),
                         __FILE__, __LINE__);
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}
