#include "DataComponents.h"

#include "ClientDataSet.h"
#include "DataSetProvider.h"
#include "SQLConnection.h"
#include "SQLDataSet.h"
#include "SQLQuery.h"

namespace {

template<typename Component> Component *createComponent(QObject *owner, const char *name)
{
    auto *component = new Component(owner);
    component->setObjectName(QLatin1String(name));
    return component;
}

} // namespace

const QString TDataComponents::DefaultConnectionName = QStringLiteral("Halvane");

TDataComponents TDataComponents::create(QObject *owner, const QString &connectionName)
{
    TDataComponents data;
    data.SQLConnection1 = createComponent<TSQLConnection>(owner, "SQLConnection1");
    data.SQLDataSet1 = createComponent<TSQLDataSet>(owner, "SQLDataSet1");
    data.DataSetProvider1 = createComponent<TDataSetProvider>(owner, "DataSetProvider1");
    data.ClientDataSet1 = createComponent<TClientDataSet>(owner, "ClientDataSet1");
    data.SQLQuery1 = createComponent<TSQLQuery>(owner, "SQLQuery1");

    configureConnection(*data.SQLConnection1, connectionName);
    data.SQLDataSet1->setSQLConnection(data.SQLConnection1);
    data.DataSetProvider1->setDataSet(data.SQLDataSet1);
    data.DataSetProvider1->setOptions(TDataSetProvider::poAllowCommandText);
    data.ClientDataSet1->setProviderName(QStringLiteral("DataSetProvider1"));
    data.SQLQuery1->setSQLConnection(data.SQLConnection1);
    return data;
}

void TDataComponents::configureConnection(TSQLConnection &connection, const QString &connectionName)
{
    // Which database, and as whom, comes from the named connection's settings at the first query.
    connection.setConnectionName(connectionName);
    connection.setLoadParamsOnConnect(true);
    // Replaced from the settings files at every attempt while LoadParamsOnConnect is on; they
    // serve a connection that is given its settings directly instead.
    connection.setDriverName(QStringLiteral("Firebird"));
    connection.setLibraryName(QStringLiteral("libsqlfb.so"));
    connection.setVendorLib(QStringLiteral("libfbclient.so.2"));
    connection.setGetDriverFunc(QStringLiteral("getSQLDriverFIREBIRD"));
}
