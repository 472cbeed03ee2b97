#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// A file of accounts to re-code together: UTF-8 text, one "old,new" or "old,new,name" a line,
// fields quoted as in CSV where they hold a comma or a quote ("a ""b"""), lines starting with
// "#" and blank lines skipped. Codes and names are taken exactly as written, spaces included; an
// empty name is written "" (a third field left empty is refused, since it is more often a stray
// comma than a wish to blank every name).
//
//     # old,new,name
//     1103,1101
//     "11,04",1102,Bank deposits
//     2201,2101,""
//
// Whether two codes are one is the database's to say (TCodeComparison): the file is only read
// here.
class TMappingFile
{
public:
    struct Entry
    {
        // The line of the file it stands on, from 1.
        int line = 0;
        QString oldCode;
        QString newCode;
        std::optional<QString> newName;
    };

    // Raises TFailure naming the file and line for anything it cannot read: a file missing or
    // not UTF-8, a line without two or three fields, an open quote, an empty third field, no
    // pair at all.
    static QList<Entry> read(const QString &path);
    // The same for the file's bytes; `path` names it in the failures.
    static QList<Entry> parse(const QByteArray &bytes, const QString &path);
};
