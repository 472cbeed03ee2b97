/*
 * Runs one SQL statement against a Firebird database through the client library's object
 * interface, which is loaded at run time. query() and execute() each hand a lambda to
 * inTransaction(), which owns the attachment, the transaction and the status wrapper, so the
 * lambda deals with its statement alone. The Firebird calls that take the wrapper throw
 * FbException on an error, and control then leaves for the one catch block, which fails the
 * running test. Rows collected up to then are dropped.
 */
#include "BareClient.h"

#include <firebird/Interface.h>

#include <QTest>

#include <dlfcn.h>

#include <cstring>
#include <functional>
#include <vector>

namespace bareclient {

namespace {

using namespace Firebird;

constexpr unsigned octetsCharSet = 1;

IMaster *master()
{
    // A function-local static is initialized once, so a failed load is remembered as null and not
    // tried again. The library stays open because the interface's code lives in it.
    static IMaster *const loaded = []() -> IMaster * {
        void *const client = dlopen("libfbclient.so.2", RTLD_NOW);
        using GetMaster = IMaster *(*)();
        const auto getMaster = client
            ? reinterpret_cast<GetMaster>(dlsym(client, "fb_get_master_interface"))
            : nullptr;
        return getMaster ? getMaster() : nullptr;
    }();
    return loaded;
}

// Attaches, runs `work` in a transaction and commits; false, with the test failed, otherwise.
bool inTransaction(
    const QString &database, const QString &password,
    const std::function<void(ThrowStatusWrapper &, IAttachment *, ITransaction *)> &work)
{
    IMaster *const client = master();
    if (!client) {
        QTest::qFail("libfbclient.so.2 cannot be loaded", __FILE__, __LINE__);
        return false;
    }
    ThrowStatusWrapper status(client->getStatus());
    // Null stands for not obtained yet, so the catch block releases just what exists: nothing, for
    // example, when the attach fails.
    IAttachment *attachment = nullptr;
    ITransaction *transaction = nullptr;
    try {
        IXpbBuilder *const dpb
            = client->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
        dpb->insertString(&status, isc_dpb_password, password.toUtf8().constData());
        dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
        attachment = client->getDispatcher()->attachDatabase(&status, database.toUtf8().constData(),
                                                             dpb->getBufferLength(&status),
                                                             dpb->getBuffer(&status));
        dpb->dispose();
        transaction = attachment->startTransaction(&status, 0, nullptr);
        work(status, attachment, transaction);
        transaction->commit(&status);
        // A successful commit ends the interface too; if detach() then throws, the null keeps the
        // catch block from releasing it again.
        transaction = nullptr;
        attachment->detach(&status);
        status.dispose();
        return true;
    } catch (const FbException &failure) {
        char text[2048];
        client->getUtilInterface()->formatStatus(text, sizeof text, failure.getStatus());
        if (transaction)
            transaction->release();
        if (attachment)
            attachment->release();
        status.dispose();
        QTest::qFail(text, __FILE__, __LINE__);
        return false;
    }
}

} // namespace

QList<QStringList> query(const QString &database, const QString &password, const QString &sql)
{
    QList<QStringList> rows;
    const bool done = inTransaction(
        database, password,
        [&](ThrowStatusWrapper &status, IAttachment *attachment, ITransaction *transaction) {
            // A length of 0 means the statement ends at its null byte, and 3 is the SQL dialect.
            IStatement *const statement
                = attachment->prepare(&status, transaction, 0, sql.toUtf8().constData(), 3,
                                      IStatement::PREPARE_PREFETCH_METADATA);
            IMessageMetadata *const output = statement->getOutputMetadata(&status);
            // One message buffer serves all rows and each fetch overwrites it, so values are
            // copied out before the next one.
            std::vector<unsigned char> buffer(output->getMessageLength(&status));
            IResultSet *const cursor
                = statement->openCursor(&status, transaction, nullptr, nullptr, output, 0);
            const unsigned columns = output->getCount(&status);
            while (cursor->fetchNext(&status, buffer.data()) == IStatus::RESULT_OK) {
                QStringList row;
                for (unsigned column = 0; column < columns; ++column) {
                    const unsigned char *const value = &buffer[output->getOffset(&status, column)];
                    std::int16_t isNull = 0;
                    std::memcpy(&isNull, &buffer[output->getNullOffset(&status, column)],
                                sizeof isNull);
                    if (isNull) {
                        row.append(QString());
                        continue;
                    }
                    QByteArray bytes;
                    // The low bit of the type marks a nullable column: 448 is SQL_VARYING, 449 its
                    // nullable form, and clearing the bit makes them equal.
                    if ((output->getType(&status, column) & ~1u) == SQL_VARYING) {
                        std::uint16_t length = 0;
                        std::memcpy(&length, value, sizeof length);
                        // A varying value starts with a two-byte length: 1101 arrives as 4 and
                        // then four bytes. What follows up to the declared size is not part of it.
                        bytes = QByteArray(reinterpret_cast<const char *>(value + 2), length);
                    } else {
                        bytes = QByteArray(reinterpret_cast<const char *>(value),
                                           output->getLength(&status, column));
                    }
                    // Bytes such as 80 FF are no valid UTF-8 and would be lost in decoding, hence
                    // the hex.
                    row.append(output->getCharSet(&status, column) == octetsCharSet
                                   ? QString::fromLatin1(bytes.toHex().toUpper())
                                   : QString::fromUtf8(bytes));
                }
                rows.append(row);
            }
            cursor->close(&status);
            output->release();
            statement->free(&status);
        });
    return done ? rows : QList<QStringList> {};
}

bool execute(const QString &database, const QString &password, const QString &sql)
{
    return inTransaction(
        database, password,
        [&](ThrowStatusWrapper &status, IAttachment *attachment, ITransaction *transaction) {
            // The null arguments mean no input and no output message.
            attachment->execute(&status, transaction, 0, sql.toUtf8().constData(), 3, nullptr,
                                nullptr, nullptr, nullptr);
        });
}

} // namespace bareclient
