/*
 * Turns a stored skin into named entries and back: inflate then unpack to read, pack then deflate
 * to write. Reading trusts no length or count: TContainerReader checks each field against the
 * bytes that remain, and anything missing, repeated or left over raises TFailure. The unpacked
 * data are views into the inflated container, while names are copied, so the caller must keep that
 * container alive and unchanged as long as it uses the entries.
 */
#include "SkinArchive.h"

#include "core/Failure.h"

#include <QSet>
#include <QtEndian>

#include <zlib.h>

namespace {

// The length is given outright, so the signature is exactly these eight bytes, without the closing
// zero.
const QByteArray magic("TWSKIN\x1a\n", 8);
constexpr quint32 formatVersion = 1;

class TContainerReader
{
public:
    explicit TContainerReader(const QByteArray &data)
        : m_data(data)
    { }

    bool atEnd() const { return m_pos == m_data.size(); }

    QByteArrayView bytes(qsizetype count, const char *what)
    {
        // m_pos never passes the end, so the subtraction cannot go negative, whereas m_pos + count
        // might overflow. With 20 bytes and m_pos at 16, a count of 4 is taken and 5 is refused.
        if (count > m_data.size() - m_pos)
            throw TFailure(QStringLiteral("The stored skin is damaged: its %1 runs past the end "
                                          "of the container")
                               .arg(QLatin1String(what)));
        const QByteArrayView result = QByteArrayView(m_data).sliced(m_pos, count);
        m_pos += count;
        return result;
    }

    quint16 uint16(const char *what)
    {
        return qFromLittleEndian<quint16>(bytes(2, what).constData());
    }
    quint32 uint32(const char *what)
    {
        return qFromLittleEndian<quint32>(bytes(4, what).constData());
    }

private:
    // A reference, not a copy: the array must outlive the reader and the views it hands out.
    const QByteArray &m_data;
    qsizetype m_pos = 0;
};

void appendUint16(QByteArray &out, quint16 value)
{
    char buffer[2];
    // The byte order is fixed here, whatever the machine's own: 258 is written as 02 01.
    qToLittleEndian(value, buffer);
    out.append(buffer, 2);
}

void appendUint32(QByteArray &out, quint32 value)
{
    char buffer[4];
    qToLittleEndian(value, buffer);
    out.append(buffer, 4);
}

QString zlibReason(const z_stream &stream, int code)
{
    // zlib leaves msg null for some errors, and then the bare code has to do.
    if (stream.msg)
        return QString::fromLatin1(stream.msg);
    return QStringLiteral("zlib error %1").arg(code);
}

} // namespace

QByteArray TSkinArchive::inflate(const QByteArray &zlibStream)
{
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK)
        throw TFailure(QStringLiteral("The stored skin cannot be inflated: zlib does not start"));

    // Inflated straight into the result, which starts at a size that usually holds it all and
    // doubles when it does not: memory it never reaches is never touched.
    QByteArray out(qMax(zlibStream.size() * 32, qsizetype(64 * 1024)), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zlibStream.constData()));
    stream.avail_in = uInt(zlibStream.size());
    int code = Z_OK;
    while (code == Z_OK) {
        // A full buffer must grow before the call: without room for output, inflate would return
        // Z_BUF_ERROR, which is read below as a stream cut short. A stream of 10 KB starts with
        // 320 KB, one of 1 KB with the minimum of 64 KB.
        if (qsizetype(stream.total_out) == out.size())
            out.resize(out.size() * 2);
        // Worked out afresh in each round, because resize may have moved the buffer.
        stream.next_out = reinterpret_cast<Bytef *>(out.data()) + stream.total_out;
        stream.avail_out = uInt(out.size() - qsizetype(stream.total_out));
        code = ::inflate(&stream, Z_NO_FLUSH);
    }
    out.truncate(qsizetype(stream.total_out));
    // The reason and the unread count are taken while the stream is still open; inflateEnd then
    // runs before any throw, so a failure leaks nothing.
    const QString reason = zlibReason(stream, code);
    const uInt unread = stream.avail_in;
    inflateEnd(&stream);

    // Z_BUF_ERROR with all input used means the stream stopped before its end.
    if (code == Z_BUF_ERROR && unread == 0)
        throw TFailure(QStringLiteral("The stored skin is truncated: its zlib stream ends early"));
    if (code != Z_STREAM_END)
        throw TFailure(QStringLiteral("The stored skin is corrupt: %1").arg(reason));
    // zlib stops at the end of its stream and ignores what follows, so leftover input has to be
    // looked for.
    if (unread != 0)
        throw TFailure(QStringLiteral("The stored skin is corrupt: data follows its zlib stream"));
    return out;
}

QList<TSkinArchive::EntryView> TSkinArchive::unpack(const QByteArray &container)
{
    if (!container.startsWith(magic))
        throw TFailure(QStringLiteral("The stored skin is damaged: it is not a skin container"));
    TContainerReader reader(container);
    reader.bytes(magic.size(), "signature");
    const quint32 version = reader.uint32("version");
    if (version != formatVersion)
        throw TFailure(QStringLiteral("The stored skin has container version %1; this program "
                                      "reads version %2")
                           .arg(version)
                           .arg(formatVersion));

    // The count is not used to reserve memory: one that is far too large simply fails at the first
    // entry the container does not hold.
    const quint32 count = reader.uint32("entry count");
    QList<EntryView> entries;
    QSet<QString> names;
    for (quint32 index = 0; index < count; ++index) {
        EntryView entry;
        // The inner read runs first and moves past the length, so the outer one begins at the name
        // itself.
        entry.name = QString::fromUtf8(reader.bytes(reader.uint16("entry name"), "entry name"));
        entry.data = reader.bytes(reader.uint32("entry size"), "entry data");
        if (entry.name.isEmpty() || names.contains(entry.name))
            throw TFailure(QStringLiteral("The stored skin is damaged: entry %1 has an empty or "
                                          "repeated name")
                               .arg(index + 1));
        names.insert(entry.name);
        entries.append(entry);
    }
    if (!reader.atEnd())
        throw TFailure(QStringLiteral("The stored skin is damaged: data follows its last entry"));
    return entries;
}

QByteArray TSkinArchive::pack(const QList<Entry> &entries)
{
    QByteArray out = magic;
    appendUint32(out, formatVersion);
    appendUint32(out, quint32(entries.size()));
    for (const Entry &entry : entries) {
        // Converted before it is measured, since the length counts UTF-8 bytes: "é" is one
        // character but two bytes.
        const QByteArray name = entry.name.toUtf8();
        appendUint16(out, quint16(name.size()));
        out.append(name);
        appendUint32(out, quint32(entry.data.size()));
        out.append(entry.data);
    }
    return out;
}

QByteArray TSkinArchive::deflate(const QByteArray &container)
{
    // compressBound gives the most the result can need, so one call is enough; compress2 then
    // replaces size with the length really written, and the array is cut to it.
    uLongf size = compressBound(uLong(container.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    const int code = compress2(reinterpret_cast<Bytef *>(out.data()), &size,
                               reinterpret_cast<const Bytef *>(container.constData()),
                               uLong(container.size()), Z_BEST_COMPRESSION);
    if (code != Z_OK)
        throw TFailure(QStringLiteral("The skin cannot be compressed: zlib error %1").arg(code));
    out.resize(qsizetype(size));
    return out;
}
