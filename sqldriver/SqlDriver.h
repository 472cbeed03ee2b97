#pragma once

#include <cstdint>

// The contract between the program and a database driver library loaded at run time.
//
// - Every call returns a result code, 0 for success. An object that returned a non-zero code
//   explains itself through getErrorMessageLen() and getErrorMessage().
// - Texts cross as UTF-8 ending in a zero byte, whatever the connection's character set; the
//   bytes of a binary column (Firebird's character set OCTETS) cross unchanged.
// - Objects are given back with release(), never deleted, so that each side frees what it
//   allocated. Releasing an object releases nothing it handed out.
// - Parameters and columns are numbered from 1.
namespace sqldriver {

using TResult = std::uint16_t;

enum ResultCode : TResult {
    Success = 0x00,
    Warning = 0x01,
    NoMemory = 0x02,
    InvalidFieldType = 0x03,
    InvalidHandle = 0x04,
    NotSupported = 0x05,
    InvalidTime = 0x06,
    InvalidTranslation = 0x07,
    OutOfRange = 0x08,
    InvalidParameter = 0x09,
    EndOfResultSet = 0x0A,
    ParameterNotSet = 0x0B,
    InvalidLogin = 0x0C,
    InvalidPrecision = 0x0D,
    InvalidLength = 0x0E,
    InvalidIsolationLevel = 0x0F,
    InvalidTransactionId = 0x10,
    DuplicateTransactionId = 0x11,
    LocalTransactionActive = 0x13,
    MultipleTransactionsDisabled = 0x14,
    // The connection could not be made, or the database side has dropped it: after this code
    // from a command the connection is gone and must be opened afresh.
    ConnectionFailed = 0x15,
    DriverInitFailed = 0x16,
    OptimisticLockFailed = 0x17,
    InvalidRef = 0x18,
    NoTableFound = 0x19,
    NoMoreData = 0x64,
    // The database refused the statement; the message holds the database's own words.
    SqlError = 0x65,
};

class ISQLConnection;
class ISQLDistributedTransaction;
class ISQLCommand;
class ISQLCursor;
class ISQLMetaData;

class ISQLObject
{
public:
    // Length in bytes of the last failure's message, without the terminating zero.
    virtual TResult getErrorMessageLen(std::int32_t *length) = 0;
    // Copies the message into a buffer of at least length + 1 bytes.
    virtual TResult getErrorMessage(char *buffer) = 0;
    virtual void release() = 0;

protected:
    ~ISQLObject() = default;
};

// Told, on a thread of the client library's own, that the client library was asked to shut
// every connection of the process down because the process received a signal. Must return at
// once and must not call into the driver.
using ShutdownRequestHandler = void (*)(void *context);

class ISQLDriver : public ISQLObject
{
public:
    virtual TResult getSQLConnection(ISQLConnection **connection) = 0;
    // A client library may catch the system's signals to end the process and shut its
    // connections down itself (Firebird's does, for SIGINT and SIGTERM), leaving the program
    // running on dead connections. From this call to the end of the process such a shutdown is
    // declined, so connections stay usable, and the handler is told instead: the program ends
    // in its own way. The handler set last is the one told.
    virtual TResult setShutdownRequestHandler(ShutdownRequestHandler handler, void *context) = 0;
    // An empty distributed transaction, to be begun over connections of this driver.
    virtual TResult getDistributedTransaction(ISQLDistributedTransaction **transaction) = 0;

protected:
    ~ISQLDriver() = default;
};

enum class ConnectionOption : std::int32_t {
    AutoCommit = 0, // boolean; on unless set off
    BlockingMode = 1, // boolean
    BlobSize = 2, // integer; -1 for no limit
    RoleName = 3, // text
    WaitOnLocks = 4, // boolean
    CommitRetain = 5, // boolean
    TransIsolation = 6, // integer, see TransIsolation
    HostName = 10, // text
    MaxActiveStatements = 14, // integer, read after connecting; 0 for no limit
    ServerCharSet = 15, // text
    SqlDialect = 16, // integer
    OsAuthentication = 20, // boolean
    MultipleTransaction = 22, // boolean
    ServerPort = 23, // text
    TrimChar = 25, // boolean
    CustomString = 31, // text
    ConnectionTimeout = 32, // integer, seconds
};

enum TransIsolation : std::int32_t {
    ReadCommitted = 0,
    RepeatableRead = 1,
    DirtyRead = 2,
};

// How a transaction left in limbo is ended.
enum class LimboSettlement : std::int32_t {
    Commit = 0,
    Rollback = 1,
};

// Transactions: without an explicit transaction every statement is committed on its own when it
// succeeds (auto-commit), and a query reads committed data only; no transaction the driver keeps
// for this holds locks or holds back the database's clean-up between statements. With AutoCommit
// off, statements that change data share one transaction that stays open until commit() or
// rollback(), and queries read in it while it is open. Between beginTransaction() and commit()
// or rollback(), every statement runs in that transaction, with the isolation it was begun
// with (RepeatableRead: every statement sees the database as it stood at the start, and a row
// another transaction changed since cannot be changed); a commit that fails leaves it open, to be
// rolled back.
class ISQLConnection : public ISQLObject
{
public:
    // Booleans are 1 or 0. Options are set before connect(), but for BlobSize. A driver may
    // accept an option it has no use for and do nothing with it.
    virtual TResult setOption(ConnectionOption option, std::int32_t value) = 0;
    virtual TResult setStringOption(ConnectionOption option, const char *value) = 0;
    // Reads MaxActiveStatements.
    virtual TResult getOption(ConnectionOption option, std::int32_t *value) = 0;

    virtual TResult connect(const char *database, const char *userName, const char *password) = 0;
    // Ends every transaction and tells the database. A connection released while connected
    // lets go without telling it: that is for a link that is gone.
    virtual TResult disconnect() = 0;

    virtual TResult getSQLCommand(ISQLCommand **command) = 0;
    virtual TResult getSQLMetaData(ISQLMetaData **metaData) = 0;

    virtual TResult beginTransaction(TransIsolation isolation) = 0;
    virtual TResult commit() = 0;
    virtual TResult rollback() = 0;

    // Makes the statement that another thread runs on the connection fail at once, with the
    // database's words for a cancelled operation; *cancelled (when given) tells whether one was
    // running: when none was, nothing happens. The one call that may come from any thread, at
    // any time while the object lives. A failure comes as a code without a message, since the
    // message belongs to the thread using the connection.
    virtual TResult cancel(bool *cancelled) = 0;

    // Ends a transaction of this connection's database that phase one of a distributed
    // transaction left in limbo (see ISQLDistributedTransaction), found by its number in this
    // database. The database refuses a number that is not in limbo, and takes any user's
    // settlement of any user's transaction. It would also take the settlement of a transaction
    // that a live attachment still holds, whose own end would then go over it: that is refused
    // when the database's monitoring tables show the holder (they show the user's own
    // attachments, and every one to SYSDBA), and must not be tried otherwise.
    virtual TResult settleLimboTransaction(std::int64_t number, LimboSettlement settlement) = 0;

protected:
    ~ISQLConnection() = default;
};

// Where one participant of a distributed transaction stands.
enum class ParticipantState : std::int32_t {
    // In the transaction; phase one has not reached it.
    Active = 0,
    // Phase one is done there: should the program end now, its part stays in limbo in its
    // database until it is settled.
    Prepared = 1,
    Committed = 2,
    RolledBack = 3,
    // Its link was lost, or its connection let go, after phase one may have reached it: its
    // database holds its part in limbo (or has ended it, if the last request got there), to be
    // settled by its transaction number (ISQLConnection::settleLimboTransaction).
    InDoubt = 4,
};

// One transaction over several connections of one driver, each to a database of its own, kept in
// every one of them or in none: the database client's own two-phase commit.
//
//     begin(connections, isolations, 3);     // every statement of the three now runs in it
//     ... statements on each connection ...
//     prepare();                             // phase one everywhere
//     commit();                              // phase two everywhere; or rollback()
//
// Between begin() and the end, each connection behaves as between beginTransaction() and
// commit(), with the isolation given for it and its own lock waiting; its own commit() and
// rollback() are refused, and so is beginTransaction(). Phase one stores the client's own
// description of the whole transaction in every database, so that the database's tools name
// every participant of a transaction left in limbo.
//
// A failure names the participant it came from (getFailedParticipant()) and gives that
// database's words; ConnectionFailed means that participant's link is gone, as from a command.
// Each participant's own state tells what it holds after any call (getParticipantState()).
//
// - A failed prepare() leaves the participants before the failing one prepared; only rollback()
//   follows, which rolls back every participant, the prepared ones included.
// - commit() is phase two and follows prepare(). It goes to every participant, also past one that
//   fails: a participant that fails but for its link stays prepared, and commit() may be called
//   again for it; one whose link is lost is InDoubt, and so is the failure that a participant in
//   doubt already comes to. Once commit() has been called, rollback() is refused.
// - rollback() goes to every participant the same way, before or after phase one.
// - A participant whose link is lost before phase one is rolled back by its database, and the
//   transaction can then only be rolled back; one whose connection is disconnected before phase
//   one rolls the whole transaction back. One disconnected or lost after phase one is InDoubt.
// - Released before it ends: rolled back when phase one has not completed, else left in limbo
//   in every database where it is prepared, as a program that ends there leaves it.
class ISQLDistributedTransaction : public ISQLObject
{
public:
    // Starts the transaction over `count` connected connections of this driver (at least two),
    // none of them in a transaction of its own; participants are numbered from 0 in this order.
    virtual TResult begin(ISQLConnection *const *connections, const TransIsolation *isolations,
                          std::uint16_t count)
        = 0;
    // Phase one on every participant.
    virtual TResult prepare() = 0;
    // Phase two: commits every prepared participant.
    virtual TResult commit() = 0;
    virtual TResult rollback() = 0;

    // The participant the last failure came from; -1 when it came from none, or when the
    // database client did not tell which.
    virtual TResult getFailedParticipant(std::int32_t *participant) = 0;
    virtual TResult getParticipantState(std::uint16_t participant, ParticipantState *state) = 0;

protected:
    ~ISQLDistributedTransaction() = default;
};

enum class CommandOption : std::int32_t {
    RowsetSize = 0, // integer: rows fetched from the database at a time
};

class ISQLCommand : public ISQLObject
{
public:
    virtual TResult setOption(CommandOption option, std::int32_t value) = 0;
    // The statement text marks each parameter with "?".
    virtual TResult prepare(const char *sql, std::uint16_t parameterCount) = 0;
    // Binds a text to an input parameter of the prepared statement; a null value binds SQL null.
    virtual TResult setParameter(std::uint16_t position, const char *value, std::int32_t length)
        = 0;
    // Runs the prepared statement; *cursor is null when the statement yields no rows.
    virtual TResult execute(ISQLCursor **cursor) = 0;
    // Rows changed by the last execution.
    virtual TResult getRowsAffected(std::int64_t *rows) = 0;

protected:
    ~ISQLCommand() = default;
};

class ISQLCursor : public ISQLObject
{
public:
    virtual TResult getColumnCount(std::uint16_t *count) = 0;
    // The name stays valid while the cursor lives.
    virtual TResult getColumnName(std::uint16_t column, const char **name) = 0;
    // Moves to the next row: Success on a row, NoMoreData after the last.
    virtual TResult next() = 0;
    // The value of the current row as text of *length bytes, not ending in a zero byte; it stays
    // valid until next(). A null value gives *isNull true and an empty text.
    virtual TResult getString(std::uint16_t column, const char **value, std::int32_t *length,
                              bool *isNull)
        = 0;

protected:
    ~ISQLCursor() = default;
};

enum class MetaDataOption : std::int32_t {
    SchemaName = 1, // text
};

class ISQLMetaData : public ISQLObject
{
public:
    virtual TResult setStringOption(MetaDataOption option, const char *value) = 0;

protected:
    ~ISQLMetaData() = default;
};

// The entry point a driver library exports: takes the client library's file name and the
// error resource file name, and gives the driver object.
using GetDriverFunc
    = TResult (*)(const char *vendorLib, const char *errorResourceFile, ISQLDriver **driver);

} // namespace sqldriver
