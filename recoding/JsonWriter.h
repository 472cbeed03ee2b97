#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Writes compact JSON into a byte array, keys in the order given. The journal writes its lines
// with it: the run id comes first in every line, and the many lines of a long run are written
// straight from the rows, without a document built first.
//
//     TJsonWriter json(bytes);
//     json.beginObject();
//     json.key("run");
//     json.string(id);
//     json.endObject();
class TJsonWriter
{
public:
    explicit TJsonWriter(QByteArray &out)
        : m_out(out)
    { }

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    // A key of the object begun last; its value follows.
    void key(QByteArrayView name);

    // Text given as UTF-8; it must be valid UTF-8.
    void string(QByteArrayView utf8);
    void string(const QString &text) { string(QByteArrayView(text.toUtf8())); }
    // Bytes as a string of their upper-case hex digits, two to a byte.
    void hexString(QByteArrayView bytes);
    void number(qint64 value);
    void null();
    // A value written by another writer.
    void json(QByteArrayView value);

private:
    void separate();
    void open(char bracket);
    void close(char bracket);

    QByteArray &m_out;
    // A value stands before the next one in the same object or array.
    bool m_afterValue = false;
};
