#pragma once

#include <firebird/Interface.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The yardsticks' way to Firebird: straight through the client's OO API, with what the driver
// sends too (the same attachment and transaction parameters), and nothing else.
namespace bench {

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

inline void printFailure(IMaster *master, const FbException &failure)
{
    char text[1024];
    master->getUtilInterface()->formatStatus(text, sizeof text, failure.getStatus());
    std::fprintf(stderr, "%s\n", text);
}

inline IAttachment *attach(IMaster *master, ThrowStatusWrapper &status, const char *database)
{
    IXpbBuilder *dpb
        = master->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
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

} // namespace bench
