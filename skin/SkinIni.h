#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The skin's ini text: [sections] of key=value lines. Section and key names are matched
// without regard to letter case; lines starting with ';' or '#' are comments.
class TSkinIni
{
public:
    // Throws TFailure naming the line that is neither a section, a value nor a comment.
    static TSkinIni parse(const QString &fileName, const QString &text);

    bool hasSection(const QString &section) const;
    QStringList sections() const;
    QString value(const QString &section, const QString &key, const QString &fallback = {}) const;
    // Every value of a section, keys in lower case.
    QHash<QString, QString> section(const QString &section) const;

private:
    QHash<QString, QHash<QString, QString>> m_sections;
};
