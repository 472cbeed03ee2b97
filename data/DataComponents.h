#pragma once

#include <QString>

class QObject;
class TClientDataSet;
class TDataSetProvider;
class TSQLConnection;
class TSQLDataSet;
class TSQLQuery;

// The five data components of the program, made and linked in one place for the window, the
// command line and the tests: the connection `SQLConnection1`, the read channel `SQLDataSet1`,
// `DataSetProvider1` and `ClientDataSet1`, and the write channel `SQLQuery1`.
//
//     const TDataComponents data = TDataComponents::create(window);
//     data.ClientDataSet1->setCommandText(...);
//
// Each is a child of the owner, named after its component: ClientDataSet1 finds its provider by
// that name among the owner's children, so a set of components takes an owner of its own. A
// database of a group is reached through components of another named connection:
//
//     QObject second;
//     const TDataComponents data = TDataComponents::create(&second, "Second company");
struct TDataComponents
{
    TSQLConnection *SQLConnection1 = nullptr;
    TSQLDataSet *SQLDataSet1 = nullptr;
    TDataSetProvider *DataSetProvider1 = nullptr;
    TClientDataSet *ClientDataSet1 = nullptr;
    TSQLQuery *SQLQuery1 = nullptr;

    // The named connection of the window and of every run on one database.
    static const QString DefaultConnectionName;

    // Creates them in this order. The connection takes its settings from the named connection of
    // the settings files at its first use; nothing is opened here.
    static TDataComponents create(QObject *owner,
                                  const QString &connectionName = DefaultConnectionName);
    // The configuration create() gives SQLConnection1, for a connection made on its own.
    static void configureConnection(TSQLConnection &connection,
                                    const QString &connectionName = DefaultConnectionName);
};
