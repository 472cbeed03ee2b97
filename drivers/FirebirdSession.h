#pragma once

#include "FirebirdClient.h"
#include "FirebirdOptions.h"
#include "FirebirdTransaction.h"
#include "sqldriver/SqlDriver.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fbdriver {

class FirebirdDistribution;

// What a statement does on the database, which decides the transaction it runs in.
enum class Work {
    Prepare,
    // A query without a lock clause.
    Read,
    // Anything else.
    Write,
};

// What a statement runs in, and what becomes of that transaction once the statement is done.
struct StatementTransaction
{
    enum class End { Keep, Commit, CommitRetaining };

    std::shared_ptr<FirebirdTransaction> transaction;
    End end = End::Keep;
};

// One attachment to a database, its transactions and the statements it has prepared, shared by
// the connection and by the commands and cursors it handed out, so that each of them can outlive
// the others.
//
// Auto-commit costs no round trip of its own where it can: outside an explicit transaction,
// statements are prepared and queries read in one read-only read-committed transaction that
// stays open (Firebird starts such a transaction already committed, so it reads committed data
// only and holds back nothing). A database that refuses read-only transactions (a trigger on
// transaction start that writes) gets a transaction of their own for those statements too, from
// the first refusal on. Any other statement runs in a transaction of its own, committed when it
// succeeds; with CommitRetain in one transaction committed with retaining after each;
// with AutoCommit off in one transaction kept until commit() or rollback(), which queries then
// read in too, so that they see what it changed.
class FirebirdSession
{
public:
    FirebirdSession(std::shared_ptr<FirebirdClient> client,
                    std::shared_ptr<const FirebirdOptions> options);
    ~FirebirdSession();

    FirebirdSession(const FirebirdSession &) = delete;
    FirebirdSession &operator=(const FirebirdSession &) = delete;

    void attach(const std::string &database, const std::string &userName,
                const std::string &password);
    // Rolls back every open transaction and detaches. The handles go even when that fails; the
    // failure is still thrown.
    void detach();
    // Lets go of every handle without a word more to the server: the link is gone, and waiting
    // on it would only stall the caller.
    void abandon() noexcept;
    // Makes the statement running on the attachment in another thread fail at once; `cancelled`
    // tells whether one was running. May be called from any thread while the session lives.
    sqldriver::TResult cancel(bool &cancelled) noexcept;
    // Noted by any call that finds the link to the database gone.
    void linkLost() noexcept { m_linkLost = true; }
    bool isLinkLost() const { return m_linkLost; }

    // Called with a failure to open or read a cursor: the Firebird client sends the closing of a
    // cursor along with the next request, so on an attachment the server has shut down, reopening
    // the statement is refused as if its cursor were still open. The server's own reason is
    // asked for then, and thrown in place of that one.
    void explainCursorRefusal(const Firebird::FbException &failure);

    bool isAttached() const { return bool(m_attachment); }
    // Throws InvalidHandle when the session is not attached.
    void requireAttached() const;

    Firebird::IAttachment *attachment() const { return m_attachment.get(); }
    const FirebirdOptions &options() const { return *m_options; }
    const FirebirdClient &client() const { return *m_client; }

    StatementTransaction transactionFor(Work work);
    // Ends the statement's transaction as its End says; after a failed statement its own
    // transaction is rolled back.
    void statementDone(StatementTransaction &scope, bool succeeded);

    // A statement prepared earlier from the same text and given back since, or an empty handle.
    Ref<Firebird::IStatement> takePrepared(const std::string &sql);
    // Keeps a prepared statement no cursor is reading any more, for the next prepare of its text.
    void keepPrepared(std::string sql, Ref<Firebird::IStatement> statement);

    void beginTransaction(sqldriver::TransIsolation isolation);
    void commit();
    void rollback();

    // Reconnects the transaction of the database that is in limbo under this number, and
    // commits it or rolls it back. Refused while an attachment the user may see still holds it.
    void settleLimboTransaction(std::int64_t number, bool commit);
    // The first column of a query's first row as a number, read in a read-only transaction of
    // its own, so that the monitoring tables are read afresh; none without a row, or for null.
    std::optional<std::int32_t> readNumber(const std::string &sql);

    // Throws LocalTransactionActive while a transaction the program ends is open.
    void requireNoTransaction() const;
    // From here until leaveDistribution(), every statement runs in `part`, the attachment's part
    // of a transaction over several databases, which only `distribution` ends; it is told when
    // the session detaches or lets go.
    void joinDistribution(std::shared_ptr<FirebirdTransaction> part,
                          std::weak_ptr<FirebirdDistribution> distribution);
    void leaveDistribution() noexcept;

private:
    std::shared_ptr<FirebirdTransaction> start(FirebirdTransaction::Access access,
                                               sqldriver::TransIsolation isolation);
    std::shared_ptr<FirebirdTransaction> startWriting();
    // The kept read-only transaction, or null once the database has refused one.
    std::shared_ptr<FirebirdTransaction> keptReading();
    std::shared_ptr<FirebirdTransaction> &transactionToEnd();
    bool sharedPending() const { return m_shared && m_shared->isOpen(); }
    void letGoOfTransactions() noexcept;
    // Tells the distribution the session takes part in that it goes, detaching or letting go.
    void leavingDistribution(bool linkLost) noexcept;

    const std::shared_ptr<FirebirdClient> m_client;
    const std::shared_ptr<const FirebirdOptions> m_options;
    // Set and given back under the mutex, which cancel() uses it under from another thread.
    std::mutex m_attachmentMutex;
    Ref<Firebird::IAttachment> m_attachment;
    bool m_linkLost = false;
    std::shared_ptr<FirebirdTransaction> m_reading;
    bool m_readingRefused = false;
    // Between beginTransaction() and commit() or rollback().
    std::shared_ptr<FirebirdTransaction> m_explicit;
    // With AutoCommit off, or CommitRetain on.
    std::shared_ptr<FirebirdTransaction> m_shared;
    // Between joinDistribution() and leaveDistribution().
    std::shared_ptr<FirebirdTransaction> m_part;
    std::weak_ptr<FirebirdDistribution> m_distribution;
    // Every transaction started, so that none is left open when the session ends (a cursor
    // holds its statement's transaction until it is released).
    std::vector<std::weak_ptr<FirebirdTransaction>> m_started;
    // The statements given back, the most recent last. A few are enough for a program that
    // alternates between some texts; each holds its tables in use on the server.
    std::deque<std::pair<std::string, Ref<Firebird::IStatement>>> m_prepared;
};

} // namespace fbdriver
