#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A sectioned settings text file ("[Section]" headers, "name=value" lines, ";" comments), as the
// connections and drivers files are written. Read only; any bytes are accepted.
class TSettingsFile
{
public:
    // Reads the whole file as UTF-8; a file that cannot be read holds no section.
    static TSettingsFile read(const QString &path);
    static TSettingsFile parse(const QByteArray &utf8);

    // The lines of the section, in file order: "name=value" trimmed around the first "=", other
    // lines as they stand. Names compare without regard to case; of two sections with the same
    // name the later one counts; a missing section reads as no lines.
    QStringList section(const QString &name) const;
    // Whether a section of that name is there, in any letter case, with lines or without.
    bool holdsSection(const QString &name) const;
    // The names of the sections in file order, each once, as written where it first appears.
    QStringList sectionNames() const;

private:
    struct Section
    {
        QString name;
        QStringList lines;
    };
    QList<Section> m_sections;
};
