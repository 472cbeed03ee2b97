// The yardstick for bench_lookup: the same code lookups straight through the Firebird client's
// OO API, prepared once, each in a read-committed transaction of its own (the same transaction
// parameters the driver uses), fetching every row of the code.
//
//     bench_lookup_bare <database> <rows in ACC_KIND> <lookups> <warm-up lookups>
#include "BenchTimer.h"

#include <firebird/Interface.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Firebird;

namespace {

using GetMaster = IMaster *(*)();

std::vector<unsigned char> parameterBlock(IUtil *util, ThrowStatusWrapper &status, unsigned kind,
                                          const std::vector<unsigned char> &tags)
{
    IXpbBuilder *builder = util->getXpbBuilder(&status, kind, nullptr, 0);
    for (const unsigned char tag : tags)
        builder->insertTag(&status, tag);
    const unsigned char *buffer = builder->getBuffer(&status);
    std::vector<unsigned char> block(buffer, buffer + builder->getBufferLength(&status));
    builder->dispose();
    return block;
}

int run(IMaster *master, const char *database, std::uint32_t rows, std::size_t lookups,
        std::size_t warmUp)
{
    ThrowStatusWrapper status(master->getStatus());
    IUtil *util = master->getUtilInterface();

    IXpbBuilder *dpb = util->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
    dpb->insertInt(&status, isc_dpb_sql_dialect, 3);
    IAttachment *attachment = master->getDispatcher()->attachDatabase(
        &status, database, dpb->getBufferLength(&status), dpb->getBuffer(&status));
    dpb->dispose();

    const std::vector<unsigned char> tpb = parameterBlock(
        util, status, IXpbBuilder::TPB,
        {isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait});
    ITransaction *transaction
        = attachment->startTransaction(&status, unsigned(tpb.size()), tpb.data());
    IStatement *statement = attachment->prepare(
        &status, transaction, 0, "select ACC_NO, ACC_NAME from ACC_KIND where ACC_NO = ?", 3,
        IStatement::PREPARE_PREFETCH_METADATA);
    transaction->commit(&status);

    IMessageMetadata *input = statement->getInputMetadata(&status);
    IMessageMetadata *output = statement->getOutputMetadata(&status);
    std::vector<unsigned char> inputBuffer(input->getMessageLength(&status));
    std::vector<unsigned char> outputBuffer(output->getMessageLength(&status));
    const unsigned codeOffset = input->getOffset(&status, 0);
    const unsigned codeNullOffset = input->getNullOffset(&status, 0);
    const unsigned nameOffset = output->getOffset(&status, 1);
    const unsigned nameNullOffset = output->getNullOffset(&status, 1);

    std::size_t found = 0;
    std::string name;
    const auto lookUp = [&](const std::string &code) {
        // VARCHAR: a 16-bit length, then the bytes.
        const auto length = static_cast<std::uint16_t>(code.size());
        std::memcpy(&inputBuffer[codeOffset], &length, sizeof length);
        std::memcpy(&inputBuffer[codeOffset + sizeof length], code.data(), code.size());
        std::memset(&inputBuffer[codeNullOffset], 0, sizeof(std::int16_t));

        ITransaction *lookupTransaction
            = attachment->startTransaction(&status, unsigned(tpb.size()), tpb.data());
        IResultSet *cursor = statement->openCursor(&status, lookupTransaction, input,
                                                   inputBuffer.data(), output, 0);
        bool any = false;
        while (cursor->fetchNext(&status, outputBuffer.data()) == IStatus::RESULT_OK) {
            std::int16_t isNull = 0;
            std::memcpy(&isNull, &outputBuffer[nameNullOffset], sizeof isNull);
            std::uint16_t nameLength = 0;
            std::memcpy(&nameLength, &outputBuffer[nameOffset], sizeof nameLength);
            if (isNull)
                name.clear();
            else
                name.assign(reinterpret_cast<const char *>(&outputBuffer[nameOffset + 2]),
                            nameLength);
            any = true;
        }
        cursor->close(&status);
        lookupTransaction->commit(&status);
        found += any ? 1 : 0;
    };
    const std::vector<std::string> codes = bench::randomCodes(rows, warmUp + lookups);
    bench::timeLookups(codes, warmUp, lookUp);
    std::printf("found %zu of %zu\n", found, codes.size());

    input->release();
    output->release();
    statement->free(&status);
    attachment->detach(&status);
    return found == codes.size() ? EXIT_SUCCESS : EXIT_FAILURE;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: bench_lookup_bare <database> <rows> <lookups> <warm-up lookups>\n");
        return EXIT_FAILURE;
    }
    void *client = dlopen("libfbclient.so.2", RTLD_NOW);
    const auto getMaster
        = client ? reinterpret_cast<GetMaster>(dlsym(client, "fb_get_master_interface")) : nullptr;
    if (!getMaster) {
        std::fprintf(stderr, "cannot load libfbclient.so.2\n");
        return EXIT_FAILURE;
    }
    IMaster *master = getMaster();
    try {
        return run(master, argv[1], std::uint32_t(std::strtoul(argv[2], nullptr, 10)),
                   std::strtoull(argv[3], nullptr, 10), std::strtoull(argv[4], nullptr, 10));
    } catch (const FbException &failure) {
        char text[1024];
        master->getUtilInterface()->formatStatus(text, sizeof text, failure.getStatus());
        std::fprintf(stderr, "%s\n", text);
        return EXIT_FAILURE;
    }
}
