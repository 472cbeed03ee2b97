/*
 * Reads pairs of codes, with an optional new name, from comma-separated text. read() loads the
 * bytes and parse() does the rest: it decodes the whole file, cuts it into lines, skips blank ones
 * and comments, and has fields() split each of the others. The first fault raises a failure, so a
 * caller never gets part of a file.
 */
#include "MappingFile.h"

#include "core/Failure.h"

#include <QFile>
#include <QStringConverter>

namespace {

struct Field
{
    QString text;
    // Tells an empty field written "" from one with nothing in it, which look the same in text.
    bool quoted = false;
};

// The fields of one line, or none when a quote is left open.
std::optional<QList<Field>> fields(QStringView line)
{
    QList<Field> fields;
    Field field;
    qsizetype i = 0;
    while (true) {
        // A quote opens a quoted field only as the field's first character; after a space it is
        // plain text.
        if (i < line.size() && line[i] == u'"') {
            field.quoted = true;
            for (++i;; ++i) {
                if (i >= line.size())
                    return std::nullopt;
                if (line[i] == u'"') {
                    // Two quotes inside a quoted field stand for one: "a ""b""" gives a "b", and
                    // the last quote, with none after it, closes the field.
                    if (i + 1 < line.size() && line[i + 1] == u'"') {
                        field.text += u'"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                field.text += line[i];
            }
        }
        // Whatever stands after a closing quote up to the comma belongs to the field too.
        while (i < line.size() && line[i] != u',')
            field.text += line[i++];
        fields.append(field);
        field = Field();
        // Tested after the field is stored, so a comma at the end of the line still yields one
        // more, empty field: 1103,1101, has three.
        if (i >= line.size())
            return fields;
        ++i;
    }
}

} // namespace

QList<TMappingFile::Entry> TMappingFile::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TFailure(QStringLiteral("%1: %2").arg(path, file.errorString()));
    return parse(file.readAll(), path);
}

QList<TMappingFile::Entry> TMappingFile::parse(const QByteArray &bytes, const QString &path)
{
    const auto fail = [&path](int line, const QString &text) -> TFailure {
        return TFailure(line > 0 ? QStringLiteral("%1:%2: %3").arg(path).arg(line).arg(text)
                                 : QStringLiteral("%1: %2").arg(path, text));
    };

    const QByteArrayView content = bytes.startsWith("\xEF\xBB\xBF")
        ? QByteArrayView(bytes).sliced(3)
        : QByteArrayView(bytes);
    // Stateless makes a character cut off at the end of the bytes an error, instead of keeping it
    // for a next call.
    auto decode = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decode(content);
    if (decode.hasError())
        throw fail(0, QStringLiteral("not UTF-8 text"));

    QList<Entry> entries;
    const QStringList lines = text.split(u'\n');
    for (qsizetype at = 0; at < lines.size(); ++at) {
        const int lineNumber = int(at + 1);
        QStringView line = lines[at];
        // With Windows line breaks the last field would otherwise end in a carriage return.
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Trimming serves this test alone; fields() gets the line with its spaces. A code that
        // begins with # has to be quoted, as in "#12",1101, or its line is skipped as a comment.
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        const std::optional<QList<Field>> values = fields(line);
        if (!values)
            throw fail(lineNumber, QStringLiteral("a quote is not closed"));
        if (values->size() < 2 || values->size() > 3)
            throw fail(lineNumber, QStringLiteral("expected old,new or old,new,name"));
        Entry entry {lineNumber, values->at(0).text, values->at(1).text, std::nullopt};
        if (values->size() == 3) {
            const Field &name = values->at(2);
            if (name.text.isEmpty() && !name.quoted)
                throw fail(lineNumber,
                           QStringLiteral("the name is empty; to write an empty name on purpose, "
                                          "give it as \"\""));
            entry.newName = name.text;
        }
        entries.append(entry);
    }
    if (entries.isEmpty())
        throw fail(0, QStringLiteral("no pair of codes"));
    return entries;
}
