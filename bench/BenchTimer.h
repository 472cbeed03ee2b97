#pragma once

#include <fcntl.h>
#include <unistd.h>

// Under callgrind (scripts/bench lookup_instructions) only the timed lookups are counted; outside
// it the requests cost a few instructions.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

// What the lookup benchmarks share: the codes they look up and how they report.
namespace bench {

// The code of row `index` as the benchmark databases hold it: seven digits with leading zeros.
inline std::string codeOf(std::uint32_t index)
{
    char code[16];
    std::snprintf(code, sizeof code, "%07u", index);
    return code;
}

// Random existing codes, the same sequence in every program for the same arguments.
inline std::vector<std::string> randomCodes(std::uint32_t rows, std::size_t count)
{
    std::mt19937 generator(20240607);
    std::uniform_int_distribution<std::uint32_t> index(0, rows - 1);
    std::vector<std::string> codes;
    codes.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        codes.push_back(codeOf(index(generator)));
    return codes;
}

// The processor time of the whole process (all its threads, the embedded engine's included):
// unlike the time on the clock, it hardly changes with what else the machine runs meanwhile.
inline double processorMicroseconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// The request/response turns that the latency relay named by BENCH_TURNS_FILE has counted so
// far, over all its connections; -1 when the database is not reached through the relay. A turn
// is counted when the answer reaches the relay, so a call that has returned is counted.
inline long long relayTurns()
{
    const char *path = std::getenv("BENCH_TURNS_FILE");
    if (!path)
        return -1;
    std::uint64_t turns = 0;
    const int file = open(path, O_RDONLY);
    const bool read = file >= 0 && pread(file, &turns, sizeof turns, 0) == sizeof turns;
    if (file >= 0)
        close(file);
    return read ? static_cast<long long>(turns) : -1;
}

// Runs `lookup` once per code, untimed over the first `warmUp` codes, and prints the mean
// processor time and clock time of the others in microseconds, and over the relay the mean
// number of turns. Under callgrind started with --collect-atstart=no, the timed lookups alone
// are counted.
template<class Code, class Lookup>
void timeLookups(const std::vector<Code> &codes, std::size_t warmUp, Lookup &&lookup)
{
    for (std::size_t i = 0; i < warmUp && i < codes.size(); ++i)
        lookup(codes[i]);
    const long long turnsStart = relayTurns();
    const double processorStart = processorMicroseconds();
    const auto clockStart = std::chrono::steady_clock::now();
    CALLGRIND_TOGGLE_COLLECT;
    for (std::size_t i = warmUp; i < codes.size(); ++i)
        lookup(codes[i]);
    CALLGRIND_TOGGLE_COLLECT;
    const std::chrono::duration<double, std::micro> clock
        = std::chrono::steady_clock::now() - clockStart;
    const double timed = double(codes.size() - warmUp);
    std::printf("cpu_us_per_lookup %.3f\n", (processorMicroseconds() - processorStart) / timed);
    std::printf("clock_us_per_lookup %.3f\n", clock.count() / timed);
    if (turnsStart >= 0)
        std::printf("turns_per_lookup %.3f\n", double(relayTurns() - turnsStart) / timed);
}

} // namespace bench
