#pragma once

#include "FirebirdTestDatabase.h"
#include "FirebirdTestServer.h"

#include <QList>
#include <QTemporaryDir>

#include <memory>
#include <utility>

// Where a database of a group is: an embedded file, or a file of one of two private servers.
enum class GroupHost { File, FirstServer, SecondServer };

// Two private loopback servers for one test program, each started when a test first needs it and
// stopped with the object.
class FirebirdTestServers
{
public:
    FirebirdTestServers() = default;
    Q_DISABLE_COPY_MOVE(FirebirdTestServers)

    // The server for the host; null, with the test failed, when it does not start.
    const FirebirdTestServer *server(GroupHost host);

private:
    QTemporaryDir m_folder;
    std::unique_ptr<FirebirdTestServer> m_servers[2];
};

// Fresh databases for one transaction over several of them, each made with the same script and
// removed with the object. Each database's transactions are numbered apart from the others', so
// that a number read back tells which database gave it.
//
//     FirebirdTestGroup group;
//     if (!group.create({GroupHost::File, GroupHost::FirstServer}, script, servers))
//         return;
//     group.database(1).query(...);
class FirebirdTestGroup
{
public:
    // The setups a test runs on, as rows of a table: two and three embedded files, two databases
    // of one server, one database on each of two servers, and a file with a database on each
    // server.
    static QList<std::pair<const char *, QList<GroupHost>>> setups();

    FirebirdTestGroup() = default;
    Q_DISABLE_COPY_MOVE(FirebirdTestGroup)

    // Fails the running test and gives false when a database cannot be made.
    bool create(const QList<GroupHost> &hosts, const QString &script, FirebirdTestServers &servers);

    qsizetype size() const { return m_databases.size(); }
    FirebirdTestDatabase &database(qsizetype index) { return *m_databases[index]; }
    // The server of a database; null for an embedded file.
    const FirebirdTestServer *server(qsizetype index) const { return m_servers[index]; }

private:
    QList<std::shared_ptr<FirebirdTestDatabase>> m_databases;
    QList<const FirebirdTestServer *> m_servers;
};
