#pragma once

#include "FirebirdTestServer.h"

#include <QString>

// A private loopback server in a folder of its own that a test may kill, stop and start again,
// stopped at the latest when the object goes. A restart runs the server from the same root on
// the same port with the same password, as an operator's server comes back, so the window's
// settings reach it again unchanged.
//
// kill() uses nothing of Qt Test, so a helper thread may call it while the window's thread is
// busy in a statement, and gives what went wrong; the others record a failure in the running
// test and give false.
class RestartableServer
{
public:
    explicit RestartableServer(const QString &folder);

    bool start();
    bool stop();
    // SIGKILL to the server, then waits until it has died; nothing when it has. The pid file may
    // be stale and its pid taken by another process since, so the pid must run the Firebird
    // server's binary, or nothing is sent.
    QString kill();
    bool restart();

    const FirebirdTestServer &server() const { return m_server; }

private:
    qint64 recordedPid() const;

    QString m_folder;
    FirebirdTestServer m_server;
};
