#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// The stored skin's container. The whole container is deflated as ONE zlib stream (RFC 1950);
// inflated, it reads (integers little-endian):
//
//   8 bytes   magic "TWSKIN\x1a\n"
//   uint32    format version, 1
//   uint32    number of entries
//   entries, each:
//     uint16  name length in bytes, then the name (UTF-8, unique within the container)
//     uint32  data length in bytes, then the data
//
// Nothing may follow the last entry. One entry is the skin's ini text (UTF-8); the others are
// its pictures, each an uncompressed 24-bit BMP file with its rows bottom-up.
class TSkinArchive
{
public:
    struct Entry
    {
        QString name;
        QByteArray data;
    };
    // An entry where it lies in the inflated container, which must outlive it.
    struct EntryView
    {
        QString name;
        QByteArrayView data;
    };

    // Both throw TFailure with the reason when the stream or the container is damaged.
    static QByteArray inflate(const QByteArray &zlibStream);
    static QList<EntryView> unpack(const QByteArray &container);
    static QList<EntryView> unpack(QByteArray &&container) = delete;

    static QByteArray pack(const QList<Entry> &entries);
    static QByteArray deflate(const QByteArray &container);
};
