#pragma once

#include "SQLConnection.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

// Settings files and the user's "SqlDrivers" values for connection tests. The test's own
// configuration folder stands in for the user's; the files beside the executable are those of
// the test's own output folder.
namespace connectionfiles {

// A drivers file section that names the real driver and client libraries.
inline constexpr char firebirdDrivers[] = "[Firebird]\n"
                                          "LibraryName=libsqlfb.so\n"
                                          "VendorLib=libfbclient.so.2\n"
                                          "GetDriverFunc=getSQLDriverFIREBIRD\n";

// A section of a connections file for the Firebird driver, with further lines.
QByteArray section(const QString &name, const QString &database, const QString &userName,
                   const QString &password, const QStringList &moreLines = {});
// The section `Halvane`.
QByteArray halvane(const QString &database, const QString &userName, const QString &password,
                   const QStringList &moreLines = {});

void writeFile(const QString &path, const QByteArray &content);
QString besideExecutable(const QString &fileName);
// Removes the user's values and both files beside the executable.
void clearAll();
void setRegistryValue(const QString &name, const QVariant &value);

// `SQLConnection1` configured as the main window configures it.
std::unique_ptr<TSQLConnection> makeConnection();
// The text of the failure open() raises; empty when it opens.
QString openFailure(TSQLConnection &connection);

} // namespace connectionfiles
