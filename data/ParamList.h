#pragma once

#include <QString>
#include <QStringList>

// The connection's settings: ordered "name=value" lines, looked up by name without regard to
// letter case. The first line carrying a name gives its value, exactly as written after the
// first "="; lines without "=" carry no name; a name no line carries reads as empty.
class TParamList
{
public:
    TParamList() = default;
    explicit TParamList(const QStringList &lines)
        : m_lines(lines)
    { }

    const QStringList &lines() const { return m_lines; }
    bool isEmpty() const { return m_lines.isEmpty(); }

    QString value(QStringView name) const;

private:
    QStringList m_lines;
};
