#pragma once

#include <firebird/Interface.h>

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

// Firebird straight through the client's OO API, with what the driver sends too (the same
// attachment and transaction parameters), and nothing else: no code of the driver library or
// the program. The benchmarks' yardsticks use it, and the tests use it to see what a database
// holds independently of the code under test. Calls throw FbException; failureText() words it.
namespace bareclient {

using namespace Firebird;

// The client's master interface, or null when libfbclient.so.2 cannot be loaded.
inline IMaster *loadClient()
{
    using GetMaster = IMaster *(*)();
    void *client = dlopen("libfbclient.so.2", RTLD_NOW);
    const auto getMaster
        = client ? reinterpret_cast<GetMaster>(dlsym(client, "fb_get_master_interface")) : nullptr;
    if (!getMaster) {
        std::fprintf(stderr, "cannot load libfbclient.so.2\n");
        return nullptr;
    }
    return getMaster();
}

inline std::string failureText(IMaster *master, const FbException &failure)
{
    char text[1024];
    master->getUtilInterface()->formatStatus(text, sizeof text, failure.getStatus());
    return text;
}

inline void printFailure(IMaster *master, const FbException &failure)
{
    std::fprintf(stderr, "%s\n", failureText(master, failure).c_str());
}

// Attached over UTF8; the embedded engine asks for no password.
//
// The embedded engine checks a shared file it opens with a loop that goes round again while
// errno reads EINTR, whether or not the check failed; a signal that interrupted this thread
// earlier (SIGCHLD as a test waits for a program it started) would keep it there for ever.
inline IAttachment *attach(IMaster *master, ThrowStatusWrapper &status, const char *database,
                           const char *userName = "SYSDBA", const char *password = nullptr)
{
    errno = 0;
    IXpbBuilder *dpb
        = master->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&status, isc_dpb_user_name, userName);
    if (password)
        dpb->insertString(&status, isc_dpb_password, password);
    dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
    dpb->insertInt(&status, isc_dpb_sql_dialect, 3);
    IAttachment *attachment = master->getDispatcher()->attachDatabase(
        &status, database, dpb->getBufferLength(&status), dpb->getBuffer(&status));
    dpb->dispose();
    return attachment;
}

// Read committed, record versions, waiting on locks: what the driver asks for by default.
inline const std::vector<unsigned char> &transactionParameters()
{
    static const std::vector<unsigned char> block = {
        isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};
    return block;
}

inline ITransaction *startTransaction(IAttachment *attachment, ThrowStatusWrapper &status)
{
    const std::vector<unsigned char> &tpb = transactionParameters();
    return attachment->startTransaction(&status, unsigned(tpb.size()), tpb.data());
}

// The window's code lookup, prepared once and run for one code at a time, in a transaction of
// its own or in one the caller keeps, every row of the code fetched; the name of the last row is
// kept.
class CodeLookup
{
public:
    CodeLookup(IAttachment *attachment, ThrowStatusWrapper &status)
        : m_attachment(attachment)
        , m_status(status)
    {
        ITransaction *transaction = startTransaction(attachment, status);
        m_statement = attachment->prepare(&status, transaction, 0,
                                          "select ACC_NO, ACC_NAME from ACC_KIND where ACC_NO = ?",
                                          3, IStatement::PREPARE_PREFETCH_METADATA);
        transaction->commit(&status);
        m_input = m_statement->getInputMetadata(&status);
        m_output = m_statement->getOutputMetadata(&status);
        m_inputBuffer.resize(m_input->getMessageLength(&status));
        m_outputBuffer.resize(m_output->getMessageLength(&status));
        m_codeOffset = m_input->getOffset(&status, 0);
        m_codeNullOffset = m_input->getNullOffset(&status, 0);
        m_nameOffset = m_output->getOffset(&status, 1);
        m_nameNullOffset = m_output->getNullOffset(&status, 1);
    }

    ~CodeLookup()
    {
        m_input->release();
        m_output->release();
        m_statement->free(&m_status);
    }

    // True when the code has a row.
    bool run(const std::string &code)
    {
        ITransaction *transaction = startTransaction(m_attachment, m_status);
        const bool found = run(code, transaction);
        transaction->commit(&m_status);
        return found;
    }

    // The same in a transaction that the caller keeps.
    bool run(const std::string &code, ITransaction *transaction)
    {
        // VARCHAR: a 16-bit length, then the bytes.
        const auto length = static_cast<std::uint16_t>(code.size());
        std::memcpy(&m_inputBuffer[m_codeOffset], &length, sizeof length);
        std::memcpy(&m_inputBuffer[m_codeOffset + sizeof length], code.data(), code.size());
        std::memset(&m_inputBuffer[m_codeNullOffset], 0, sizeof(std::int16_t));

        IResultSet *cursor = m_statement->openCursor(&m_status, transaction, m_input,
                                                     m_inputBuffer.data(), m_output, 0);
        bool found = false;
        while (cursor->fetchNext(&m_status, m_outputBuffer.data()) == IStatus::RESULT_OK) {
            std::int16_t isNull = 0;
            std::memcpy(&isNull, &m_outputBuffer[m_nameNullOffset], sizeof isNull);
            std::uint16_t nameLength = 0;
            std::memcpy(&nameLength, &m_outputBuffer[m_nameOffset], sizeof nameLength);
            if (isNull)
                m_name.clear();
            else
                m_name.assign(reinterpret_cast<const char *>(&m_outputBuffer[m_nameOffset + 2]),
                              nameLength);
            found = true;
        }
        cursor->close(&m_status);
        return found;
    }

    const std::string &name() const { return m_name; }

private:
    IAttachment *m_attachment;
    ThrowStatusWrapper &m_status;
    IStatement *m_statement;
    IMessageMetadata *m_input;
    IMessageMetadata *m_output;
    std::vector<unsigned char> m_inputBuffer;
    std::vector<unsigned char> m_outputBuffer;
    unsigned m_codeOffset;
    unsigned m_codeNullOffset;
    unsigned m_nameOffset;
    unsigned m_nameNullOffset;
    std::string m_name;
};

// Bytes as upper-case hexadecimal digits, two a byte.
inline std::string upperHex(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    return hex;
}

// A value as text; none for SQL null. Bytes (character set OCTETS) read as upper-case hex.
using TextValue = std::optional<std::string>;
using TextRow = std::vector<TextValue>;

struct TextRun
{
    std::vector<TextRow> rows;
    std::uint64_t rowsAffected = 0;
};

// Firebird's numbers for the character sets of bytes and of UTF-8 text.
constexpr unsigned OctetsCharSet = 1;
constexpr unsigned Utf8CharSet = 4;

// Whether a field holds bytes (text in character set OCTETS), which no text can stand for.
inline bool isBytes(ThrowStatusWrapper &status, IMessageMetadata *message, unsigned field)
{
    const unsigned type = message->getType(&status, field) & ~1u;
    return (type == SQL_TEXT || type == SQL_VARYING)
        && message->getCharSet(&status, field) == OctetsCharSet;
}

// The message with every field VARCHAR in UTF-8 but those that hold bytes, of the given lengths
// in bytes: the engine converts to and from it as a CAST does.
inline IMessageMetadata *asText(ThrowStatusWrapper &status, IMessageMetadata *message,
                                const std::vector<unsigned> &lengths)
{
    IMetadataBuilder *builder = message->getBuilder(&status);
    for (unsigned field = 0; field < lengths.size(); ++field) {
        const bool bytes = isBytes(status, message, field);
        builder->setType(&status, field, SQL_VARYING);
        builder->setSubType(&status, field, 0);
        builder->setScale(&status, field, 0);
        builder->setCharSet(&status, field, bytes ? OctetsCharSet : Utf8CharSet);
        builder->setLength(&status, field,
                           bytes ? message->getLength(&status, field) : lengths[field]);
    }
    IMessageMetadata *text = builder->getMetadata(&status);
    builder->release();
    return text;
}

// Runs one statement in a transaction of its own and commits it: the parameters ("?") bound as
// text, the rows read as text. On a failure the transaction is rolled back and FbException
// thrown.
inline TextRun runAsText(ThrowStatusWrapper &status, IAttachment *attachment,
                         const std::string &sql, const std::vector<TextValue> &parameters = {})
{
    TextRun run;
    ITransaction *transaction = startTransaction(attachment, status);
    IStatement *statement = nullptr;
    IMessageMetadata *input = nullptr;
    IMessageMetadata *output = nullptr;
    IResultSet *cursor = nullptr;
    const auto release = [&] {
        // Past a failure, with the failure's status still to be read: release quietly.
        CheckStatusWrapper quiet(status.clone());
        if (cursor)
            cursor->close(&quiet);
        if (output)
            output->release();
        if (input)
            input->release();
        if (statement)
            statement->free(&quiet);
        if (transaction)
            transaction->rollback(&quiet);
        quiet.dispose();
    };
    try {
        statement = attachment->prepare(&status, transaction, 0, sql.c_str(), 3,
                                        IStatement::PREPARE_PREFETCH_METADATA);
        {
            IMessageMetadata *declared = statement->getInputMetadata(&status);
            std::vector<unsigned> lengths;
            for (const TextValue &value : parameters)
                lengths.push_back(value ? unsigned(std::max<std::size_t>(value->size(), 1)) : 1);
            lengths.resize(declared->getCount(&status), 1);
            input = asText(status, declared, lengths);
            declared->release();
        }
        std::vector<unsigned char> inputBuffer(input->getMessageLength(&status));
        for (unsigned field = 0; field < input->getCount(&status); ++field) {
            const TextValue value = field < parameters.size() ? parameters[field] : std::nullopt;
            const std::int16_t isNull = value ? 0 : -1;
            std::memcpy(&inputBuffer[input->getNullOffset(&status, field)], &isNull, sizeof isNull);
            if (value) {
                const auto length = static_cast<std::uint16_t>(value->size());
                unsigned char *slot = &inputBuffer[input->getOffset(&status, field)];
                std::memcpy(slot, &length, sizeof length);
                std::memcpy(slot + sizeof length, value->data(), value->size());
            }
        }

        if (statement->getFlags(&status) & IStatement::FLAG_HAS_CURSOR) {
            IMessageMetadata *declared = statement->getOutputMetadata(&status);
            const unsigned columns = declared->getCount(&status);
            // Room for any column of these tests, within the 64 KiB a message may take.
            output = asText(status, declared,
                            std::vector<unsigned>(columns, 32'000 / columns / 4 * 4));
            declared->release();
            std::vector<unsigned char> row(output->getMessageLength(&status));
            cursor
                = statement->openCursor(&status, transaction, input, inputBuffer.data(), output, 0);
            while (cursor->fetchNext(&status, row.data()) == IStatus::RESULT_OK) {
                TextRow values;
                for (unsigned column = 0; column < columns; ++column) {
                    std::int16_t isNull = 0;
                    std::memcpy(&isNull, &row[output->getNullOffset(&status, column)],
                                sizeof isNull);
                    std::uint16_t length = 0;
                    const unsigned char *value = &row[output->getOffset(&status, column)];
                    std::memcpy(&length, value, sizeof length);
                    const std::string text(reinterpret_cast<const char *>(value + 2), length);
                    if (isNull)
                        values.emplace_back();
                    else if (output->getCharSet(&status, column) == OctetsCharSet)
                        values.emplace_back(upperHex(text));
                    else
                        values.emplace_back(text);
                }
                run.rows.push_back(std::move(values));
            }
            cursor->close(&status);
            cursor = nullptr;
        } else {
            statement->execute(&status, transaction, input, inputBuffer.data(), nullptr, nullptr);
        }
        run.rowsAffected = statement->getAffectedRecords(&status);
        transaction->commit(&status);
        transaction = nullptr;
    } catch (const FbException &) {
        release();
        throw;
    }
    release();
    return run;
}

} // namespace bareclient
