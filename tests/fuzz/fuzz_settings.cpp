// The settings file reader and the parameter list on arbitrary bytes: the sections and keys the
// program asks for and those the input names, every value read through each value rule.

#include "FuzzCheck.h"

#include "ParamList.h"
#include "SettingValues.h"
#include "SettingsFile.h"
#include "core/Failure.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

using namespace settingvalue;
using namespace Qt::StringLiterals;

namespace {

const QStringList programSections = {u"Halvane"_s, u"Firebird"_s, {}};
const QStringList programKeys = {
    u"DriverName"_s, u"Database"_s,      u"User_Name"_s, u"Password"_s,      u"LibraryName"_s,
    u"VendorLib"_s,  u"GetDriverFunc"_s, u"BlobSize"_s,  u"SQLDialect"_s,    u"RowsetSize"_s,
    u"LocaleCode"_s, u"WaitOnLocks"_s,   u"Trim Char"_s, u"ServerCharSet"_s, u"ErrorResourceFile"_s,
};

bool isAscii(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() < 0x80; });
}

// What stands between "[" and "]" on each line: section names as the input spells them.
QStringList namesIn(const QString &text)
{
    QStringList names;
    for (const QString &line : QString(text).replace(u'\r', u'\n').split(u'\n')) {
        const qsizetype open = line.indexOf(u'[');
        const qsizetype close = line.lastIndexOf(u']');
        if (open >= 0 && close > open)
            names.append(trimmed(QStringView(line).sliced(open + 1, close - open - 1)));
    }
    return names;
}

// Lines as the reader hands them out: trimmed, no comment, no header, no line end, and a
// "name=value" trimmed on both sides of its first "=".
void checkLines(const QStringList &lines)
{
    for (const QString &line : lines) {
        FUZZ_CHECK(!line.isEmpty());
        FUZZ_CHECK(trimmed(line) == line);
        FUZZ_CHECK(!line.startsWith(u';'));
        FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n'));
        FUZZ_CHECK(!(line.startsWith(u'[') && line.endsWith(u']')));
        const qsizetype equals = line.indexOf(u'=');
        if (equals >= 0) {
            FUZZ_CHECK(trimmed(QStringView(line).first(equals)) == line.first(equals));
            FUZZ_CHECK(trimmed(QStringView(line).sliced(equals + 1)) == line.sliced(equals + 1));
        }
    }
}

// A name carried by a line reads the value of a line, no later than that one, that carries an
// equal name; a name with "=" in it is carried by no line. Gives the values read.
QSet<QString> checkLookups(const TParamList &params)
{
    QSet<QString> values;
    const QStringList &lines = params.lines();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype equals = lines[i].indexOf(u'=');
        if (equals < 0)
            continue;
        const QString name = lines[i].first(equals);
        const QString value = params.value(name);
        bool fromEarlierLine = false;
        for (qsizetype j = 0; j <= i && !fromEarlierLine; ++j) {
            const qsizetype at = lines[j].indexOf(u'=');
            fromEarlierLine = at >= 0 && lines[j].first(at).compare(name, Qt::CaseInsensitive) == 0
                && lines[j].sliced(at + 1) == value;
        }
        FUZZ_CHECK(fromEarlierLine);
        FUZZ_CHECK(params.value(name + u'=').isEmpty());
        if (isAscii(name))
            FUZZ_CHECK(params.value(name.toUpper()) == value
                       && params.value(name.toLower()) == value);
        values.insert(value);
    }
    return values;
}

void checkValueRules(const QString &value)
{
    const QString padded = u" \t"_s + value + u"\r\n"_s;

    FUZZ_CHECK(isTrue(padded) == isTrue(value));
    if (isTrue(value))
        FUZZ_CHECK(trimmed(value).size() == 4);

    try {
        const qint32 number = toInteger(value);
        FUZZ_CHECK(toInteger(QString::number(number)) == number);
        FUZZ_CHECK(toInteger(padded) == number);
    } catch (const TConvertFailure &failure) {
        FUZZ_CHECK(failure.message()
                   == u'\'' + trimmed(value) + u"' is not a valid integer value"_s);
    }

    try {
        const qint32 number = toHexInteger(value);
        FUZZ_CHECK(!value.isEmpty());
        FUZZ_CHECK(toHexInteger(QString::number(static_cast<quint32>(number), 16)) == number);
        FUZZ_CHECK(toHexInteger(value.toUpper()) == number);
    } catch (const TConvertFailure &failure) {
        FUZZ_CHECK(failure.message() == u"'$"_s + value + u"' is not a valid integer value"_s);
    }

    const sqldriver::TransIsolation level = isolationLevel(value);
    FUZZ_CHECK(level == sqldriver::ReadCommitted || level == sqldriver::RepeatableRead
               || level == sqldriver::DirtyRead);
    FUZZ_CHECK(isolationLevel(u' ' + value) == sqldriver::ReadCommitted);
    if (isAscii(value))
        FUZZ_CHECK(isolationLevel(value.toUpper()) == level);
}

// One line end is as good as another: CR LF, LF and CR.
QByteArray withLineFeeds(QByteArray bytes)
{
    return bytes.replace("\r\n", "\n").replace('\r', '\n');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const TSettingsFile file = TSettingsFile::parse(bytes);
    const TSettingsFile sameFile = TSettingsFile::parse(withLineFeeds(bytes));

    QStringList sectionNames = programSections + namesIn(QString::fromUtf8(bytes));
    sectionNames.removeDuplicates();
    QSet<QString> values;
    for (const QString &sectionName : std::as_const(sectionNames)) {
        const QStringList lines = file.section(sectionName);
        checkLines(lines);
        FUZZ_CHECK(sameFile.section(sectionName) == lines);
        if (isAscii(sectionName))
            FUZZ_CHECK(file.section(sectionName.toLower()) == lines);

        const TParamList params(lines);
        values += checkLookups(params);
        const QString isolationKey = params.value(u"DriverName") + u" TransIsolation"_s;
        for (const QString &key : programKeys + QStringList {isolationKey})
            values.insert(params.value(key));
    }
    for (const QString &value : std::as_const(values))
        checkValueRules(value);
    return 0;
}
