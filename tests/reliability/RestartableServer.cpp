#include "RestartableServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <csignal>

namespace {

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
    return m_server.restart();
}
