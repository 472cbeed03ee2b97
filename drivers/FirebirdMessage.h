#pragma once

#include "FirebirdClient.h"
#include "sqldriver/Ref.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fbdriver {

// The layout of a message in which every field is text in UTF-8 (VARCHAR, character set UTF8),
// whatever the statement's own types: Firebird converts between the types and between the
// character sets itself, and refuses what a column's character set cannot hold. Bytes (text in
// character set OCTETS, such as RDB$DB_KEY) are the one exception: they cross unchanged.
class FirebirdMessageLayout
{
public:
    // Longest text a VARCHAR field holds, in bytes.
    static constexpr unsigned maxTextLength = 32765;

    // For a statement's columns: each field wide enough for any value of its column.
    static std::shared_ptr<const FirebirdMessageLayout>
    forColumns(const FirebirdClient &client, Firebird::IMessageMetadata *described);
    // For a statement's parameters: each field as wide as the value bound to it.
    static std::shared_ptr<const FirebirdMessageLayout>
    forParameters(const FirebirdClient &client, Firebird::IMessageMetadata *described,
                  const std::vector<std::optional<std::string>> &values);

    // Whether each value fits its field, as parameters of a statement.
    bool holds(const std::vector<std::optional<std::string>> &values) const;

    Firebird::IMessageMetadata *metadata() const { return m_metadata.get(); }
    unsigned count() const { return static_cast<unsigned>(m_fields.size()); }
    unsigned length() const { return m_length; }
    // The column's alias, the name its values go by.
    const std::string &name(unsigned index) const { return m_fields[index].name; }
    // Fixed-length text (CHAR), padded with blanks by Firebird.
    bool isFixedLength(unsigned index) const { return m_fields[index].isFixedLength; }

    bool isNull(const unsigned char *buffer, unsigned index) const;
    std::string_view text(const unsigned char *buffer, unsigned index) const;
    void setValue(unsigned char *buffer, unsigned index,
                  const std::optional<std::string> &value) const;

private:
    struct Field
    {
        std::string name;
        bool isFixedLength = false;
        bool isBinary = false;
        unsigned width = 0;
        unsigned offset = 0;
        unsigned nullOffset = 0;
    };

    static std::shared_ptr<const FirebirdMessageLayout> build(const FirebirdClient &client,
                                                              Firebird::IMessageMetadata *described,
                                                              std::vector<Field> fields);

    Ref<Firebird::IMessageMetadata> m_metadata;
    std::vector<Field> m_fields;
    unsigned m_length = 0;
};

// One message: a buffer laid out as its layout says, zeroed. A message as short as most rows and
// parameters of the program's statements lies within the object itself, so that a cursor and its
// row take one allocation.
class FirebirdMessage
{
public:
    explicit FirebirdMessage(std::shared_ptr<const FirebirdMessageLayout> layout)
        : m_layout(std::move(layout))
    {
        const unsigned length = m_layout->length();
        if (length > sizeof m_inline)
            m_outside.resize(length);
        else
            std::fill_n(m_inline, length, 0);
    }
    FirebirdMessage(FirebirdMessage &&other) noexcept
        : m_layout(std::move(other.m_layout))
        , m_outside(std::move(other.m_outside))
    {
        if (m_outside.empty())
            std::copy_n(other.m_inline, m_layout->length(), m_inline);
    }
    FirebirdMessage &operator=(FirebirdMessage &&) = delete;

    const FirebirdMessageLayout &layout() const { return *m_layout; }
    Firebird::IMessageMetadata *metadata() const { return m_layout->metadata(); }
    unsigned char *buffer() { return m_outside.empty() ? m_inline : m_outside.data(); }
    const unsigned char *buffer() const { return m_outside.empty() ? m_inline : m_outside.data(); }

private:
    std::shared_ptr<const FirebirdMessageLayout> m_layout;
    // Firebird lays fields out at their natural alignment, a message at most at 8 bytes.
    alignas(8) unsigned char m_inline[512];
    std::vector<unsigned char> m_outside;
};

} // namespace fbdriver
