#include "SqlDriversRegistry.h"

#include "core/Failure.h"

#include <QCoreApplication>
#include <QSettings>

namespace sqldriversregistry {

namespace {

// A value that is not one plain text (a list, bytes, a number stored as such) is refused; a
// missing or empty one falls back to the file beside the executable.
QString filePath(const QString &valueName, const QString &fallbackFileName)
{
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                             QStringLiteral("SqlDrivers"));
    if (settings.contains(valueName)) {
        const QVariant value = settings.value(valueName);
        if (value.typeId() != QMetaType::QString)
            throw TDatabaseFailure(QStringLiteral("Invalid data type for '%1'").arg(valueName));
        const QString path = value.toString();
        if (!path.isEmpty())
            return path;
    }
    return QCoreApplication::applicationDirPath() + u'/' + fallbackFileName;
}

} // namespace

QString connectionsFilePath()
{
    return filePath(QStringLiteral("Connection Registry File"),
                    QStringLiteral("sqlconnections.ini"));
}

QString driversFilePath()
{
    return filePath(QStringLiteral("Driver Registry File"), QStringLiteral("sqldrivers.ini"));
}

} // namespace sqldriversregistry
