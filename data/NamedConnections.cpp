/*
 * Locates the connections file through the registry settings, lists its section names, and words
 * the failures for a missing file or an unknown section.
 */
#include "NamedConnections.h"

#include "SettingsFile.h"
#include "SqlDriversRegistry.h"

#include <QFileInfo>

#include <utility>

namespace namedconnections {

QString filePath()
{
    return sqldriversregistry::connectionsFilePath();
}

QStringList names()
{
    const QString path = filePath();
    // Tested before reading, so an absent file, a directory or an empty path fails with the path
    // in its text.
    if (!QFileInfo(path).isFile())
        throw TDatabaseFailure(fileNotFound(path));
    return TSettingsFile::read(path).sectionNames();
}

QString fileNotFound(const QString &path)
{
    return QStringLiteral("Driver/Connection Registry File '%1' not found").arg(path);
}

} // namespace namedconnections

TUnknownConnection::TUnknownConnection(QString filePath, QString name, QStringList names)
    : TDatabaseFailure(QStringLiteral("Missing DriverName property"))
    , m_filePath(std::move(filePath))
    , m_name(std::move(name))
    , m_names(std::move(names))
{ }
