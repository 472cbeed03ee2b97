#pragma once

#include "FirebirdTestDatabase.h"

#include <QString>

#include <chrono>

namespace Firebird {
class IMaster;
class IAttachment;
class ITransaction;
} // namespace Firebird

// Another user of a database beside the window, through the bare Firebird client (BareClient.h),
// which shares no code with the program: holds rows in a transaction left open, and watches the
// server's own list of running statements.
//
// Nothing here uses Qt Test, so that a helper thread may call it while the window's thread is
// busy in a statement; each call gives what went wrong in Firebird's words, or nothing. What the
// user holds is rolled back when the object goes, quietly when the server has died meanwhile.
class OtherUser
{
public:
    // How long a wait sleeps between two looks, so that it leaves the processor to the run, and
    // how long it looks at most.
    static constexpr std::chrono::milliseconds PollInterval {5};
    static constexpr std::chrono::milliseconds WaitLimit {60'000};

    explicit OtherUser(const FirebirdTestDatabase &database);
    // As another database user than the database's own.
    OtherUser(const FirebirdTestDatabase &database, const QString &userName,
              const QString &password);
    ~OtherUser();
    OtherUser(const OtherUser &) = delete;
    OtherUser &operator=(const OtherUser &) = delete;

    // Runs the statement in the user's transaction, begun at the first and left open: the rows
    // it changes stay locked against others until end().
    QString change(const QString &sql);
    QString end(bool commit);
    // The number of the transaction change() began; 0 while none is open.
    qint64 transaction();

    // Runs the statement in a transaction of its own that waits for no lock, and rolls it back;
    // the failure's words, or nothing.
    QString changeWithoutWaiting(const QString &sql);
    // The first row of a query, in a transaction of its own; a failure's words in `failed`.
    QStringList firstRow(const QString &sql, QString &failed);

    // Waits until another attachment runs a statement whose text contains the fragment.
    QString waitForStatement(const QString &fragment);

private:
    Firebird::IMaster *m_master = nullptr;
    Firebird::IAttachment *m_attachment = nullptr;
    Firebird::ITransaction *m_transaction = nullptr;
    // Why the attachment could not be made, given by every call.
    QString m_failure;
};
