#pragma once

#include <QString>

// The loopback Firebird server for tests.
//
// Tests that use the shared server list "FIXTURES firebird_server" in tarnwick_add_test(): the
// fixture starts it (scripts/fbserver) in firebird-server in the build folder before them
// and stops it after them. A test that must stop or kill a server starts a private one in a
// folder of its own with start() and stop().
//
//     const FirebirdTestServer server;
//     FirebirdTestDatabase database;
//     if (!database.createForServer(server, script))
//         return;
//     // database.database() is "localhost/<port>:<path>"; log in as server.userName() with
//     // server.password(), or give HostName server.host() and ServerPort server.port().
//
// The server runs as SYSDBA with a password made up at its start; it listens on 127.0.0.1
// only. A database file must never be open embedded and through the server at the same time:
// make one for the server with FirebirdTestDatabase::createForServer().
class FirebirdTestServer
{
public:
    // The shared server of the firebird_server fixture.
    FirebirdTestServer();
    // A server with its root in folder, started by start().
    explicit FirebirdTestServer(const QString &folder);
    ~FirebirdTestServer();
    Q_DISABLE_COPY_MOVE(FirebirdTestServer)

    // Start, start again after a stop or a kill (same port and password) and stop the server
    // in the folder; each fails the running test and gives false when the script fails.
    // start() reads the port and password of the new server.
    bool start();
    bool restart();
    bool stop();

    QString folder() const { return m_folder; }
    QString host() const { return QStringLiteral("localhost"); }
    QString port() const { return m_port; }
    QString userName() const { return QStringLiteral("SYSDBA"); }
    QString password() const { return m_password; }
    // "localhost/<port>:<path>", the database name that reaches the file through the server.
    QString attachString(const QString &path) const;

private:
    bool runScript(const QString &action);
    void readCredentials();

    QString m_folder;
    bool m_private = false;
    QString m_port;
    QString m_password;
};
