/*
 * Scans the stored lines on each lookup, so `=x` answers only to an empty name.
 */
#include "ParamList.h"

QString TParamList::value(QStringView name) const
{
    for (const QString &line : m_lines) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals >= 0 && QStringView(line).first(equals).compare(name, Qt::CaseInsensitive) == 0)
            return line.sliced(equals + 1);
    }
    return {};
}
