#pragma once

#include "data/DataComponents.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class TSQLConnection;

// The data components of each named connection a run, an undo or a look at the journal works
// on, each set made at its first use and kept for the object's life.
//
//     TConnections connections;
//     connections.openDistinct({"North", "South"});   // refuses two names for one database
//     TAccountRecoding(connections.data("North"))...
class TConnections
{
public:
    TConnections() = default;
    // The components given stand for their own connection; the others are made here.
    explicit TConnections(const TDataComponents &given);
    TConnections(const TConnections &) = delete;
    TConnections &operator=(const TConnections &) = delete;

    TDataComponents data(const QString &name);
    TSQLConnection &connection(const QString &name) { return *data(name).SQLConnection1; }

    // Opens each named connection, in order: a name the connections file does not hold raises
    // TUnknownConnection, a database that cannot be reached TRunFailure(runproblem::PartFailed)
    // naming it. Then two names that
    // reach one database (the same file, or the same file of one server, however spelled) raise
    // TRunFailure(runproblem::SameDatabase).
    void openDistinct(const QStringList &names);

private:
    struct Made
    {
        std::unique_ptr<QObject> owner;
        TDataComponents data;
    };
    std::map<QString, Made> m_made;
};
