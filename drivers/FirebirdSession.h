#pragma once

#include "FirebirdClient.h"
#include "FirebirdOptions.h"
#include "FirebirdTransaction.h"

#include <memory>
#include <string>
#include <vector>

namespace fbdriver {

// What a statement runs in, and what becomes of that transaction once the statement is done.
struct StatementTransaction
{
    enum class End { Keep, Commit, CommitRetaining };

    std::shared_ptr<FirebirdTransaction> transaction;
    End end = End::Keep;
};

// One attachment to a database and its transactions, shared by the connection and by the
// commands and cursors it handed out, so that each of them can outlive the others.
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
    // Rolls back every open transaction and detaches. The handles go even when the link is
    // dead; the failure of that is still thrown.
    void detach();
    bool isAttached() const { return m_attachment != nullptr; }
    // Throws InvalidHandle when the session is not attached.
    void requireAttached() const;

    Firebird::IAttachment *attachment() const { return m_attachment; }
    const FirebirdOptions &options() const { return *m_options; }

    // Statements run in the explicit transaction while there is one; otherwise with
    // AutoCommit off in one transaction kept until commit() or rollback(); otherwise each in
    // a transaction of its own, committed when the statement is done (or one transaction
    // committed with retaining after each statement, with CommitRetain).
    StatementTransaction transactionForStatement();
    // Ends the statement's transaction as its End says; after a failed statement its own
    // transaction is rolled back.
    void statementDone(StatementTransaction &scope, bool succeeded);

    void beginTransaction();
    void commit();
    void rollback();

private:
    std::shared_ptr<FirebirdTransaction> startTransaction();
    std::shared_ptr<FirebirdTransaction> &transactionToEnd();

    const std::shared_ptr<FirebirdClient> m_client;
    const std::shared_ptr<const FirebirdOptions> m_options;
    Firebird::IAttachment *m_attachment = nullptr;
    // Between beginTransaction() and commit() or rollback().
    std::shared_ptr<FirebirdTransaction> m_explicit;
    // With AutoCommit off, or CommitRetain on.
    std::shared_ptr<FirebirdTransaction> m_shared;
    // Every transaction started, so that none is left open when the session detaches (a
    // cursor holds its statement's transaction until it is released).
    std::vector<std::weak_ptr<FirebirdTransaction>> m_started;
};

} // namespace fbdriver
