#pragma once

#include "core/Failure.h"

#include <QString>
#include <QStringList>

// The named connections of the user's connections file: one section each, in the format the
// connection reads (TSQLConnection).
namespace namedconnections {

// The connections file a connection made now reads: the one the user's "SqlDrivers" settings
// name, or the one beside the executable.
QString filePath();
// The names of the connections the file holds, in file order, each once as written where it
// first appears. Without a file, raises the connection's own failure for that: "Driver/Connection
// Registry File '%s' not found".
QStringList names();
// "Driver/Connection Registry File '%s' not found", for a connections file that is not there.
QString fileNotFound(const QString &path);

} // namespace namedconnections

// A connection's name that its connections file does not hold, found as the connection opens:
// raised with the text of today's failure for a missing section, "Missing DriverName property",
// and with the file and the names it does hold as data, for a front end to word.
class TUnknownConnection : public TDatabaseFailure
{
public:
    TUnknownConnection(QString filePath, QString name, QStringList names);

    const QString &filePath() const { return m_filePath; }
    const QString &name() const { return m_name; }
    // In file order.
    const QStringList &names() const { return m_names; }

private:
    QString m_filePath;
    QString m_name;
    QStringList m_names;
};
