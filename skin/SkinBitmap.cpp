#include "SkinBitmap.h"

#include <QtEndian>

namespace {

// The file header, then an information header of at least the first version's 40 bytes.
constexpr qsizetype fileHeaderSize = 14;
constexpr quint32 leastInfoHeaderSize = 40;
constexpr quint16 bitsPerPixel = 24;
constexpr quint32 uncompressed = 0;
// Larger than any skin picture, small enough that no size computed below can overflow.
constexpr qint32 largestSide = 16384;

template<typename T> T field(QByteArrayView file, qsizetype offset)
{
    return qFromLittleEndian<T>(file.constData() + offset);
}

} // namespace

QImage TSkinBitmap::read(QByteArrayView file)
{
    if (file.size() < fileHeaderSize + qsizetype(leastInfoHeaderSize) || !file.startsWith("BM"))
        return {};
    const quint32 pixelOffset = field<quint32>(file, 10);
    const quint32 infoHeaderSize = field<quint32>(file, 14);
    const qint32 width = field<qint32>(file, 18);
    const qint32 height = field<qint32>(file, 22);
    if (infoHeaderSize < leastInfoHeaderSize || field<quint16>(file, 26) != 1
        || field<quint16>(file, 28) != bitsPerPixel || field<quint32>(file, 30) != uncompressed
        || width <= 0 || width > largestSide || height <= 0 || height > largestSide)
        return {};
    // Each row is padded to a multiple of four bytes.
    const qsizetype rowSize = (qsizetype(width) * 3 + 3) & ~qsizetype(3);
    if (pixelOffset < fileHeaderSize + infoHeaderSize
        || qsizetype(pixelOffset) + rowSize * height > file.size())
        return {};

    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    const auto *pixels = reinterpret_cast<const uchar *>(file.constData()) + pixelOffset;
    for (int y = 0; y < height; ++y) {
        const uchar *source = pixels + rowSize * (height - 1 - y);
        auto *target = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x, source += 3)
            target[x] = qRgb(source[2], source[1], source[0]);
    }
    return image;
}
