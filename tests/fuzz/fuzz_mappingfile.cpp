// The mapping file reader on arbitrary bytes: a refusal names the file, and the line where it
// has one; what it accepts reads the same once written out again as CSV, with or without a byte
// order mark and CR LF line ends, and quoted fully or only where a field needs it.

#include "FuzzCheck.h"

#include "core/Failure.h"
#include "recoding/MappingFile.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

const QString path = u"/accounts/mapping.csv"_s;

const QStringList fileRefusals = {u"not UTF-8 text"_s, u"no pair of codes"_s};
const QStringList lineRefusals = {
    u"a quote is not closed"_s,
    u"expected old,new or old,new,name"_s,
    u"the name is empty; to write an empty name on purpose, give it as \"\""_s,
};

struct Parsed
{
    QList<TMappingFile::Entry> entries;
    QString refusal;
};

Parsed parse(const QByteArray &bytes)
{
    try {
        return {TMappingFile::parse(bytes, path), {}};
    } catch (const TFailure &failure) {
        FUZZ_CHECK(!failure.message().isEmpty());
        return {{}, failure.message()};
    }
}

// "<path>: <reason>" or "<path>:<line>: <reason>", the line one the reader does not skip.
void checkRefusal(const QString &refusal, const QByteArray &bytes)
{
    FUZZ_CHECK(refusal.startsWith(path + u':'));
    const QString rest = refusal.sliced(path.size() + 1);
    if (rest.startsWith(u' ')) {
        FUZZ_CHECK(fileRefusals.contains(rest.sliced(1)));
        return;
    }
    const qsizetype colon = rest.indexOf(u": "_s);
    FUZZ_CHECK(colon > 0);
    bool isNumber = false;
    const int line = rest.first(colon).toInt(&isNumber);
    FUZZ_CHECK(isNumber && QString::number(line) == rest.first(colon));
    FUZZ_CHECK(lineRefusals.contains(rest.sliced(colon + 2)));
    const QList<QByteArray> lines = bytes.split('\n');
    FUZZ_CHECK(line >= 1 && line <= lines.size());
    const QByteArray refused = lines[line - 1].trimmed();
    FUZZ_CHECK(!refused.isEmpty() && !refused.startsWith('#'));
}

QString quoted(const QString &field)
{
    return u'"' + QString(field).replace(u'"', u"\"\""_s) + u'"';
}

// A field as written by hand: bare unless the reader would take it otherwise.
QString bare(const QString &field, bool first)
{
    const bool needsQuotes = field.contains(u',') || field.contains(u'"') || field.contains(u'\r')
        || (first && (field.trimmed().startsWith(u'#') || field.startsWith(QChar(0xFEFF))));
    return needsQuotes ? quoted(field) : field;
}

QByteArray written(const QList<TMappingFile::Entry> &entries, bool quoteAll, bool windowsStyle)
{
    const auto write = [quoteAll](const QString &field, bool first) {
        return quoteAll ? quoted(field) : bare(field, first);
    };
    QString text = windowsStyle ? QString(QChar(0xFEFF)) : QString();
    for (const TMappingFile::Entry &entry : entries) {
        text += write(entry.oldCode, true) + u',' + write(entry.newCode, false);
        // An empty name is written "", as the reader asks.
        if (entry.newName)
            text += u',' + (entry.newName->isEmpty() ? quoted({}) : write(*entry.newName, false));
        text += windowsStyle ? u"\r\n"_s : u"\n"_s;
    }
    return text.toUtf8();
}

bool sameEntries(const QList<TMappingFile::Entry> &a, const QList<TMappingFile::Entry> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].oldCode != b[i].oldCode || a[i].newCode != b[i].newCode
            || a[i].newName != b[i].newName)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const Parsed parsed = parse(bytes);

    // One line end is as good as the other where the text holds no CR of its own.
    if (!bytes.contains('\r')) {
        const Parsed crlf = parse(QByteArray(bytes).replace("\n", "\r\n"));
        FUZZ_CHECK(crlf.refusal == parsed.refusal && sameEntries(crlf.entries, parsed.entries));
    }

    if (!parsed.refusal.isEmpty()) {
        checkRefusal(parsed.refusal, bytes);
        return 0;
    }
    FUZZ_CHECK(!parsed.entries.isEmpty());
    const qsizetype lineCount = bytes.count('\n') + 1;
    int previousLine = 0;
    for (const TMappingFile::Entry &entry : parsed.entries) {
        FUZZ_CHECK(entry.line > previousLine && entry.line <= lineCount);
        FUZZ_CHECK(!entry.oldCode.contains(u'\n') && !entry.newCode.contains(u'\n'));
        previousLine = entry.line;
    }

    for (const bool quoteAll : {false, true}) {
        for (const bool windowsStyle : {false, true}) {
            const Parsed again = parse(written(parsed.entries, quoteAll, windowsStyle));
            FUZZ_CHECK(again.refusal.isEmpty());
            FUZZ_CHECK(sameEntries(again.entries, parsed.entries));
        }
    }
    return 0;
}
