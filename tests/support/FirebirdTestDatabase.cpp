#include "FirebirdTestDatabase.h"

#include "platform/SharedLibrary.h"
#include "sqldriver/Ref.h"
#include "sqldriver/SqlDriver.h"

#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

using namespace sqldriver;

void failTest(const QString &message)
{
    QTest::qFail(qPrintable(message), __FILE__, __LINE__);
}

QString messageOf(ISQLObject *object)
{
    std::int32_t length = 0;
    if (object->getErrorMessageLen(&length) != Success)
        return {};
    QByteArray buffer(length + 1, '\0');
    if (object->getErrorMessage(buffer.data()) != Success)
        return {};
    return QString::fromUtf8(buffer.constData(), length);
}

// Fails the running test with the step, the result code and the object's own message.
bool succeeded(TResult result, const char *step, ISQLObject *object)
{
    if (result == Success)
        return true;
    failTest(QStringLiteral("%1 failed with 0x%2: %3")
                 .arg(QLatin1String(step))
                 .arg(result, 2, 16, QLatin1Char('0'))
                 .arg(object ? messageOf(object) : QString()));
    return false;
}

ISQLDriver *driver()
{
    static ISQLDriver *const loaded = []() -> ISQLDriver * {
        const auto library = platform::SharedLibrary::load("libsqlfb.so");
        const auto entry = reinterpret_cast<GetDriverFunc>(library.symbol("getSQLDriverFIREBIRD"));
        ISQLDriver *driver = nullptr;
        if (!entry || entry("libfbclient.so.2", "", &driver) != Success)
            return nullptr;
        return driver;
    }();
    if (!loaded)
        failTest(QStringLiteral("The driver library libsqlfb.so could not be loaded"));
    return loaded;
}

// Runs one statement in a connection of its own; rows gets the rows of a query.
bool runThroughDriver(const QString &database, const QString &userName, const QString &password,
                      const QString &sql, const QStringList &parameters, qint64 *rowsAffected,
                      QList<QStringList> *rows)
{
    ISQLDriver *const sqlDriver = driver();
    if (!sqlDriver)
        return false;
    Ref<ISQLConnection> connection;
    if (!succeeded(sqlDriver->getSQLConnection(connection.receive()), "getSQLConnection",
                   sqlDriver))
        return false;
    if (!succeeded(connection->connect(database.toUtf8().constData(), userName.toUtf8().constData(),
                                       password.toUtf8().constData()),
                   "connect", connection.get()))
        return false;

    Ref<ISQLCommand> command;
    if (!succeeded(connection->getSQLCommand(command.receive()), "getSQLCommand", connection.get()))
        return false;
    if (!succeeded(command->prepare(sql.toUtf8().constData(),
                                    static_cast<std::uint16_t>(parameters.size())),
                   "prepare", command.get()))
        return false;
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        const QByteArray value = parameters[i].toUtf8();
        const char *const bound = parameters[i].isNull() ? nullptr : value.constData();
        if (!succeeded(command->setParameter(static_cast<std::uint16_t>(i + 1), bound,
                                             static_cast<std::int32_t>(value.size())),
                       "setParameter", command.get()))
            return false;
    }
    Ref<ISQLCursor> cursor;
    if (!succeeded(command->execute(cursor.receive()), "execute", command.get()))
        return false;
    if (rowsAffected) {
        std::int64_t count = 0;
        if (!succeeded(command->getRowsAffected(&count), "getRowsAffected", command.get()))
            return false;
        *rowsAffected = count;
    }
    if (rows && cursor) {
        std::uint16_t columns = 0;
        if (!succeeded(cursor->getColumnCount(&columns), "getColumnCount", cursor.get()))
            return false;
        TResult fetched;
        while ((fetched = cursor->next()) == Success) {
            QStringList row;
            for (std::uint16_t column = 1; column <= columns; ++column) {
                const char *value = nullptr;
                std::int32_t length = 0;
                bool isNull = false;
                if (!succeeded(cursor->getString(column, &value, &length, &isNull), "getString",
                               cursor.get()))
                    return false;
                row.append(isNull ? QString() : QString::fromUtf8(value, length));
            }
            rows->append(row);
        }
        if (fetched != NoMoreData)
            return succeeded(fetched, "next", cursor.get());
    }
    return true;
}

QString sqlText(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''"))
        + QLatin1Char('\'');
}

} // namespace

FirebirdTestDatabase::FirebirdTestDatabase() = default;

QString FirebirdTestDatabase::path() const
{
    return m_folder.filePath(QStringLiteral("test.fdb"));
}

QString FirebirdTestDatabase::database() const
{
    return m_serverDatabase.isEmpty() ? path() : m_serverDatabase;
}

QString FirebirdTestDatabase::password() const
{
    return m_serverPassword;
}

bool FirebirdTestDatabase::create(const QString &script, const QString &charSet)
{
    if (!m_folder.isValid()) {
        failTest(QStringLiteral("No temporary folder: ") + m_folder.errorString());
        return false;
    }
    return runIsql(QStringLiteral("create database %1 default character set %2;\n%3\n")
                       .arg(sqlText(path()), charSet, script),
                   QString());
}

bool FirebirdTestDatabase::createForServer(const FirebirdTestServer &server, const QString &script,
                                           const QString &charSet)
{
    // Made embedded while no server can have it: the file does not exist before.
    if (!create(script, charSet))
        return false;
    m_serverDatabase = server.attachString(path());
    m_serverPassword = server.password();
    return true;
}

bool FirebirdTestDatabase::runScript(const QString &script)
{
    return runIsql(script, database());
}

std::optional<qint64> FirebirdTestDatabase::execute(const QString &sql,
                                                    const QStringList &parameters)
{
    qint64 rowsAffected = 0;
    if (!runThroughDriver(database(), userName(), password(), sql, parameters, &rowsAffected,
                          nullptr))
        return std::nullopt;
    return rowsAffected;
}

QList<QStringList> FirebirdTestDatabase::query(const QString &sql, const QStringList &parameters)
{
    QList<QStringList> rows;
    if (!runThroughDriver(database(), userName(), password(), sql, parameters, nullptr, &rows))
        return {};
    return rows;
}

bool FirebirdTestDatabase::runIsql(const QString &script, const QString &database)
{
    QFile file(m_folder.filePath(QStringLiteral("script.sql")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write((script + QStringLiteral("\ncommit;\n")).toUtf8()) < 0) {
        failTest(QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString()));
        return false;
    }
    file.close();

    QProcess isql;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ISC_USER"), userName());
    // Through the server only, and never on the command line, where any process may read it.
    if (m_serverPassword.isEmpty())
        environment.remove(QStringLiteral("ISC_PASSWORD"));
    else
        environment.insert(QStringLiteral("ISC_PASSWORD"), m_serverPassword);
    isql.setProcessEnvironment(environment);
    isql.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments {QStringLiteral("-q"),   QStringLiteral("-b"), QStringLiteral("-ch"),
                           QStringLiteral("UTF8"), QStringLiteral("-i"), file.fileName()};
    if (!database.isEmpty())
        arguments.append(database);
    isql.start(QStringLiteral("isql-fb"), arguments);
    const bool finished = isql.waitForFinished(120'000);
    const QString output = QString::fromUtf8(isql.readAll());
    if (!finished || isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0) {
        failTest(QStringLiteral("isql-fb failed (%1): %2").arg(isql.errorString(), output));
        return false;
    }
    return true;
}
