#pragma once

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A property every input must keep. A broken one stops the fuzzer as a crash does, so libFuzzer
// keeps the input that broke it.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition);  \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace fuzzinput {

// The input cut at zero bytes into exactly `count` fields; the last takes the rest, zero bytes
// included, and fields the input does not reach are empty.
inline QList<QByteArray> fields(const std::uint8_t *data, std::size_t size, qsizetype count)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QList<QByteArray> result;
    qsizetype start = 0;
    while (result.size() < count - 1) {
        const qsizetype end = input.indexOf('\0', start);
        if (end < 0)
            break;
        result.append(input.sliced(start, end - start));
        start = end + 1;
    }
    result.append(input.sliced(start));
    while (result.size() < count)
        result.append(QByteArray());
    return result;
}

} // namespace fuzzinput
