/*
 * Opens the driver library, makes connections through it and runs statements, turning result codes
 * into an outcome the tests can compare. A driver from loadDriver() goes to connectTo(), and the
 * connection that returns goes to run(). Both pass their driver calls through failed(), which on
 * an error stores the code with the message of the object that was called, and they stop at the
 * first failure.
 */
#include "DriverHarness.h"

#include "platform/SharedLibrary.h"

using namespace sqldriver;

namespace driverharness {

GetDriverFunc entryPoint()
{
    // Resolved once, at the first call; a null result is kept as well, so later calls do not try
    // the load again.
    static const GetDriverFunc entry = [] {
        const auto library = platform::SharedLibrary::load("libsqlfb.so");
        return reinterpret_cast<GetDriverFunc>(library.symbol("getSQLDriverFIREBIRD"));
    }();
    return entry;
}

Ref<ISQLDriver> loadDriver()
{
    Ref<ISQLDriver> driver;
    const GetDriverFunc entry = entryPoint();
    if (!entry || entry("libfbclient.so.2", "", driver.receive()) != Success)
        return {};
    return driver;
}

QString messageOf(ISQLObject *object)
{
    std::int32_t length = 0;
    if (object->getErrorMessageLen(&length) != Success)
        return QStringLiteral("<no message length>");
    // One byte more than the reported length, for a terminator; the text returned is cut to the
    // length itself.
    QByteArray buffer(length + 1, '\0');
    if (object->getErrorMessage(buffer.data()) != Success)
        return QStringLiteral("<no message>");
    return QString::fromUtf8(buffer.constData(), length);
}

namespace {

// True when the code is an error. The message is read at once, since another call on the object
// could replace it; on success the outcome stays as it was.
bool failed(TResult code, ISQLObject *object, Outcome *outcome)
{
    if (code == Success)
        return false;
    outcome->code = code;
    outcome->message = messageOf(object);
    return true;
}

} // namespace

Ref<ISQLConnection> connectTo(ISQLDriver *driver, const QString &database, const QString &password,
                              const Options &options, Outcome *failure, const QString &userName)
{
    Outcome ignored;
    Outcome *const outcome = failure ? failure : &ignored;
    Ref<ISQLConnection> connection;
    // There is no connection to ask yet, so the driver gives the message.
    if (failed(driver->getSQLConnection(connection.receive()), driver, outcome))
        return {};
    // Options are set before connect(), and the first one refused ends the attempt.
    for (const auto &[option, value] : options) {
        const TResult code = value.typeId() == QMetaType::QString
            ? connection->setStringOption(option, value.toString().toUtf8().constData())
            : connection->setOption(option, value.toInt());
        if (failed(code, connection.get(), outcome))
            return {};
    }
    if (failed(connection->connect(database.toUtf8().constData(), userName.toUtf8().constData(),
                                   password.toUtf8().constData()),
               connection.get(), outcome))
        return {};
    return connection;
}

Run run(ISQLConnection *connection, const QString &sql, const QStringList &parameters)
{
    // Returned early on failure with what was gathered so far: an error while reading the third
    // row leaves two rows and the code of the error.
    Run result;
    Ref<ISQLCommand> command;
    if (failed(connection->getSQLCommand(command.receive()), connection, &result))
        return result;
    if (failed(command->prepare(sql.toUtf8().constData(),
                                static_cast<std::uint16_t>(parameters.size())),
               command.get(), &result))
        return result;
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        const QByteArray value = parameters[i].toUtf8();
        // Markers count from 1, so parameters[0] goes to marker 1. The null check tells SQL null
        // from empty text, as both have size 0.
        if (failed(command->setParameter(static_cast<std::uint16_t>(i + 1),
                                         parameters[i].isNull() ? nullptr : value.constData(),
                                         static_cast<std::int32_t>(value.size())),
                   command.get(), &result))
            return result;
    }
    Ref<ISQLCursor> cursor;
    if (failed(command->execute(cursor.receive()), command.get(), &result))
        return result;
    std::int64_t rowsAffected = 0;
    if (failed(command->getRowsAffected(&rowsAffected), command.get(), &result))
        return result;
    result.rowsAffected = rowsAffected;
    result.gaveCursor = bool(cursor);
    if (!cursor)
        return result;

    std::uint16_t count = 0;
    if (failed(cursor->getColumnCount(&count), cursor.get(), &result))
        return result;
    for (std::uint16_t column = 1; column <= count; ++column) {
        const char *name = nullptr;
        if (failed(cursor->getColumnName(column, &name), cursor.get(), &result))
            return result;
        result.columns.append(QString::fromUtf8(name));
    }
    // Kept after the loop, to tell the end of the rows from a failed fetch; NoMoreData leaves the
    // code at Success.
    TResult fetched;
    while ((fetched = cursor->next()) == Success) {
        QStringList row;
        for (std::uint16_t column = 1; column <= count; ++column) {
            const char *value = nullptr;
            std::int32_t length = 0;
            bool isNull = false;
            if (failed(cursor->getString(column, &value, &length, &isNull), cursor.get(), &result))
                return result;
            row.append(isNull ? QString() : QString::fromUtf8(value, length));
        }
        // Added only once its columns are all read, so no partial row is returned.
        result.rows.append(row);
    }
    if (fetched != NoMoreData)
        failed(fetched, cursor.get(), &result);
    return result;
}

} // namespace driverharness
