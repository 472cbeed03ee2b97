/*
 * Appends JSON token by token to the caller's byte array, with nothing built beforehand. Each
 * value first calls separate(), which writes a comma when m_afterValue is set; opening a bracket
 * or writing a key clears that flag, and ending a value or closing a bracket sets it. One flag is
 * enough for nested levels, because a closed object or array is itself a value of the level around
 * it.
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
    string(name);
    m_out += ':';
    // string() has just set the flag; left so, the key's own value would get a comma after the
    // colon.
    m_afterValue = false;
}

void TJsonWriter::string(QByteArrayView utf8)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    separate();
    m_out += '"';
    // Runs of characters that need no escape go in whole.
    qsizetype plain = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        // As a signed char, a byte of a multi-byte UTF-8 character could be negative and pass for
        // a control character.
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        m_out.append(utf8.sliced(plain, i - plain));
        plain = i + 1;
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
            m_out += "\\u00";
            m_out += hexDigits[c >> 4];
            m_out += hexDigits[c & 0xf];
        }
    }
    m_out.append(utf8.sliced(plain));
    m_out += '"';
    m_afterValue = true;
}

void TJsonWriter::hexString(QByteArrayView bytes)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    separate();
    m_out += '"';
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        m_out += hexDigits[c >> 4];
        m_out += hexDigits[c & 0xf];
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
    m_out += value;
    m_afterValue = true;
}
