/*
 * Keeps one attachment to a test database and at most one long-lived transaction in it, so that a
 * test can have a second user change, hold and watch things. change() opens that transaction when
 * there is none, and it stays open over further calls until end() or the destructor.
 * changeWithoutWaiting(), firstRow() and waitForStatement() use separate transactions and leave it
 * alone. Firebird's exceptions are caught here and handed back as text, which is empty on success.
 */
#include "OtherUser.h"

#include "BareClient.h"

#include <QDeadlineTimer>
#include <QThread>

using namespace bareclient;

namespace {

// The monitoring tables hold still for as long as the transaction that reads them, so each look
// is a transaction of its own (runAsText commits it).
const char RunningStatements[]
    = "select count(*) from MON$STATEMENTS where MON$STATE = 1"
      " and MON$ATTACHMENT_ID <> current_connection and MON$SQL_TEXT containing ?";

// A handle whose call failed is not released by the call: let go of it here.
template<typename Handle, typename Call>
void releaseQuietly(IMaster *master, Handle *handle, Call call)
{
    // This wrapper keeps an error instead of throwing it, so the function can run from a
    // destructor. When the call succeeds it has already given up the handle, and another release()
    // would be one too many.
    CheckStatusWrapper quiet(master->getStatus());
    call(handle, &quiet);
    if (quiet.getState() & IStatus::STATE_ERRORS)
        handle->release();
    quiet.dispose();
}

} // namespace

OtherUser::OtherUser(const FirebirdTestDatabase &database)
    : OtherUser(database, database.userName(), database.password())
{ }

OtherUser::OtherUser(const FirebirdTestDatabase &database, const QString &userName,
                     const QString &password)
    : m_master(loadClient())
{
    // A failed load or attach does not throw: its words stay in m_failure, which the calls that
    // need the attachment hand back.
    if (!m_master) {
        m_failure = QStringLiteral("The Firebird client libfbclient.so.2 could not be loaded");
        return;
    }
    ThrowStatusWrapper status(m_master->getStatus());
    try {
        m_attachment = attach(m_master, status, database.database().toUtf8().constData(),
                              userName.toUtf8().constData(),
                              password.isEmpty() ? nullptr : password.toUtf8().constData());
    } catch (const FbException &failure) {
        m_failure = QString::fromStdString(failureText(m_master, failure));
    }
    status.dispose();
}

OtherUser::~OtherUser()
{
    // The transaction belongs to the attachment, so it is rolled back before the attachment is
    // detached.
    if (m_transaction)
        releaseQuietly(m_master, m_transaction,
                       [](ITransaction *transaction, CheckStatusWrapper *status) {
                           transaction->rollback(status);
                       });
    if (m_attachment)
        releaseQuietly(m_master, m_attachment,
                       [](IAttachment *attachment, CheckStatusWrapper *status) {
                           attachment->detach(status);
                       });
}

QString OtherUser::change(const QString &sql)
{
    if (!m_attachment)
        return m_failure;
    ThrowStatusWrapper status(m_master->getStatus());
    QString failed;
    try {
        // A statement that fails leaves this transaction open, with the earlier changes still in
        // it.
        if (!m_transaction)
            m_transaction = startTransaction(m_attachment, status);
        // The length 0 tells Firebird that the text ends at its zero byte, and 3 is the SQL
        // dialect. The null pointers stand for no parameters and no returned row.
        m_attachment->execute(&status, m_transaction, 0, sql.toUtf8().constData(), 3, nullptr,
                              nullptr, nullptr, nullptr);
    } catch (const FbException &failure) {
        failed
            = sql + QStringLiteral(": ") + QString::fromStdString(failureText(m_master, failure));
    }
    status.dispose();
    return failed;
}

QString OtherUser::end(bool commit)
{
    if (!m_transaction)
        return QStringLiteral("The other user holds no transaction to end");
    ThrowStatusWrapper status(m_master->getStatus());
    QString failed;
    try {
        if (commit)
            m_transaction->commit(&status);
        else
            m_transaction->rollback(&status);
        // Cleared only after success, so that the next change() starts a new transaction. When the
        // commit or rollback throws, the handle stays: end() can be called again, or the
        // destructor rolls back.
        m_transaction = nullptr;
    } catch (const FbException &failure) {
        failed = QString::fromStdString(failureText(m_master, failure));
    }
    status.dispose();
    return failed;
}

qint64 OtherUser::transaction()
{
    if (!m_transaction)
        return 0;
    const unsigned char item = isc_info_tra_id;
    unsigned char answer[16] = {};
    CheckStatusWrapper status(m_master->getStatus());
    m_transaction->getInfo(&status, 1, &item, sizeof answer, answer);
    status.dispose();
    // The item, a two-byte length, then the number in as many bytes, lowest first.
    if (answer[0] != isc_info_tra_id)
        return 0;
    const unsigned length = answer[1] | answer[2] << 8;
    qint64 number = 0;
    // Goes from the highest byte down. With length 4 and the bytes D2 04 00 00, the two zeros
    // leave 0, 04 gives 4, and D2 gives 4 * 256 + 210 = 1234.
    for (unsigned i = length; i > 0; --i)
        number = number << 8 | answer[2 + i];
    return number;
}

QString OtherUser::changeWithoutWaiting(const QString &sql)
{
    if (!m_attachment)
        return m_failure;
    // With nowait, a conflict with a row that another open transaction has changed is refused at
    // once instead of waiting for that transaction to end. Rows held through change() count too,
    // since this transaction is separate from that one.
    static const unsigned char noWait[]
        = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_nowait};
    ThrowStatusWrapper status(m_master->getStatus());
    ITransaction *transaction = nullptr;
    QString failed;
    try {
        transaction = m_attachment->startTransaction(&status, sizeof noWait, noWait);
        m_attachment->execute(&status, transaction, 0, sql.toUtf8().constData(), 3, nullptr,
                              nullptr, nullptr, nullptr);
    } catch (const FbException &failure) {
        failed = QString::fromStdString(failureText(m_master, failure));
    }
    status.dispose();
    // Rolled back whether the statement ran or not, so the call tells if the change was possible
    // and leaves nothing behind. The pointer is null when the start itself failed.
    if (transaction)
        releaseQuietly(m_master, transaction, [](ITransaction *started, CheckStatusWrapper *quiet) {
            started->rollback(quiet);
        });
    return failed;
}

QStringList OtherUser::firstRow(const QString &sql, QString &failed)
{
    // An empty row can mean no rows or a failure, and this text tells which, so words left from an
    // earlier call are removed first.
    failed.clear();
    if (!m_attachment) {
        failed = m_failure;
        return {};
    }
    ThrowStatusWrapper status(m_master->getStatus());
    QStringList row;
    try {
        // This reads in a transaction of its own, so it does not see what change() has done but
        // end() has not yet committed.
        const TextRun run = runAsText(status, m_attachment, sql.toStdString());
        for (const TextValue &value : run.rows.empty() ? std::vector<TextValue>() : run.rows[0])
            row.append(value ? QString::fromStdString(*value) : QString());
    } catch (const FbException &failure) {
        failed = QString::fromStdString(failureText(m_master, failure));
    }
    status.dispose();
    return row;
}

// Counts the matching statements of other attachments until there is one. The deadline is checked
// only after a count of 0, so there is at least one look. A statement that starts and ends between
// two looks is missed.
QString OtherUser::waitForStatement(const QString &fragment)
{
    if (!m_attachment)
        return m_failure;
    ThrowStatusWrapper status(m_master->getStatus());
    QString failed;
    try {
        const QDeadlineTimer deadline(WaitLimit);
        while (runAsText(status, m_attachment, RunningStatements, {fragment.toStdString()})
                   .rows.at(0)
                   .at(0)
               == "0") {
            if (deadline.hasExpired()) {
                failed = QStringLiteral("No statement containing \"%1\" ran within %2 s")
                             .arg(fragment)
                             .arg(WaitLimit.count() / 1000);
                break;
            }
            QThread::msleep(PollInterval.count());
        }
    } catch (const FbException &failure) {
        failed = QString::fromStdString(failureText(m_master, failure));
    }
    status.dispose();
    return failed;
}
