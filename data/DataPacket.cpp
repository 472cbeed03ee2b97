#include "DataPacket.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t blockSize = 64 * 1024;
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

void TRowStore::beginRow()
{
    if (m_blocks.empty())
        m_blocks.push_back({std::make_unique<char[]>(blockSize), blockSize, 0});
    m_rowStart = m_blocks.back().used;
    m_rows.push_back((std::uint64_t(m_blocks.size() - 1) << 32) | m_rowStart);
}

char *TRowStore::reserve(std::size_t bytes)
{
    Block *block = &m_blocks.back();
    if (block->size - block->used < bytes) {
        // The row so far moves along, so that it stays in one piece.
        const std::size_t rowSoFar = block->used - m_rowStart;
        const std::size_t size = std::max(blockSize, rowSoFar + bytes);
        Block fresh {std::make_unique<char[]>(size), size, rowSoFar};
        std::memcpy(fresh.data.get(), block->data.get() + m_rowStart, rowSoFar);
        block->used = m_rowStart;
        m_blocks.push_back(std::move(fresh));
        m_rowStart = 0;
        m_rows.back() = std::uint64_t(m_blocks.size() - 1) << 32;
        block = &m_blocks.back();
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

TRowStore::Value TRowStore::value(qsizetype row, int column) const
{
    const std::uint64_t start = m_rows[static_cast<std::size_t>(row)];
    const char *at = m_blocks[start >> 32].data.get() + (start & 0xFFFFFFFFu);
    for (int i = 0;; ++i) {
        std::uint64_t header = 0;
        at = readLength(at, &header);
        const auto size = static_cast<qsizetype>(header >> 1);
        if (i == column)
            return {QByteArrayView(at, size), (header & 1) != 0};
        at += size;
    }
}

std::size_t TRowStore::heapBytes() const
{
    std::size_t bytes = m_blocks.capacity() * sizeof(Block) + m_rows.capacity() * sizeof(m_rows[0]);
    for (const Block &block : m_blocks)
        bytes += block.size;
    return bytes;
}
