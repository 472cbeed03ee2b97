#include "DataPacket.h"

#include <algorithm>
#include <cstring>

namespace {

// A length as seven bits a byte, the high bit saying that more bytes follow.
constexpr std::size_t maxLengthBytes = 10;

std::size_t writeLength(char *out, std::uint64_t value)
{
    std::size_t count = 0;
    while (value >= 0x80) {
        out[count++] = static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out[count++] = static_cast<char>(value);
    return count;
}

const char *readLength(const char *in, std::uint64_t *value)
{
    std::uint64_t result = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*in++);
        result |= std::uint64_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            break;
    }
    *value = result;
    return in;
}

} // namespace

void TRowStore::reset(int columnCount)
{
    m_columnCount = columnCount;
    m_rowCount = 0;
    m_rowStart = 0;
    if (m_blocks.empty())
        return;
    m_blocks.resize(1);
    // A block grown for one wide row is not kept.
    if (m_blocks.front().size != FirstBlockSize)
        m_blocks.clear();
    else
        m_blocks.front().used = 0;
}

void TRowStore::beginRow()
{
    if (m_blocks.empty())
        m_blocks.push_back(
            {std::make_unique_for_overwrite<char[]>(FirstBlockSize), FirstBlockSize, 0});
    m_rowStart = m_blocks.back().used;
    ++m_rowCount;
}

char *TRowStore::reserve(std::size_t bytes)
{
    Block *block = &m_blocks.back();
    if (block->size - block->used < bytes) {
        // The row so far moves along, so that it stays in one piece.
        const std::size_t rowSoFar = block->used - m_rowStart;
        const std::size_t size
            = std::max(std::min(2 * block->size, LargestBlockSize), rowSoFar + bytes);
        Block fresh {std::make_unique_for_overwrite<char[]>(size), size, rowSoFar};
        std::memcpy(fresh.data.get(), block->data.get() + m_rowStart, rowSoFar);
        // A block that held nothing but this row gives its place up, so that every block in the
        // list starts with a row.
        if (m_rowStart == 0) {
            *block = std::move(fresh);
        } else {
            block->used = m_rowStart;
            m_blocks.push_back(std::move(fresh));
            block = &m_blocks.back();
        }
        m_rowStart = 0;
    }
    return block->data.get() + block->used;
}

void TRowStore::append(QByteArrayView utf8, bool isNull)
{
    const auto size = static_cast<std::size_t>(utf8.size());
    char *out = reserve(maxLengthBytes + size);
    const std::size_t header = writeLength(out, (std::uint64_t(size) << 1) | (isNull ? 1 : 0));
    if (size)
        std::memcpy(out + header, utf8.data(), size);
    m_blocks.back().used += header + size;
}

TRowStore::Position TRowStore::next(Position row) const
{
    const Block &block = m_blocks[row.block];
    const char *at = block.data.get() + row.offset;
    for (int column = 0; column < m_columnCount; ++column) {
        std::uint64_t header = 0;
        at = readLength(at, &header) + (header >> 1);
    }
    const auto offset = static_cast<std::size_t>(at - block.data.get());
    // A block ends with a whole row; the next row starts the next block.
    return offset < block.used ? Position {row.block, offset} : Position {row.block + 1, 0};
}

TRowStore::Value TRowStore::value(Position row, int column) const
{
    const char *at = m_blocks[row.block].data.get() + row.offset;
    for (int i = 0;; ++i) {
        std::uint64_t header = 0;
        at = readLength(at, &header);
        const auto size = static_cast<qsizetype>(header >> 1);
        if (i == column)
            return {QByteArrayView(at, size), (header & 1) != 0};
        at += size;
    }
}
