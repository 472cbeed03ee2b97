#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

class TJsonWriter;
class TSQLDataSet;

// A ledger line (a row of ACC_MAST) as a run found it: its record key, the code and name it
// carried, and its other columns. A run writes one into its journal record for each line it
// changes; an undo reads it back, finds the line by its key, checks that it carries what the run
// wrote and the same other columns, and puts the code and name back.
//
// The key is Firebird's RDB$DB_KEY: it stays with the row while the row lives, but a deleted
// row's key may be given to a new row, and a restore from a backup gives every row a new one.
// The other columns are what tells a line that merely took over a key from the one recorded.
class TLedgerLine
{
public:
    // Where the columns of a query over ACC_MAST stand, from its field names: the key (first,
    // when asked for), ACC_NO, ACC_NAME and the rest.
    class Columns
    {
    public:
        Columns(const QStringList &fieldNames, bool keyFirst);

        int key() const { return m_key; }
        int code() const { return m_code; }
        int name() const { return m_name; }
        const QList<int> &others() const { return m_others; }
        const QStringList &names() const { return m_names; }
        const QList<QByteArray> &utf8Names() const { return m_utf8Names; }

    private:
        int m_key = -1;
        int m_code = -1;
        int m_name = -1;
        QList<int> m_others;
        QStringList m_names;
        QList<QByteArray> m_utf8Names;
    };

    // Writes the current row as one line of a journal record.
    static void write(TJsonWriter &json, TSQLDataSet &row, const Columns &columns);
    // A line as write() wrote it; no key when the object is not one.
    static TLedgerLine fromJson(const QJsonObject &object);

    // The names of the other columns whose value in the current row differs from the one
    // recorded; a column recorded and no longer there differs, one added since is not looked at.
    QStringList changedColumns(TSQLDataSet &row, const Columns &columns) const;
    // How the operator is told which line: its key and its other columns.
    QString identity() const;

    QByteArray key;
    QString code;
    // None for a null name.
    std::optional<QString> name;
    QJsonObject otherColumns;
};
