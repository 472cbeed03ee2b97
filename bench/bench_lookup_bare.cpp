// The yardstick for bench_lookup: the same code lookups straight through the Firebird client's
// OO API, prepared once, fetching every row of the code. By default each runs in a
// read-committed transaction of its own (the same transaction parameters the driver uses); the
// other ways of LookupWays.h keep one transaction for all lookups.
//
//     bench_lookup_bare <database> <rows in ACC_KIND> <lookups> <warm-up lookups> [<way>]
#include "BareClient.h"
#include "BenchTimer.h"
#include "LookupWays.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int run(bench::IMaster *master, const char *database, std::uint32_t rows, std::size_t lookups,
        std::size_t warmUp, bench::LookupWay way)
{
    bench::ThrowStatusWrapper status(master->getStatus());
    bench::IAttachment *attachment = bench::attach(master, status, database);
    std::size_t found = 0;
    {
        bench::WayLookup lookup(attachment, status, way);
        const std::vector<std::string> codes = bench::randomCodes(rows, warmUp + lookups);
        bench::timeLookups(codes, warmUp,
                           [&](const std::string &code) { found += lookup.run(code) ? 1 : 0; });
        std::printf("found %zu of %zu\n", found, codes.size());
        if (found != codes.size())
            return EXIT_FAILURE;
        lookup.finish();
    }
    attachment->detach(&status);
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char *argv[])
{
    const auto way = argc == 6 ? bench::lookupWayNamed(argv[5]) : bench::LookupWay::PerTransaction;
    if ((argc != 5 && argc != 6) || !way) {
        std::fprintf(stderr,
                     "usage: bench_lookup_bare <database> <rows> <lookups> "
                     "<warm-up lookups> [per-transaction|read-only-kept|autocommit-kept]\n");
        return EXIT_FAILURE;
    }
    bench::IMaster *master = bench::loadClient();
    if (!master)
        return EXIT_FAILURE;
    try {
        return run(master, argv[1], std::uint32_t(std::strtoul(argv[2], nullptr, 10)),
                   std::strtoull(argv[3], nullptr, 10), std::strtoull(argv[4], nullptr, 10), *way);
    } catch (const bench::FbException &failure) {
        bench::printFailure(master, failure);
        return EXIT_FAILURE;
    }
}
