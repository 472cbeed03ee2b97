/*
 * Appends JSON to m_out piece by piece. m_afterValue carries the comma state from call to call: a
 * finished value sets it, an opening bracket or a key clears it. Callers pair the brackets and
 * follow each key with a value.
 */
#include "JsonWriter.h"

void TJsonWriter::separate()
{
    if (m_afterValue)
        m_out += ',';
}

void TJsonWriter::open(char bracket)
{
    separate();
    m_out += bracket;
    m_afterValue = false;
}

void TJsonWriter::close(char bracket)
{
    m_out += bracket;
    m_afterValue = true;
}

void TJsonWriter::key(QByteArrayView name)
{
    // string() adds the comma and sets the flag, which is cleared again below so that no comma
    // follows the colon: "a":1,"b":null.
    string(name);
    m_out += ':';
    m_afterValue = false;
}

void TJsonWriter::string(QByteArrayView utf8)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    separate();
    m_out += '"';
    for (const char c : utf8) {
        switch (c) {
        case '"':
            m_out += "\\\"";
            break;
        case '\\':
            m_out += "\\\\";
            break;
        case '\n':
            m_out += "\\n";
            break;
        case '\r':
            m_out += "\\r";
            break;
        case '\t':
            m_out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                m_out += "\\u00";
                m_out += hexDigits[(c >> 4) & 0xf];
                m_out += hexDigits[c & 0xf];
            } else {
                m_out += c;
            }
        }
    }
    m_out += '"';
    m_afterValue = true;
}

void TJsonWriter::number(qint64 value)
{
    separate();
    m_out += QByteArray::number(value);
    m_afterValue = true;
}

void TJsonWriter::null()
{
    separate();
    m_out += "null";
    m_afterValue = true;
}

void TJsonWriter::json(QByteArrayView value)
{
    separate();
    // Goes in unescaped, so it must already be one complete JSON value.
    m_out += value;
    m_afterValue = true;
}
