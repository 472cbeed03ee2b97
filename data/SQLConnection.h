#pragma once

#include "ParamList.h"
#include "sqldriver/Ref.h"
#include "sqldriver/SqlDriver.h"

#include <QList>
#include <QObject>
#include <QString>

#include <mutex>

class TDistributedTransaction;

// A dataset that obtains client objects (commands, cursors) from a TSQLConnection. It registers
// with the connection so that it lets go of them before the connection's own objects go.
//
// The window may destroy the connection before its datasets: a dependent holds the connection
// through a QPointer and unregisters only while that is still set.
class TConnectionDependent
{
public:
    // The connection is closing, or the database side has dropped it: close, and release every
    // client object obtained from the connection. Must not raise.
    virtual void connectionClosing() = 0;
    // True while the dependent has a cursor open on the connection.
    virtual bool isActive() const = 0;

protected:
    ~TConnectionDependent() = default;
};

// The program's one connection to its database (the window's `SQLConnection1`). It opens on
// demand: every query and statement calls open() first, and the connection then stays open until
// it is destroyed.
//
// With LoadParamsOnConnect (the window's configuration) each connection attempt takes the
// settings from the section ConnectionName of the connections file, once until the connection has
// been open and closed again, and the driver's names from the connections and drivers files every
// time; a name the file holds no section for is refused with TUnknownConnection. Without it the
// attempt uses the parameter list given by setParams() and the four driver properties as set.
//
// A connection may take part in a distributed transaction (TDistributedTransaction) with others:
// while it does, its statements run in that transaction, and it begins, commits and rolls back
// nothing of its own.
//
// Every failure is raised as a TFailure subclass carrying the operator's text; the password is
// never part of one.
class TSQLConnection : public QObject
{
    Q_OBJECT

public:
    enum class State { Closed, Connecting, Open, Disconnecting };

    // Decides the connections file path now; a failure to read the user's driver settings
    // leaves it empty, and the first attempt then reports the file as not found.
    explicit TSQLConnection(QObject *parent = nullptr);
    // Closes the connection when it is open.
    ~TSQLConnection() override;

    const QString &connectionName() const { return m_connectionName; }
    void setConnectionName(const QString &name) { m_connectionName = name; }
    void setLoadParamsOnConnect(bool load) { m_loadParamsOnConnect = load; }
    // On (the default): the connection stays open while no dataset is active. Off: it closes
    // once the last active dependent reports dependentClosed().
    bool keepConnection() const { return m_keepConnection; }
    void setKeepConnection(bool keep) { m_keepConnection = keep; }
    // Replaced at every attempt from the settings files when LoadParamsOnConnect is on.
    QString driverName() const { return m_driverName; }
    void setDriverName(const QString &name) { m_driverName = name; }
    QString libraryName() const { return m_libraryName; }
    void setLibraryName(const QString &name) { m_libraryName = name; }
    QString vendorLib() const { return m_vendorLib; }
    void setVendorLib(const QString &name) { m_vendorLib = name; }
    QString getDriverFunc() const { return m_getDriverFunc; }
    void setGetDriverFunc(const QString &name) { m_getDriverFunc = name; }

    // The settings. With LoadParamsOnConnect they are the section's lines once loaded, and
    // setParams() is overwritten by the next load.
    const TParamList &params() const { return m_params; }
    void setParams(const QStringList &lines);
    QString paramValue(QStringView name) const { return m_params.value(name); }
    // "RowsetSize" as a decimal integer; 20 when missing, empty or not a number.
    qint32 rowsetSize() const;
    // "LocaleCode" as a hexadecimal integer; 0 when missing or empty. Raises TConvertFailure
    // "'$%s' is not a valid integer value" otherwise.
    qint32 localeCode() const;

    QString connectionsFilePath() const { return m_connectionsFilePath; }

    // Runs a connection attempt unless the connection is open.
    void open();
    // Closes the connection when it is open: every dependent lets go of its client objects
    // first, then the catalogue, the connection and the driver objects are released, and the
    // settings will be read afresh at the next attempt.
    void close();
    // True only in the open state with a database client connection present.
    bool isOpen() const { return m_state == State::Open && bool(m_connection); }
    State state() const { return m_state; }

    // The client objects of the open connection; null while it is not open. Statements come
    // from sqlConnection()->getSQLCommand(), index listings from metaData().
    sqldriver::ISQLConnection *sqlConnection() const { return m_connection.get(); }
    // The driver object of the open connection; null while it is not open.
    sqldriver::ISQLDriver *sqlDriver() const { return m_driver.get(); }
    sqldriver::ISQLMetaData *metaData() const { return m_metaData.get(); }
    // Largest number of active statements the client allows; 0 for no limit.
    qint32 maxActiveStatements() const { return m_maxActiveStatements; }
    sqldriver::TransIsolation isolationLevel() const { return m_isolationLevel; }

    // The text of the latest client failure reported with the connection's own last failure text.
    const QString &lastFailureText() const { return m_lastFailureText; }

    // Raises a non-zero result code of `failing` (null when the object was never obtained) as a
    // TDatabaseFailure without prefix, worded by driverfailure::compose() with
    // `lastFailureText` standing in when there is nothing else to say; the message is stored
    // back into `lastFailureText`. A statement passes its own text, the connection's own
    // objects use the one-argument form.
    //
    // ConnectionFailed on an open connection means the database side has dropped it: the
    // connection is closed without waiting on the dead link before the failure is raised, so
    // every dependent has already released its client objects (`failing` included) and the next
    // open() connects afresh.
    [[noreturn]] void reportClientFailure(sqldriver::TResult code, sqldriver::ISQLObject *failing,
                                          QString &lastFailureText);
    [[noreturn]] void reportClientFailure(sqldriver::TResult code, sqldriver::ISQLObject *failing);

    // Dependents are told when the connection closes, in the order they registered.
    void addDependent(TConnectionDependent *dependent);
    void removeDependent(TConnectionDependent *dependent);
    // A dependent calls this after closing its cursor; without KeepConnection the connection
    // closes once no dependent is active (each is told through connectionClosing()).
    void dependentClosed();

    // One explicit transaction: between beginTransaction() and commit() or rollback() every
    // statement runs in it instead of committing on its own, with the isolation given, or the
    // one the settings name. beginTransaction() opens the connection first. rollback() on a
    // closed connection does nothing, since closing ended the transaction without committing it;
    // commit() there fails, and a commit whose answer never came raises TConnectionLost. While the
    // connection takes part in a distributed transaction, the three are refused, and
    // rollbackAfterFailure() rolls that transaction back as a whole.
    void beginTransaction();
    void beginTransaction(sqldriver::TransIsolation isolation);
    void commit();
    void rollback();
    // Ends the explicit transaction after a failure, without raising: the failure that led here
    // is the one to report. When the client cannot roll back, the connection is closed, which
    // ends the transaction on the database side too, and the next action connects afresh.
    void rollbackAfterFailure() noexcept;

    // Makes the statement running on the connection fail at once with the database's words for
    // a cancelled operation, from another thread than the one using the connection; the failure
    // reaches that thread as any other. Safe at any time while this object lives: a connection
    // being opened or closed meanwhile is not touched, and without a running statement nothing
    // happens. `cancelled` tells whether a statement was running; the client's result code is
    // returned, 0 when done.
    sqldriver::TResult cancel(bool &cancelled) noexcept;

    // From now on every statement fails with this text before it reaches the database, until
    // the refusal is lifted with an empty text; a commit or a rollback still goes through. Safe
    // from another thread: a cancel sent to a server between two statements is lost there, and
    // this stops the statement after it.
    void refuseStatements(const QString &failure);
    // Raises the refusal's failure, if there is one.
    void checkStatementAllowed();
    // Opens the connection when it is closed, then commits or rolls back the transaction of its
    // database that a distributed transaction left in limbo under that number (see
    // limbotransactions::list()). Failures are raised as the connection's own; the database
    // refuses a number that is not in limbo.
    void settleLimboTransaction(qint64 number, sqldriver::LimboSettlement settlement);

    // The distributed transaction the connection takes part in; null when none.
    TDistributedTransaction *distributedTransaction();

private:
    friend class TDistributedTransaction;

    // The database side has dropped the connection: closes it without waiting on the dead link.
    void dropLostLink() noexcept;
    void refuseInDistribution(const char *what);
    void loadParams();
    void lookUpDriverNames();
    void connectToDatabase();
    void setConnectionOptions();
    void shutDown(bool disconnect);

    QString m_connectionName;
    bool m_loadParamsOnConnect = false;
    bool m_keepConnection = true;
    QString m_driverName;
    QString m_libraryName;
    QString m_vendorLib;
    QString m_getDriverFunc;

    TParamList m_params;
    // "LocaleCode" as the list gives it, looked up once for every result set built.
    QString m_localeCodeText;
    bool m_paramsLoaded = false;
    QString m_connectionsFilePath;

    State m_state = State::Closed;
    QString m_lastFailureText;
    sqldriver::TransIsolation m_isolationLevel = sqldriver::ReadCommitted;
    qint32 m_maxActiveStatements = 0;
    sqldriver::Ref<sqldriver::ISQLDriver> m_driver;
    // Set and released under the mutex, which cancel() uses it under from another thread; the
    // refusal of statements too.
    std::mutex m_cancelMutex;
    sqldriver::Ref<sqldriver::ISQLConnection> m_connection;
    QString m_statementRefusal;
    sqldriver::Ref<sqldriver::ISQLMetaData> m_metaData;
    QList<TConnectionDependent *> m_dependents;
    TDistributedTransaction *m_distribution = nullptr;
};
