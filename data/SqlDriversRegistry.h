#pragma once

#include <QString>

// Where the connections and drivers files are: the current user's "SqlDrivers" settings may
// name each file; otherwise it lies beside the executable. Never written.
namespace sqldriversregistry {

// The file "Connection Registry File" names, or "sqlconnections.ini" beside the executable.
QString connectionsFilePath();
// The file "Driver Registry File" names, or "sqldrivers.ini" beside the executable.
QString driversFilePath();

} // namespace sqldriversregistry
