/*
 * Turns settings text into an ordered list of sections, then answers look-ups by section name from
 * that list. parse() makes one pass, cutting lines with nextLine(), and hangs each kept line on
 * the section opened last. Look-ups don't change the list, so repeated headers stay as separate
 * entries and each look-up settles duplicates itself.
 */
#include "SettingsFile.h"

#include "SettingValues.h"

#include <QFile>

#include <algorithm>

using settingvalue::trimmed;

namespace {

// The next line of text from `position`, which moves past its CR LF, LF or CR.
QStringView nextLine(QStringView text, qsizetype &position)
{
    const qsizetype start = position;
    while (position < text.size() && text[position] != u'\r' && text[position] != u'\n')
        ++position;
    const QStringView line = text.sliced(start, position - start);
    // CR LF counts as one break: for "a\r\nb" the position goes from 1 to 3. At the end of the
    // text nothing is skipped, and the loop in parse() stops.
    if (position < text.size()) {
        if (text[position] == u'\r' && position + 1 < text.size() && text[position + 1] == u'\n')
            ++position;
        ++position;
    }
    return line;
}

} // namespace

TSettingsFile TSettingsFile::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(file.readAll());
}

TSettingsFile TSettingsFile::parse(const QByteArray &utf8)
{
    TSettingsFile file;
    const QString text = QString::fromUtf8(utf8);
    qsizetype position = 0;
    while (position < text.size()) {
        const QString line = trimmed(nextLine(text, position));
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']') && line.size() >= 2) {
            // "[]" opens a section with an empty name. A repeated header opens a new entry and
            // doesn't add to the earlier one.
            file.m_sections.append({trimmed(QStringView(line).sliced(1, line.size() - 2)), {}});
            continue;
        }
        // Lines before the first header belong to no section and are dropped; last() below needs a
        // non-empty list.
        if (file.m_sections.isEmpty())
            continue;
        const qsizetype equals = line.indexOf(u'=');
        QStringList &lines = file.m_sections.last().lines;
        // Only the first "=" splits: " a = b=c " is kept as "a=b=c".
        if (equals < 0)
            lines.append(line);
        else
            lines.append(trimmed(QStringView(line).first(equals)) + u'='
                         + trimmed(QStringView(line).sliced(equals + 1)));
    }
    return file;
}

QStringList TSettingsFile::section(const QString &name) const
{
    // Searching from the back lets the later of two equal names win whole; their lines are never
    // merged.
    for (auto it = m_sections.crbegin(); it != m_sections.crend(); ++it) {
        if (it->name.compare(name, Qt::CaseInsensitive) == 0)
            return it->lines;
    }
    return {};
}

bool TSettingsFile::holdsSection(const QString &name) const
{
    return std::any_of(m_sections.cbegin(), m_sections.cend(), [&](const Section &section) {
        return section.name.compare(name, Qt::CaseInsensitive) == 0;
    });
}

QStringList TSettingsFile::sectionNames() const
{
    QStringList names;
    for (const Section &section : m_sections) {
        if (!names.contains(section.name, Qt::CaseInsensitive))
            names.append(section.name);
    }
    return names;
}
