#include "SqlDriversRegistry.h"

#include "core/Failure.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

namespace sqldriversregistry {

namespace {

// Exactly the current user's key, read only, with no fallback to the machine's settings or to
// defaults kept elsewhere for the same organisation.
std::unique_ptr<QSettings> openUserKey()
{
#ifdef Q_OS_WIN
    auto settings = std::make_unique<QSettings>(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\SqlDrivers"), QSettings::NativeFormat);
#else
    auto settings = std::make_unique<QSettings>(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/SqlDrivers.conf"),
        QSettings::IniFormat);
#endif
    settings->setFallbacksEnabled(false);
    return settings;
}

// A value that is not one plain text (a list, bytes, a number stored as such) is refused; a
// missing or empty one falls back to the file beside the executable.
QString filePath(const QString &valueName, const QString &fallbackFileName)
{
    const auto key = openUserKey();
    const QSettings &settings = *key;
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
