#pragma once

#include <QByteArrayView>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

// Rows of text values held in memory, written once row by row and then read from the first row
// forward.
//
// Values are packed one after the other as UTF-8, each behind its length (one byte for a short
// value), in blocks that are never moved: holding many small rows costs little more than their
// bytes, and growing never copies what is held. A row never spans two blocks.
class TRowStore
{
public:
    struct Value
    {
        QByteArrayView utf8;
        bool isNull = false;
    };

    // Where a row starts.
    struct Position
    {
        std::size_t block = 0;
        std::size_t offset = 0;
    };

    // Blocks start small, as most results are a row or two, and double up to a size at which
    // the cost of allocating is lost among the rows; a row wider than that takes a block of its
    // own size. Public so that the tests can place rows at the edges of both.
    static constexpr std::size_t FirstBlockSize = 256;
    static constexpr std::size_t LargestBlockSize = 64 * 1024;

    TRowStore() = default;
    explicit TRowStore(int columnCount)
        : m_columnCount(columnCount)
    { }

    // Drops every row and takes rows of `columnCount` values from now on; the first block stays
    // for them, so that the many small results of lookups need no allocation each.
    void reset(int columnCount);

    int columnCount() const { return m_columnCount; }
    qsizetype rowCount() const { return m_rowCount; }

    // Starts a row; it takes the next columnCount() values appended.
    void beginRow();
    void append(QByteArrayView utf8, bool isNull);

    // The first row, and the row after `row`; only rows that exist may be asked for.
    Position first() const { return {}; }
    Position next(Position row) const;
    Value value(Position row, int column) const;

private:
    struct Block
    {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
        std::size_t used = 0;
    };

    char *reserve(std::size_t bytes);

    int m_columnCount = 0;
    qsizetype m_rowCount = 0;
    std::vector<Block> m_blocks;
    // Where the row being written starts in the last block.
    std::size_t m_rowStart = 0;
};

// The provider's reply to one request: the description of the query's columns, the locale
// identifier from the connection's "LocaleCode", and every row.
struct TDataPacket
{
    QStringList fieldNames;
    qint32 localeCode = 0;
    TRowStore rows;
};
