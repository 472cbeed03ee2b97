/*
 * Turns a run's problem into one JSON object and back, and reduces a standard exception to such a
 * problem. Both directions visit the fields() template of the problem's own struct, one with a
 * writer and one with a reader, so a field's name stands in one place and a new field of a known
 * type needs no change here. The "kind" string decides which alternative is read. A new field type
 * needs a branch in both visitors, or the build stops.
 */
#include "RunProblem.h"

#include "JsonWriter.h"
#include "LedgerLine.h"

#include <QJsonArray>
#include <QJsonObject>

#include <type_traits>

namespace runproblem {
namespace {

// True for a QList alone, so that the last branch of both visitors refuses at compile time a type
// that has no branch.
template<typename T> inline constexpr bool isList = false;
template<typename T> inline constexpr bool isList<QList<T>> = true;

// Writes each field of a problem as a key and its value; enums as their stable numbers.
class FieldWriter
{
public:
    explicit FieldWriter(TJsonWriter &json)
        : m_json(json)
    { }

    template<typename Value> void operator()(const char *name, const Value &value)
    {
        m_json.key(name);
        write(value);
    }

private:
    template<typename Value> void write(const Value &value)
    {
        if constexpr (std::is_same_v<Value, QString>) {
            m_json.string(value);
        } else if constexpr (std::is_same_v<Value, bool>) {
            m_json.json(value ? "true" : "false");
        } else if constexpr (std::is_enum_v<Value> || std::is_integral_v<Value>) {
            // A bool is integral too, so its branch has to come before this one. Step::Locked goes
            // out as 2, which is why the enum values must not be renumbered.
            m_json.number(qint64(value));
        } else if constexpr (std::is_same_v<Value, QByteArray>) {
            m_json.hexString(value);
        } else if constexpr (std::is_same_v<Value, std::optional<QByteArray>>) {
            TLedgerLine::writeValue(m_json, value);
        } else {
            static_assert(isList<Value>);
            m_json.beginArray();
            // Copies each item, since fields() is not const and the list is.
            for (auto item : value) {
                m_json.beginObject();
                item.fields(*this);
                m_json.endObject();
            }
            m_json.endArray();
        }
    }

    TJsonWriter &m_json;
};

// Reads back what FieldWriter wrote; a field missing or of another type fails the whole.
class FieldReader
{
public:
    explicit FieldReader(const QJsonObject &object)
        : m_object(object)
    { }

    bool ok() const { return m_ok; }

    template<typename Value> void operator()(const char *name, Value &value)
    {
        // A missing name gives an undefined value, which fails the isString(), isBool(),
        // isDouble() and isArray() tests below.
        const QJsonValue json = m_object[QLatin1String(name)];
        if constexpr (std::is_same_v<Value, QString>) {
            // A failure stays in m_ok while reading goes on with a default value, so what was read
            // means nothing until ok() has been asked.
            m_ok &= json.isString();
            value = json.toString();
        } else if constexpr (std::is_same_v<Value, bool>) {
            m_ok &= json.isBool();
            value = json.toBool();
        } else if constexpr (std::is_enum_v<Value> || std::is_integral_v<Value>) {
            m_ok &= json.isDouble();
            value = Value(json.toInteger());
        } else if constexpr (std::is_same_v<Value, QByteArray>) {
            const QByteArray digits = json.toString().toLatin1();
            value = QByteArray::fromHex(digits);
            // fromHex() skips characters that are no hex digits, so the bytes are encoded again
            // and compared: "0G" gives "00" and fails, and so do lower-case digits.
            m_ok &= json.isString() && value.toHex().toUpper() == digits;
        } else if constexpr (std::is_same_v<Value, std::optional<QByteArray>>) {
            m_ok &= TLedgerLine::readValue(json, value);
        } else {
            static_assert(isList<Value>);
            m_ok &= json.isArray();
            for (const QJsonValue item : json.toArray()) {
                FieldReader reader(item.toObject());
                typename Value::value_type read;
                read.fields(reader);
                m_ok &= reader.ok();
                value.append(read);
            }
        }
    }

private:
    const QJsonObject &m_object;
    bool m_ok = true;
};

// Tries the alternatives in the variant's order, one instantiation for each index: "stopped"
// misses DatabaseFailed at 0 and matches at 1. An unknown kind runs to the end and gives none.
template<std::size_t Index = 0>
std::optional<TRunProblem> readAlternative(const QString &kind, const QJsonObject &object)
{
    if constexpr (Index == std::variant_size_v<TRunProblem>) {
        return std::nullopt;
    } else {
        using Alternative = std::variant_alternative_t<Index, TRunProblem>;
        if (kind != QLatin1String(Alternative::kind))
            return readAlternative<Index + 1>(kind, object);
        Alternative problem;
        FieldReader reader(object);
        problem.fields(reader);
        if (!reader.ok())
            return std::nullopt;
        return problem;
    }
}

} // namespace
} // namespace runproblem

TRunFailure::TRunFailure(TRunProblem problem,
                         std::optional<runproblem::JournalUnwritable> notRecorded)
    : TFailure(QString())
    , m_problem(std::move(problem))
    , m_notRecorded(std::move(notRecorded))
{ }

TRunProblem problemOf(const std::exception &failure)
{
    // TRunFailure is a TFailure with an empty message, so it must be tested first; otherwise its
    // problem would be lost and come out as DatabaseFailed without words.
    if (const auto *run = dynamic_cast<const TRunFailure *>(&failure))
        return run->problem();
    if (const auto *known = dynamic_cast<const TFailure *>(&failure))
        return runproblem::DatabaseFailed {known->message()};
    return runproblem::DatabaseFailed {QString::fromLocal8Bit(failure.what())};
}

void writeProblem(TJsonWriter &json, const TRunProblem &problem)
{
    // The lambda takes its own copy of the problem, because fields() cannot be called on a const
    // one.
    std::visit(
        [&json](auto problem) {
            json.beginObject();
            json.key("kind");
            json.string(QByteArrayView(problem.kind));
            problem.fields(runproblem::FieldWriter(json));
            json.endObject();
        },
        problem);
}

std::optional<TRunProblem> readProblem(const QJsonObject &object)
{
    // A "kind" that is missing or no string becomes an empty string, which matches no alternative.
    return runproblem::readAlternative(object[QLatin1String("kind")].toString(), object);
}
