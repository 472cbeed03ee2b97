/*
 * Describes the memory in which values travel to and from Firebird. Whatever its SQL type, each
 * field is declared as nullable varying text, so Firebird does the conversions and the driver
 * handles only strings. forColumns() and forParameters() choose the widths, and build() turns them
 * into metadata and offsets. isNull(), text() and setValue() then use those offsets on a raw
 * buffer, which must have been made for the same layout.
 */
#include "FirebirdMessage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace fbdriver {

namespace {

// Firebird's own numbers for these character sets, as its metadata reports them.
constexpr unsigned octetsCharSet = 1;
constexpr unsigned utf8CharSet = 4;
// Firebird counts a UTF8 field's room in characters of four bytes each.
constexpr unsigned utf8MaxBytesPerChar = 4;
// Characters enough for the text of any number, date, time or boolean.
constexpr unsigned nonTextChars = 64;

// Expects a type whose lowest bit has been cleared: Firebird sets that bit to mark a nullable
// field, and a nullable text would not match here.
bool isText(unsigned type)
{
    return type == SQL_TEXT || type == SQL_VARYING;
}

// Bytes (OCTETS, such as a record's key) cross as they are: no character set can hold them.
bool isBinaryText(Firebird::ThrowStatusWrapper &status, Firebird::IMessageMetadata *described,
                  unsigned index)
{
    return isText(described->getType(&status, index) & ~1u)
        && described->getCharSet(&status, index) == octetsCharSet;
}

// How wide a field must be, in bytes, for every value of a column.
unsigned columnWidth(Firebird::ThrowStatusWrapper &status, Firebird::IMessageMetadata *described,
                     unsigned index)
{
    switch (described->getType(&status, index) & ~1u) {
    case SQL_TEXT:
    case SQL_VARYING: {
        const unsigned length = described->getLength(&status, index);
        // A UTF8 column's length already counts four bytes a character, and bytes are bytes;
        // any other character set has at least one byte a character.
        const unsigned charSet = described->getCharSet(&status, index);
        // A VARCHAR(10) in a one-byte character set has length 10 and gets 40 bytes, since each
        // character may need four in UTF-8. The same column in UTF8 already reports 40 and keeps
        // it.
        const unsigned width = charSet == utf8CharSet || charSet == octetsCharSet
            ? length
            : length * utf8MaxBytesPerChar;
        // The lower bound leaves room for one whole UTF-8 character, so a one-byte OCTETS column
        // gets four bytes.
        return std::clamp(width, utf8MaxBytesPerChar, FirebirdMessageLayout::maxTextLength);
    }
    // A blob declares no length to go by, so it takes the widest field.
    case SQL_BLOB:
        return FirebirdMessageLayout::maxTextLength;
    // Gives 64 * 4 = 256 bytes.
    default:
        return nonTextChars * utf8MaxBytesPerChar;
    }
}

} // namespace

std::shared_ptr<const FirebirdMessageLayout>
FirebirdMessageLayout::forColumns(const FirebirdClient &client,
                                  Firebird::IMessageMetadata *described)
{
    ThrowingStatus status(client);
    std::vector<Field> fields(described->getCount(&status));
    for (unsigned i = 0; i < fields.size(); ++i) {
        fields[i].name = described->getAlias(&status, i);
        // Noted now from the statement's own description, because build() declares each field as
        // varying and the difference is lost. FirebirdCursor needs it to trim padding.
        fields[i].isFixedLength = (described->getType(&status, i) & ~1u) == SQL_TEXT;
        fields[i].isBinary = isBinaryText(status, described, i);
        fields[i].width = columnWidth(status, described, i);
    }
    return build(client, described, std::move(fields));
}

std::shared_ptr<const FirebirdMessageLayout>
FirebirdMessageLayout::forParameters(const FirebirdClient &client,
                                     Firebird::IMessageMetadata *described,
                                     const std::vector<std::optional<std::string>> &values)
{
    ThrowingStatus status(client);
    // There must be one value for each described parameter; FirebirdCommand::prepare() sizes its
    // slots that way.
    std::vector<Field> fields(values.size());
    for (unsigned i = 0; i < fields.size(); ++i) {
        // A text parameter is as wide as its column at least: laid out the way the statement
        // describes it, the message needs no conversion by the server.
        const unsigned columnRoom
            = isText(described->getType(&status, i) & ~1u) ? columnWidth(status, described, i) : 0u;
        fields[i].isBinary = isBinaryText(status, described, i);
        const unsigned size = values[i] ? static_cast<unsigned>(values[i]->size()) : 0u;
        // A three-byte value for a VARCHAR(10) in UTF8 gets the column's 40 bytes, "12345" for an
        // integer gets 5, and a null integer gets 1. The floor of 1 keeps a null or empty value
        // from asking for a field without room.
        fields[i].width = std::max({1u, size, columnRoom});
    }
    return build(client, described, std::move(fields));
}

std::shared_ptr<const FirebirdMessageLayout>
FirebirdMessageLayout::build(const FirebirdClient &client, Firebird::IMessageMetadata *described,
                             std::vector<Field> fields)
{
    ThrowingStatus status(client);
    const Ref<Firebird::IMetadataBuilder> builder(described->getBuilder(&status));
    for (unsigned i = 0; i < fields.size(); ++i) {
        // The added 1 is Firebird's nullable bit.
        builder->setType(&status, i, SQL_VARYING + 1);
        // The builder starts from the statement's description, so a NUMERIC(9,2) would otherwise
        // carry its scale of -2 over to the text field.
        builder->setSubType(&status, i, 0);
        builder->setScale(&status, i, 0);
        builder->setCharSet(&status, i, fields[i].isBinary ? octetsCharSet : utf8CharSet);
        builder->setLength(&status, i, fields[i].width);
    }

    auto layout = std::make_shared<FirebirdMessageLayout>();
    layout->m_metadata = Ref(builder->getMetadata(&status));
    for (unsigned i = 0; i < fields.size(); ++i) {
        // Offsets are read from the finished metadata because Firebird places the fields and their
        // null indicators itself.
        fields[i].offset = layout->m_metadata->getOffset(&status, i);
        fields[i].nullOffset = layout->m_metadata->getNullOffset(&status, i);
    }
    layout->m_length = layout->m_metadata->getMessageLength(&status);
    layout->m_fields = std::move(fields);
    return layout;
}

// Tells whether a layout made for earlier values can be used again. A null fits any field, and a
// value exactly as long as the field still fits.
bool FirebirdMessageLayout::holds(const std::vector<std::optional<std::string>> &values) const
{
    if (values.size() != m_fields.size())
        return false;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] && values[i]->size() > m_fields[i].width)
            return false;
    }
    return true;
}

bool FirebirdMessageLayout::isNull(const unsigned char *buffer, unsigned index) const
{
    std::int16_t indicator;
    // Copied out byte by byte, so the code does not depend on how the buffer is aligned.
    std::memcpy(&indicator, buffer + m_fields[index].nullOffset, sizeof indicator);
    return indicator != 0;
}

std::string_view FirebirdMessageLayout::text(const unsigned char *buffer, unsigned index) const
{
    // A varying field is a two-byte length followed by the bytes, with no zero byte at the end:
    // "abc" is the length 3 and three bytes. Callers must use the view's size.
    const unsigned char *field = buffer + m_fields[index].offset;
    std::uint16_t length;
    std::memcpy(&length, field, sizeof length);
    return {reinterpret_cast<const char *>(field + sizeof length),
            std::min<std::size_t>(length, m_fields[index].width)};
}

void FirebirdMessageLayout::setValue(unsigned char *buffer, unsigned index,
                                     const std::optional<std::string> &value) const
{
    // Firebird marks a null with -1. The length is then written as 0, so bytes left from an
    // earlier value are not taken for this one.
    const std::int16_t indicator = value ? 0 : -1;
    std::memcpy(buffer + m_fields[index].nullOffset, &indicator, sizeof indicator);
    // The cut to the field's width keeps the copy inside the field. parameterMessage() picks a
    // layout that holds the values first, so nothing is shortened on that path.
    const std::uint16_t length = value
        ? static_cast<std::uint16_t>(std::min<std::size_t>(value->size(), m_fields[index].width))
        : 0;
    unsigned char *field = buffer + m_fields[index].offset;
    std::memcpy(field, &length, sizeof length);
    if (length)
        std::memcpy(field + sizeof length, value->data(), length);
}

} // namespace fbdriver
