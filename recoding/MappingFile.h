#pragma once

#include <QList>
#include <QString>

#include <optional>

// A file of accounts to re-code together: UTF-8 text, one "old,new" or "old,new,name" a line,
// fields quoted as in CSV where they hold a comma or a quote ("a ""b"""), lines starting with
// "#" and blank lines skipped. Codes and names are taken exactly as written, spaces included.
//
//     # old,new,name
//     1103,1101
//     "11,04",1102,Bank deposits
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
    // not UTF-8, a line without two or three fields, an open quote, no pair at all, an old
    // code listed twice, and a code that is an old and a new code both.
    static QList<Entry> read(const QString &path);
};
