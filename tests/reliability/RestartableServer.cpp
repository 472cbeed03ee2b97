/*
 * Wraps a test server so that it can also be killed without warning. start(), stop() and restart()
 * pass straight through, while kill() works from the pid file in the server's folder. It checks
 * which binary that pid runs, sends the signal and polls /proc until the process is dead.
 */
#include "RestartableServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <csignal>

namespace {

// The binary scripts/fbserver starts.
const QString ServerBinary = QStringLiteral("/usr/sbin/firebird");

// Gone, or dead and waiting to be reaped: either way it holds no socket any more.
bool hasDied(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The name may itself hold parentheses, so the last one counts: in "4242 (firebird) S" it is
    // at 14 and the state at 16.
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
    // Text that is not a number gives 0, the same as a missing file.
    return file.readAll().trimmed().toLongLong();
}

QString RestartableServer::kill()
{
    const qint64 pid = recordedPid();
    // Zero or a negative pid would make ::kill signal a whole process group.
    if (pid <= 0)
        return QStringLiteral("%1/pid names no server").arg(m_folder);
    const QString binary = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
    // Both paths are resolved, so symbolic links do not make equal binaries differ.
    if (binary.isEmpty() || binary != QFileInfo(ServerBinary).canonicalFilePath())
        return QStringLiteral("%1/pid names process %2, which runs %3, not the server %4; it was "
                              "left alone")
            .arg(m_folder)
            .arg(pid)
            .arg(binary.isEmpty() ? QStringLiteral("nothing that can be seen") : binary,
                 ServerBinary);
    if (::kill(pid_t(pid), SIGKILL) != 0)
        return QStringLiteral("SIGKILL to the server %1: %2").arg(pid).arg(qt_error_string(errno));
    const QDeadlineTimer deadline(30'000);
    // The signal call returns before the process is necessarily dead.
    while (!hasDied(pid)) {
        if (deadline.hasExpired())
            return QStringLiteral("The server %1 was still there 30 s after SIGKILL").arg(pid);
        QThread::msleep(10);
    }
    return {};
}

bool RestartableServer::restart()
{
    return m_server.restart();
}
