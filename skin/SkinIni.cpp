/*
 * Reads ini text line by line into a hash of sections, each a hash of values. Names are put in
 * lower case both when stored and when looked up, which is what makes matching ignore case.
 */
#include "SkinIni.h"

#include "core/Failure.h"

TSkinIni TSkinIni::parse(const QString &fileName, const QString &text)
{
    TSkinIni ini;
    QHash<QString, QString> *current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString line = lines.at(index).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))
            || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // A section that appears twice is continued, not replaced, and an empty one still
            // exists for hasSection.
            current = &ini.m_sections[line.mid(1, line.size() - 2).trimmed().toLower()];
            continue;
        }
        // The first equals sign splits the line, so "a=b=c" gives key "a" and value "b=c". A line
        // with no key, or a value before the first section, is an error.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0 || !current)
            throw TFailure(QStringLiteral("%1, line %2: \"%3\" is neither a section nor a value")
                               .arg(fileName)
                               .arg(index + 1)
                               .arg(line));
        // A repeated key keeps its last value.
        current->insert(line.left(equals).trimmed().toLower(), line.mid(equals + 1).trimmed());
    }
    return ini;
}

bool TSkinIni::hasSection(const QString &section) const
{
    return m_sections.contains(section.toLower());
}

QStringList TSkinIni::sections() const
{
    return m_sections.keys();
}

QString TSkinIni::value(const QString &section, const QString &key, const QString &fallback) const
{
    // The fallback stands in for a missing section or key, not for a value that is present but
    // empty.
    return m_sections.value(section.toLower()).value(key.toLower(), fallback);
}

QHash<QString, QString> TSkinIni::section(const QString &section) const
{
    return m_sections.value(section.toLower());
}
