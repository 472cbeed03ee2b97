/*
 * Composes settings for connection tests, puts them where a connection looks for them, and makes
 * the connection that reads them. The section builders only return bytes; they take effect once
 * writeFile() has stored them and setRegistryValue() has named their path. clearAll() takes both
 * kinds of setting away again.
 */
#include "ConnectionFiles.h"

#include "DataComponents.h"
#include "core/Failure.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTest>

namespace connectionfiles {

QByteArray section(const QString &name, const QString &database, const QString &userName,
                   const QString &password, const QStringList &moreLines)
{
    const QStringList lines
        = QStringList {'[' + name + ']', "DriverName=Firebird", "Database=" + database,
                       "User_Name=" + userName, "Password=" + password}
        + moreLines;
    // The last line is ended too, so another section can follow directly:
    // "[Halvane]\n...Password=x\n".
    return lines.join(u'\n').toUtf8() + '\n';
}

QByteArray halvane(const QString &database, const QString &userName, const QString &password,
                   const QStringList &moreLines)
{
    return section(QStringLiteral("Halvane"), database, userName, password, moreLines);
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

QString besideExecutable(const QString &fileName)
{
    return QCoreApplication::applicationDirPath() + u'/' + fileName;
}

void clearAll()
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("SqlDrivers"));
    settings.clear();
    settings.sync();
    // A file that is not there makes remove() return false, which is ignored, so clearing twice
    // does no harm.
    QFile::remove(besideExecutable(QStringLiteral("sqlconnections.ini")));
    QFile::remove(besideExecutable(QStringLiteral("sqldrivers.ini")));
}

void setRegistryValue(const QString &name, const QVariant &value)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("SqlDrivers"));
    settings.setValue(name, value);
    settings.sync();
    // Checked after sync(), since a value that cannot be written shows only then.
    QCOMPARE(settings.status(), QSettings::NoError);
}

std::unique_ptr<TSQLConnection> makeConnection()
{
    auto connection = std::make_unique<TSQLConnection>();
    connection->setObjectName(QStringLiteral("SQLConnection1"));
    TDataComponents::configureConnection(*connection);
    return connection;
}

QString openFailure(TSQLConnection &connection)
{
    // Other kinds of exception pass through to the test.
    try {
        connection.open();
    } catch (const TFailure &failure) {
        return failure.message();
    }
    return {};
}

} // namespace connectionfiles
