#include "MappingFile.h"

#include "core/Failure.h"

#include <QFile>
#include <QHash>
#include <QStringConverter>

namespace {

// The fields of one line, or none when a quote is left open.
std::optional<QStringList> fields(QStringView line)
{
    QStringList fields;
    QString field;
    qsizetype i = 0;
    while (true) {
        if (i < line.size() && line[i] == u'"') {
            for (++i;; ++i) {
                if (i >= line.size())
                    return std::nullopt;
                if (line[i] == u'"') {
                    if (i + 1 < line.size() && line[i + 1] == u'"') {
                        field += u'"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i];
            }
        }
        // Whatever stands after a closing quote up to the comma belongs to the field too.
        while (i < line.size() && line[i] != u',')
            field += line[i++];
        fields.append(field);
        field.clear();
        if (i >= line.size())
            return fields;
        ++i;
    }
}

} // namespace

QList<TMappingFile::Entry> TMappingFile::read(const QString &path)
{
    const auto fail = [&path](int line, const QString &text) -> TFailure {
        return TFailure(line > 0 ? QStringLiteral("%1:%2: %3").arg(path).arg(line).arg(text)
                                 : QStringLiteral("%1: %2").arg(path, text));
    };

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw fail(0, file.errorString());
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    auto decode = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decode(bytes);
    if (decode.hasError())
        throw fail(0, QStringLiteral("not UTF-8 text"));

    QList<Entry> entries;
    QHash<QString, int> oldCodeLine;
    const QStringList lines = text.split(u'\n');
    for (qsizetype at = 0; at < lines.size(); ++at) {
        const int lineNumber = int(at + 1);
        QStringView line = lines[at];
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        const std::optional<QStringList> values = fields(line);
        if (!values)
            throw fail(lineNumber, QStringLiteral("a quote is not closed"));
        if (values->size() < 2 || values->size() > 3)
            throw fail(lineNumber, QStringLiteral("expected old,new or old,new,name"));
        Entry entry {lineNumber, values->at(0), values->at(1), std::nullopt};
        if (values->size() == 3)
            entry.newName = values->at(2);
        if (const int earlier = oldCodeLine.value(entry.oldCode); earlier > 0)
            throw fail(lineNumber,
                       QStringLiteral("the old code %1 is on line %2 already")
                           .arg(entry.oldCode)
                           .arg(earlier));
        oldCodeLine.insert(entry.oldCode, lineNumber);
        entries.append(entry);
    }
    if (entries.isEmpty())
        throw fail(0, QStringLiteral("no pair of codes"));
    // A code moved away and another moved onto it in one run: the lines the second pair moves
    // would depend on the order of the pairs.
    for (const Entry &entry : std::as_const(entries)) {
        if (const int oldLine = oldCodeLine.value(entry.newCode); oldLine > 0)
            throw fail(entry.line,
                       QStringLiteral("%1 is an old code on line %2 and a new code "
                                      "here; a code may be only one of them")
                           .arg(entry.newCode)
                           .arg(oldLine));
    }
    return entries;
}
