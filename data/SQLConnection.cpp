/*
 * Opens a database connection from named settings through a driver library loaded at run time, and
 * runs transactions on it. open() takes the settings, resolves the driver's names and connects; a
 * failed attempt and a normal close() both end in shutDown(). Client result codes become
 * exceptions in reportClientFailure(), which also closes an open connection whose link is gone.
 * Transaction calls first check for a distributed transaction, which takes over the connection's
 * own. The client connection pointer is replaced only under m_cancelMutex, because cancel() uses
 * it under the same lock.
 */
#include "SQLConnection.h"

#include "DistributedTransaction.h"
#include "DriverFailure.h"
#include "NamedConnections.h"
#include "SettingValues.h"
#include "SettingsFile.h"
#include "SqlDriversRegistry.h"
#include "core/Failure.h"
#include "platform/SharedLibrary.h"
#include "platform/TerminationSignals.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace sqldriver;
using settingvalue::trimmed;

namespace {

// How a setting's text is turned into an option value; setConnectionOptions() skips an empty
// setting before the kind matters.
enum class KeyKind {
    Text, // trimmed
    NonBlankText, // trimmed, and not passed when that leaves nothing
    Boolean,
    Integer,
    Isolation,
};

struct ConnectionKey
{
    const char16_t *name; // null for the isolation key, which is named after the driver
    ConnectionOption option;
    KeyKind kind;
};

// The options handed to the client before connecting, in the order it receives them.
constexpr ConnectionKey connectionKeys[] = {
    {u"HostName", ConnectionOption::HostName, KeyKind::Text},
    {u"RoleName", ConnectionOption::RoleName, KeyKind::Text},
    {u"WaitOnLocks", ConnectionOption::WaitOnLocks, KeyKind::Boolean},
    {u"CommitRetain", ConnectionOption::CommitRetain, KeyKind::Boolean},
    {u"AutoCommit", ConnectionOption::AutoCommit, KeyKind::Boolean},
    {u"BlockingMode", ConnectionOption::BlockingMode, KeyKind::Boolean},
    {u"ServerCharSet", ConnectionOption::ServerCharSet, KeyKind::NonBlankText},
    {nullptr, ConnectionOption::TransIsolation, KeyKind::Isolation},
    {u"SqlDialect", ConnectionOption::SqlDialect, KeyKind::Integer},
    {u"OS Authentication", ConnectionOption::OsAuthentication, KeyKind::Boolean},
    {u"Server Port", ConnectionOption::ServerPort, KeyKind::Text},
    {u"Multiple Transaction", ConnectionOption::MultipleTransaction, KeyKind::Boolean},
    {u"Trim Char", ConnectionOption::TrimChar, KeyKind::Boolean},
    {u"Custom String", ConnectionOption::CustomString, KeyKind::Text},
    {u"Connection Timeout", ConnectionOption::ConnectionTimeout, KeyKind::Integer},
};

// Stands in when RowsetSize is absent or not a decimal number: "abc" gives 20, while "50" gives
// 50.
constexpr qint32 defaultRowsetSize = 20;

// The client library caught a signal to end the process, and the driver declined its shutdown
// of the connections: the program ends in its own way, as for the signal it caught itself.
void requestTermination(void *termination)
{
    // The pointer is the one connectToDatabase() registered together with this function, so the
    // cast only restores its type.
    static_cast<platform::TerminationSignals *>(termination)->request(0);
}

[[noreturn]] void fail(const QString &text)
{
    throw TDatabaseFailure(text);
}

} // namespace

TSQLConnection::TSQLConnection(QObject *parent)
    : QObject(parent)
{
    try {
        m_connectionsFilePath = sqldriversregistry::connectionsFilePath();
    } catch (const TDatabaseFailure &) {
        // Not reported here: the path stays empty and the first attempt reports it as not found.
    }
}

TSQLConnection::~TSQLConnection()
{
    // Dependents still hear of the closing here, while the connection's members are intact.
    close();
}

qint32 TSQLConnection::rowsetSize() const
{
    bool ok = false;
    const qint32 size = trimmed(paramValue(u"RowsetSize")).toInt(&ok, 10);
    return ok ? size : defaultRowsetSize;
}

void TSQLConnection::setParams(const QStringList &lines)
{
    m_params = TParamList(lines);
    // Kept apart from m_params, so it must be refreshed whenever the lines are replaced.
    m_localeCodeText = paramValue(u"LocaleCode");
}

qint32 TSQLConnection::localeCode() const
{
    return m_localeCodeText.isEmpty() ? 0 : settingvalue::toHexInteger(m_localeCodeText);
}

void TSQLConnection::open()
{
    // Makes a repeated call harmless; the transaction methods rely on that and call open() without
    // asking first.
    if (isOpen())
        return;
    // Opened afresh, it would run outside the transaction its statements belong to.
    if (distributedTransaction())
        fail(TFailure::fromComponent(
            objectName(),
            QStringLiteral("The connection was lost in the middle of a distributed "
                           "transaction; it opens again once that transaction "
                           "has ended")));
    // Without this flag, the lines given to setParams() and the driver names already set are used
    // as they are.
    if (m_loadParamsOnConnect) {
        loadParams();
        lookUpDriverNames();
    }
    if (paramValue(u"Database").isEmpty())
        fail(m_connectionName.isEmpty() ? QStringLiteral("Connection name missing")
                                        : QStringLiteral("Missing Database property"));
    // While the state is Connecting, dropLostLink() does nothing, so a link lost during the
    // attempt is cleaned up once, by the handler below.
    m_state = State::Connecting;
    try {
        connectToDatabase();
    } catch (...) {
        // No disconnect is asked for: connectToDatabase() has already disconnected if it got as
        // far as connecting.
        shutDown(false);
        throw;
    }
    m_state = State::Open;
}

void TSQLConnection::close()
{
    if (!isOpen())
        return;
    shutDown(true);
    // Makes the next loadParams() read the file again, so edits made meanwhile take effect.
    m_paramsLoaded = false;
}

void TSQLConnection::loadParams()
{
    // Lines set with setParams() after an explicit loadParams() survive open() because of this
    // early return; lines set before it are replaced.
    if (m_paramsLoaded)
        return;
    if (m_connectionName.isEmpty())
        fail(QStringLiteral("Connection name missing"));
    if (!QFileInfo(m_connectionsFilePath).isFile())
        fail(namedconnections::fileNotFound(m_connectionsFilePath));
    setParams(TSettingsFile::read(m_connectionsFilePath).section(m_connectionName));
    m_paramsLoaded = true;
}

void TSQLConnection::lookUpDriverNames()
{
    // Read here even when loadParams() returned early: the driver's name comes from the file's
    // section, not from lines changed through setParams().
    const TSettingsFile file = TSettingsFile::read(m_connectionsFilePath);
    // A missing section and a section without DriverName share one message; only the exception
    // type tells them apart.
    if (!file.holdsSection(m_connectionName))
        throw TUnknownConnection(m_connectionsFilePath, m_connectionName, file.sectionNames());
    const TParamList section(file.section(m_connectionName));
    m_driverName = section.value(u"DriverName");
    if (m_driverName.isEmpty())
        fail(QStringLiteral("Missing DriverName property"));

    // The second lookup: the DriverName value is itself the name of a section in the drivers file.
    const TParamList driver(
        TSettingsFile::read(sqldriversregistry::driversFilePath()).section(m_driverName));
    const QString libraryNotSet
        = TFailure::fromComponent(objectName(), QStringLiteral("DLL/Shared Library Name not Set"));
    m_libraryName = driver.value(u"LibraryName");
    if (m_libraryName.isEmpty())
        fail(libraryNotSet);
    m_vendorLib = trimmed(driver.value(u"VendorLib"));
    if (m_vendorLib.isEmpty())
        fail(libraryNotSet);
    // May be empty; connectToDatabase() then reports the procedure as not found.
    m_getDriverFunc = driver.value(u"GetDriverFunc");
}

void TSQLConnection::connectToDatabase()
{
    // Libraries stay loaded for the life of the process; the handle itself is not kept.
    const auto library
        = platform::SharedLibrary::load(QFile::encodeName(trimmed(m_libraryName)).toStdString());
    if (!library.isLoaded())
        fail(QStringLiteral("Unable to Load %1").arg(m_libraryName));
    const QString entryPointName = trimmed(m_getDriverFunc);
    const auto getDriver = entryPointName.isEmpty()
        ? nullptr
        : reinterpret_cast<GetDriverFunc>(library.symbol(entryPointName.toStdString()));
    if (!getDriver)
        fail(QStringLiteral("Unable to Find Procedure %1").arg(m_getDriverFunc));

    // The converted strings are temporaries that live until the call returns, so the pointers are
    // good for its duration only.
    const TResult driverResult = getDriver(
        m_vendorLib.toUtf8().constData(),
        trimmed(paramValue(u"ErrorResourceFile")).toUtf8().constData(), m_driver.receive());
    // A driver that reports success but hands out no object counts as a failure too.
    if (driverResult != Success || !m_driver)
        fail(QStringLiteral("Unable to Load %1").arg(m_vendorLib));
    // Registered before a connection is requested, so the handler is in place during connecting.
    // When no TerminationSignals is installed, none is registered.
    if (platform::TerminationSignals *termination = platform::TerminationSignals::installed()) {
        if (const TResult result
            = m_driver->setShutdownRequestHandler(requestTermination, termination))
            reportClientFailure(result, m_driver.get());
    }

    // Received into a local and moved in under the lock, so the mutex covers only the pointer
    // change and cancel() need not wait for the driver call.
    Ref<ISQLConnection> connection;
    const TResult connectionResult = m_driver->getSQLConnection(connection.receive());
    {
        const std::lock_guard lock(m_cancelMutex);
        m_connection = std::move(connection);
    }
    // There is no connection object to ask for an explanation, so the message rests on the code
    // alone.
    if (connectionResult)
        reportClientFailure(connectionResult, nullptr);

    // User name and password go to the client exactly as written, unlike the database name; only
    // the schema name below uses the trimmed user name.
    const QString userName = paramValue(u"USER_NAME");
    setConnectionOptions();
    if (const TResult result = m_connection->connect(
            trimmed(paramValue(u"Database")).toUtf8().constData(), userName.toUtf8().constData(),
            paramValue(u"PASSWORD").toUtf8().constData())) {
        reportClientFailure(result, m_connection.get());
    }
    // Connected from here on: a later failure must disconnect before releasing.
    try {
        // The result of the call is not examined; the 0 remains if the client leaves the variable
        // untouched.
        qint32 maxActiveStatements = 0;
        m_connection->getOption(ConnectionOption::MaxActiveStatements, &maxActiveStatements);
        m_maxActiveStatements = maxActiveStatements;

        if (const TResult result = m_connection->getSQLMetaData(m_metaData.receive()))
            reportClientFailure(result, m_connection.get());
        if (const QString schema = trimmed(userName); !schema.isEmpty())
            m_metaData->setStringOption(MetaDataOption::SchemaName, schema.toUtf8().constData());

        // Without a BlobSize setting the client receives -1. Its answer is ignored, so a refused
        // value does not make the opening fail.
        const QString blobSize = paramValue(u"BlobSize");
        m_connection->setOption(ConnectionOption::BlobSize,
                                blobSize.isEmpty() ? -1 : settingvalue::toInteger(blobSize));
    } catch (...) {
        // Needed here because the cleanup in open() releases the connection without disconnecting
        // it.
        m_connection->disconnect();
        throw;
    }
}

void TSQLConnection::setConnectionOptions()
{
    for (const ConnectionKey &key : connectionKeys) {
        // The isolation setting carries the driver's name: with DriverName "Firebird" the key is
        // "Firebird TransIsolation".
        const QString name = key.name ? QString::fromUtf16(key.name)
                                      : QStringLiteral("%1 TransIsolation").arg(m_driverName);
        const QString value = paramValue(name);
        // Done before the empty check, so a missing setting also replaces the level left by an
        // earlier opening. beginTransaction() without an argument uses this member.
        if (key.kind == KeyKind::Isolation)
            m_isolationLevel = settingvalue::isolationLevel(value);
        // The client is not told about an absent setting and keeps whatever it has for that
        // option.
        if (value.isEmpty())
            continue;
        switch (key.kind) {
        case KeyKind::Text:
            // A value of blanks only is still passed, as an empty string; that is the difference
            // from NonBlankText.
            m_connection->setStringOption(key.option, trimmed(value).toUtf8().constData());
            break;
        case KeyKind::NonBlankText:
            if (const QString text = trimmed(value); !text.isEmpty())
                m_connection->setStringOption(key.option, text.toUtf8().constData());
            break;
        case KeyKind::Boolean:
            // A Boolean that is present is passed either way: text that isTrue() does not accept
            // goes out as 0.
            m_connection->setOption(key.option, settingvalue::isTrue(value) ? 1 : 0);
            break;
        case KeyKind::Integer:
            m_connection->setOption(key.option, settingvalue::toInteger(value));
            break;
        case KeyKind::Isolation:
            m_connection->setOption(key.option, m_isolationLevel);
            break;
        }
    }
}

// Lets go of everything the open connection or a failed attempt holds. A dropped link is not
// told to disconnect: the client would only wait on it.
void TSQLConnection::shutDown(bool disconnect)
{
    // Dependents are told while the client connection still exists, and only if it was fully open.
    // The loop runs over a copy, since a dependent may remove itself from the list in response.
    if (m_state == State::Open) {
        for (TConnectionDependent *dependent : QList(m_dependents))
            dependent->connectionClosing();
    }
    m_state = State::Disconnecting;
    // Released in reverse order of creation: metadata, then the connection it came from, and the
    // driver last.
    m_metaData.reset();
    if (m_connection && disconnect)
        m_connection->disconnect();
    {
        // Waits for a cancel() in progress to finish; a later one finds no connection and does
        // nothing.
        const std::lock_guard lock(m_cancelMutex);
        m_connection.reset();
    }
    m_state = State::Closed;
    m_driver.reset();
}

// Never returns. The caller supplies the last failure text, which words a failure that has neither
// a code text nor a client message, and receives the new message for the next time.
void TSQLConnection::reportClientFailure(TResult code, ISQLObject *failing,
                                         QString &lastFailureText)
{
    // Must be composed before dropLostLink(), which may release the very object that is asked for
    // its explanation.
    const QString message
        = driverfailure::compose(code, driverfailure::clientMessage(failing), lastFailureText);
    lastFailureText = message;
    if (code != ConnectionFailed)
        throw TDatabaseFailure(message);
    dropLostLink();
    throw TConnectionLost(message);
}

void TSQLConnection::dropLostLink() noexcept
{
    // Acts only on an open connection; during an attempt to connect, open() does the cleanup.
    if (m_state == State::Open) {
        shutDown(false);
        m_paramsLoaded = false;
    }
}

void TSQLConnection::reportClientFailure(TResult code, ISQLObject *failing)
{
    reportClientFailure(code, failing, m_lastFailureText);
}

void TSQLConnection::addDependent(TConnectionDependent *dependent)
{
    // Keeps each dependent listed once, so it is told of a closing once. The list holds plain
    // pointers, so a dependent has to be removed before it is destroyed.
    if (!m_dependents.contains(dependent))
        m_dependents.append(dependent);
}

void TSQLConnection::removeDependent(TConnectionDependent *dependent)
{
    m_dependents.removeAll(dependent);
}

void TSQLConnection::dependentClosed()
{
    if (m_keepConnection)
        return;
    // Closes when the last active dependent has finished; an empty list counts as none active and
    // closes as well.
    if (std::none_of(m_dependents.cbegin(), m_dependents.cend(),
                     [](const TConnectionDependent *dependent) { return dependent->isActive(); }))
        close();
}

// Asks the transaction itself on each call, so a finished one stops blocking the connection
// without any separate notice.
TDistributedTransaction *TSQLConnection::distributedTransaction()
{
    // Ended by a participant's connection closing, it lets go of the others when asked.
    if (m_distribution && !m_distribution->isActive())
        m_distribution = nullptr;
    return m_distribution;
}

// The text in `what` completes the sentence: "commits as a whole" ends it as "which commits as a
// whole".
void TSQLConnection::refuseInDistribution(const char *what)
{
    if (distributedTransaction())
        fail(TFailure::fromComponent(
            objectName(),
            QStringLiteral("The connection takes part in a distributed transaction, which %1")
                .arg(QLatin1String(what))));
}

void TSQLConnection::beginTransaction()
{
    // Checked before open(), so a refused call does not open anything. The overload checks again
    // and finds the connection already open.
    refuseInDistribution("is its transaction");
    // The isolation is read from the settings as the connection opens.
    open();
    beginTransaction(m_isolationLevel);
}

void TSQLConnection::beginTransaction(TransIsolation isolation)
{
    refuseInDistribution("is its transaction");
    open();
    if (const TResult result = m_connection->beginTransaction(isolation))
        reportClientFailure(result, m_connection.get());
}

void TSQLConnection::commit()
{
    refuseInDistribution("commits as a whole");
    // The transaction went with the connection that held it; nothing of it can be committed.
    if (!isOpen())
        fail(driverfailure::compose(InvalidTransactionId, {}, {}));
    if (const TResult result = m_connection->commit())
        reportClientFailure(result, m_connection.get());
}

void TSQLConnection::rollback()
{
    refuseInDistribution("rolls back as a whole");
    // Unlike commit(), this is no failure: a closed connection has nothing left to undo.
    if (!isOpen())
        return;
    if (const TResult result = m_connection->rollback())
        reportClientFailure(result, m_connection.get());
}

void TSQLConnection::rollbackAfterFailure() noexcept
{
    if (distributedTransaction()) {
        // Rolls back the work of every participant, not just this connection's part.
        m_distribution->rollbackAfterFailure();
        return;
    }
    if (!isOpen())
        return;
    const TResult result = m_connection->rollback();
    // After a successful rollback the connection stays open and usable.
    if (result == Success)
        return;
    // A dropped link is not told to disconnect; any other refusal is, which rolls back whatever
    // the connection still holds.
    shutDown(result != ConnectionFailed);
    m_paramsLoaded = false;
}

void TSQLConnection::refuseStatements(const QString &failure)
{
    const std::lock_guard lock(m_cancelMutex);
    // An empty text lifts the refusal; any other makes checkStatementAllowed() raise it.
    m_statementRefusal = failure;
}

void TSQLConnection::checkStatementAllowed()
{
    QString refusal;
    {
        // Copied under the lock and raised after it is released, so the text cannot change while
        // it is being read.
        const std::lock_guard lock(m_cancelMutex);
        refusal = m_statementRefusal;
    }
    // Raised as a plain TFailure, so a handler for TDatabaseFailure does not take it for a refusal
    // by the database.
    if (!refusal.isEmpty())
        throw TFailure(refusal);
}

void TSQLConnection::settleLimboTransaction(qint64 number, LimboSettlement settlement)
{
    // The database would take it even for the transaction the connection holds.
    refuseInDistribution("ends before the connection settles a transaction");
    // Needs no transaction of its own, only an open connection, so a closed one is opened first.
    open();
    if (const TResult result = m_connection->settleLimboTransaction(number, settlement))
        reportClientFailure(result, m_connection.get());
}

TResult TSQLConnection::cancel(bool &cancelled) noexcept
{
    cancelled = false;
    // Held during the client call as well, so shutDown() cannot release the connection in the
    // middle of it.
    const std::lock_guard lock(m_cancelMutex);
    // With no connection the result is Success and `cancelled` stays false, so a caller has to
    // look at both.
    if (!m_connection)
        return Success;
    return m_connection->cancel(&cancelled);
}
