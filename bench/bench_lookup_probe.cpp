// What the Firebird client's calls cost over the benchmarks' latency relay, and whether a way of
// looking codes up is fit to be the remote yardstick; run with BENCH_TURNS_FILE naming the
// relay's counters.
//
//     bench_lookup_probe calls <database>         the turns each call of a lookup and of an
//                                                 update takes, one "turns_<call> <n>" line each
//     bench_lookup_probe check <way> <database>   "reads_committed yes|no",
//                                                 "holds_back_garbage_collection yes|no" and
//                                                 the turns of one lookup that way
//
// The database is one of scripts/bench's ACC_KIND databases. "check" changes the name of code
// 0000000 and puts it back.
#include "BareClient.h"
#include "BenchTimer.h"
#include "LookupWays.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace bench;

const char *const checkedCode = "0000000";

// Runs `call` and prints the turns it took.
template<class Call> void countTurns(const char *name, Call &&call)
{
    const long long before = relayTurns();
    call();
    std::printf("turns_%s %lld\n", name, relayTurns() - before);
}

// One lookup, call by call, in the given transaction.
void probeLookup(IStatement *statement, ITransaction *transaction, std::vector<unsigned char> &row,
                 ThrowStatusWrapper &status)
{
    IResultSet *cursor = nullptr;
    countTurns("open_cursor", [&] {
        cursor = statement->openCursor(&status, transaction, nullptr, nullptr, nullptr, 0);
    });
    countTurns("fetch_row", [&] { cursor->fetchNext(&status, row.data()); });
    countTurns("fetch_end", [&] { cursor->fetchNext(&status, row.data()); });
    countTurns("close_cursor", [&] { cursor->close(&status); });
}

int probeCalls(IMaster *master, const char *database)
{
    ThrowStatusWrapper status(master->getStatus());
    IAttachment *attachment = nullptr;
    countTurns("attach", [&] { attachment = attach(master, status, database); });

    ITransaction *transaction = nullptr;
    countTurns("start_transaction", [&] { transaction = startTransaction(attachment, status); });
    IStatement *lookup = nullptr;
    countTurns("prepare_lookup", [&] {
        lookup
            = attachment->prepare(&status, transaction, 0,
                                  "select ACC_NO, ACC_NAME from ACC_KIND where ACC_NO = '0000001'",
                                  3, IStatement::PREPARE_PREFETCH_METADATA);
    });
    IMessageMetadata *columns = lookup->getOutputMetadata(&status);
    std::vector<unsigned char> row(columns->getMessageLength(&status));
    columns->release();
    probeLookup(lookup, transaction, row, status);
    countTurns("commit", [&] { transaction->commit(&status); });

    // The second lookup in a kept transaction: where the deferred close goes.
    static const unsigned char readOnly[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                             isc_tpb_rec_version, isc_tpb_wait};
    countTurns("start_read_only", [&] {
        transaction = attachment->startTransaction(&status, sizeof readOnly, readOnly);
    });
    probeLookup(lookup, transaction, row, status);
    std::printf("second_lookup_in_the_same_transaction\n");
    probeLookup(lookup, transaction, row, status);
    countTurns("commit_read_only", [&] { transaction->commit(&status); });
    countTurns("free_lookup", [&] { lookup->free(&status); });

    // One statement of the re-coding run; it changes no row.
    transaction = startTransaction(attachment, status);
    IStatement *update = nullptr;
    countTurns("prepare_update", [&] {
        update = attachment->prepare(&status, transaction, 0,
                                     "update ACC_KIND set ACC_NAME = ACC_NAME where ACC_NO = '-'",
                                     3, IStatement::PREPARE_PREFETCH_METADATA);
    });
    countTurns("execute_update",
               [&] { update->execute(&status, transaction, nullptr, nullptr, nullptr, nullptr); });
    countTurns("rows_affected", [&] { update->getAffectedRecords(&status); });
    countTurns("free_update", [&] { update->free(&status); });
    countTurns("commit_retaining", [&] { transaction->commitRetaining(&status); });
    countTurns("rollback", [&] { transaction->rollback(&status); });
    countTurns("detach", [&] { attachment->detach(&status); });
    return EXIT_SUCCESS;
}

// A number from a transaction's answer to one information item.
std::int64_t transactionInfo(ITransaction *transaction, ThrowStatusWrapper &status,
                             unsigned char item)
{
    unsigned char answer[32] = {};
    transaction->getInfo(&status, 1, &item, sizeof answer, answer);
    const unsigned length = answer[0] == item ? unsigned(answer[1] | answer[2] << 8) : 0;
    std::int64_t value = 0;
    for (unsigned i = 0; i < length && i < 8; ++i)
        value |= std::int64_t(answer[3 + i]) << (8 * i);
    return value;
}

// Runs one statement in a transaction of its own and commits it, as another user would.
void executeCommitted(IAttachment *attachment, ThrowStatusWrapper &status, const char *sql)
{
    ITransaction *transaction = startTransaction(attachment, status);
    attachment->execute(&status, transaction, 0, sql, 3, nullptr, nullptr, nullptr, nullptr);
    transaction->commit(&status);
}

// A lookup way is fit when a lookup sees what another user committed after the way's first
// lookup, and when the transaction it keeps is not what a transaction started later finds as
// the oldest active or the oldest snapshot: those two bound the server's garbage collection.
int check(IMaster *master, LookupWay way, const char *database)
{
    ThrowStatusWrapper status(master->getStatus());
    IAttachment *reader = attach(master, status, database);
    IAttachment *otherUser = attach(master, status, database);
    bool readsCommitted = false;
    bool holdsBack = false;
    {
        WayLookup lookup(reader, status, way);
        if (!lookup.run(checkedCode))
            return EXIT_FAILURE;
        const std::string before = lookup.name();
        executeCommitted(otherUser, status,
                         "update ACC_KIND set ACC_NAME = ACC_NAME || '*' where ACC_NO = '0000000'");
        const long long turnsBefore = relayTurns();
        lookup.run(checkedCode);
        std::printf("turns_per_lookup %lld\n", relayTurns() - turnsBefore);
        readsCommitted = lookup.name() == before + "*";
        executeCommitted(otherUser, status,
                         "update ACC_KIND set ACC_NAME = left(ACC_NAME, char_length(ACC_NAME) - 1) "
                         "where ACC_NO = '0000000'");

        ITransaction *later = startTransaction(otherUser, status);
        const std::int64_t oldestActive
            = transactionInfo(later, status, isc_info_tra_oldest_active);
        const std::int64_t oldestSnapshot
            = transactionInfo(later, status, isc_info_tra_oldest_snapshot);
        later->commit(&status);
        const std::int64_t kept = lookup.keptTransaction()
            ? transactionInfo(lookup.keptTransaction(), status, isc_info_tra_id)
            : -1;
        holdsBack = kept >= 0 && (oldestActive <= kept || oldestSnapshot <= kept);
        std::printf("kept_transaction %lld oldest_active %lld oldest_snapshot %lld\n",
                    static_cast<long long>(kept), static_cast<long long>(oldestActive),
                    static_cast<long long>(oldestSnapshot));
        lookup.finish();
    }
    std::printf("reads_committed %s\n", readsCommitted ? "yes" : "no");
    std::printf("holds_back_garbage_collection %s\n", holdsBack ? "yes" : "no");
    otherUser->detach(&status);
    reader->detach(&status);
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool calls = argc == 3 && std::strcmp(argv[1], "calls") == 0;
    const auto way
        = argc == 4 && std::strcmp(argv[1], "check") == 0 ? lookupWayNamed(argv[2]) : std::nullopt;
    if (!calls && !way) {
        std::fprintf(stderr,
                     "usage: bench_lookup_probe calls <database>\n"
                     "       bench_lookup_probe check "
                     "per-transaction|read-only-kept|autocommit-kept <database>\n");
        return EXIT_FAILURE;
    }
    IMaster *master = loadClient();
    if (!master)
        return EXIT_FAILURE;
    try {
        return calls ? probeCalls(master, argv[2]) : check(master, *way, argv[3]);
    } catch (const FbException &failure) {
        printFailure(master, failure);
        return EXIT_FAILURE;
    }
}
