/*
 * Builds a group's databases in the order of the hosts given, on servers that are started at first
 * use and shared by later calls. A group keeps plain pointers to those servers, so the
 * FirebirdTestServers object has to outlive their use.
 */
#include "FirebirdTestGroup.h"

#include <QTest>

const FirebirdTestServer *FirebirdTestServers::server(GroupHost host)
{
    if (host == GroupHost::File)
        return nullptr;
    const int which = host == GroupHost::FirstServer ? 0 : 1;
    if (!m_servers[which]) {
        if (!m_folder.isValid()) {
            QTest::qFail(
                qPrintable(QStringLiteral("No temporary folder: %1").arg(m_folder.errorString())),
                __FILE__, __LINE__);
            return nullptr;
        }
        auto server = std::make_unique<FirebirdTestServer>(
            m_folder.filePath(QStringLiteral("server%1").arg(which + 1)));
        if (!server->start())
            return nullptr;
        // Stored only once started: after a failed start the slot stays null, and the next call
        // tries again.
        m_servers[which] = std::move(server);
    }
    return m_servers[which].get();
}

QList<std::pair<const char *, QList<GroupHost>>> FirebirdTestGroup::setups()
{
    using enum GroupHost;
    return {
        {"two files", {File, File}},
        {"three files", {File, File, File}},
        {"one server", {FirstServer, FirstServer}},
        {"two servers", {FirstServer, SecondServer}},
        {"a file and two servers", {File, FirstServer, SecondServer}},
    };
}

bool FirebirdTestGroup::create(const QList<GroupHost> &hosts, const QString &script,
                               FirebirdTestServers &servers)
{
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        auto database = std::make_shared<FirebirdTestDatabase>();
        const FirebirdTestServer *server = nullptr;
        if (hosts[i] == GroupHost::File) {
            if (!database->create(script))
                return false;
        } else {
            server = servers.server(hosts[i]);
            if (!server || !database->createForServer(*server, script))
                return false;
        }
        // Each reading takes a transaction of its own: the numbers drift apart.
        for (qsizetype reading = 0; reading < 3 * i; ++reading) {
            if (database->query(QStringLiteral("select 1 from RDB$DATABASE")).isEmpty())
                return false;
        }
        // Both lists grow together, so that one index finds a database and its server. A failure
        // part way leaves the databases made so far in the group.
        m_databases.append(database);
        m_servers.append(server);
    }
    return true;
}
