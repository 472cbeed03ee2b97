#include "Connections.h"

#include "RunProblem.h"
#include "data/NamedConnections.h"
#include "data/SQLConnection.h"
#include "data/SQLDataSet.h"
#include "data/SettingValues.h"
#include "platform/HostAddresses.h"

#include <QList>

#include <algorithm>

using settingvalue::trimmed;

namespace {

const QString IdentityQuery
    = QStringLiteral("select MON$DATABASE_NAME, MON$CREATION_DATE from MON$DATABASE");

// Where a connection's database is, as far as two spellings of it can be told apart: the file
// as the database names it, when it was made, and the computer that opened it.
struct DatabaseIdentity
{
    QString file;
    QString created;
    // This computer: the embedded engine, or a server on the loopback.
    bool local = false;
    std::vector<std::string> addresses;

    bool sameAs(const DatabaseIdentity &other) const
    {
        if (file != other.file || created != other.created)
            return false;
        if (local && other.local)
            return true;
        return std::any_of(addresses.cbegin(), addresses.cend(), [&](const std::string &address) {
            return std::find(other.addresses.cbegin(), other.addresses.cend(), address)
                != other.addresses.cend();
        });
    }
};

// The server a connection's settings name: "HostName", or the host of a "host:path" or
// "host/port:path" database; empty for a local file (a drive letter is no host).
QString serverHost(const TSQLConnection &connection)
{
    const QString host = trimmed(connection.paramValue(u"HostName"));
    if (!host.isEmpty())
        return host;
    const QString database = trimmed(connection.paramValue(u"Database"));
    const qsizetype colon = database.indexOf(u':');
    if (colon <= 1)
        return {};
    const QString server = database.left(colon);
    return server.left(server.indexOf(u'/'));
}

DatabaseIdentity identityOf(TSQLConnection &connection)
{
    TSQLDataSet read;
    read.setSQLConnection(&connection);
    read.setCommandText(IdentityQuery);
    read.open();
    DatabaseIdentity identity;
    if (!read.eof()) {
        identity.file = QString::fromUtf8(read.fieldValue(0).utf8).trimmed();
        identity.created = QString::fromUtf8(read.fieldValue(1).utf8);
    }
    read.close();
    const QString host = serverHost(connection);
    if (host.isEmpty()) {
        identity.local = true;
        return identity;
    }
    identity.addresses = platform::hostAddresses(host.toStdString());
    identity.local = !identity.addresses.empty()
        && std::all_of(identity.addresses.cbegin(), identity.addresses.cend(),
                       platform::isLoopbackAddress);
    return identity;
}

} // namespace

TConnections::TConnections(const TDataComponents &given)
{
    m_made.emplace(given.SQLConnection1->connectionName(), Made {nullptr, given});
}

TDataComponents TConnections::data(const QString &name)
{
    auto made = m_made.find(name);
    if (made == m_made.end()) {
        auto owner = std::make_unique<QObject>();
        const TDataComponents data = TDataComponents::create(owner.get(), name);
        made = m_made.emplace(name, Made {std::move(owner), data}).first;
    }
    return made->second.data;
}

void TConnections::openDistinct(const QStringList &names)
{
    QList<DatabaseIdentity> identities;
    for (const QString &name : names) {
        TSQLConnection &each = connection(name);
        try {
            each.open();
            identities.append(identityOf(each));
        } catch (const TUnknownConnection &) {
            throw;
        } catch (const std::exception &failure) {
            // Which of the databases cannot be reached.
            throw TRunFailure(runproblem::PartFailed {name, QString::fromUtf8(failure.what())});
        }
    }
    for (qsizetype i = 0; i < identities.size(); ++i) {
        for (qsizetype j = 0; j < i; ++j) {
            if (identities[i].sameAs(identities[j]))
                throw TRunFailure(
                    runproblem::SameDatabase {names[j], names[i], identities[i].file});
        }
    }
}
