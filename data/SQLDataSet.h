#pragma once

#include "SQLConnection.h"
#include "SQLStatement.h"
#include "SqlParams.h"

#include <QByteArrayView>
#include <QObject>
#include <QPointer>
#include <QStringList>

// The query object of the read channel (the window's `SQLDataSet1`): runs one query over its
// connection and yields the rows forward only, one at a time, each value as UTF-8 text.
//
// The query stays prepared while its text stays the same, so running the same text again only
// binds and executes. It describes the columns by name only: the listing of a table's indexes
// from the catalogue is not read, since nothing uses keys or index descriptions.
//
//     dataSet.setCommandText("select ACC_NAME from ACC_KIND where ACC_NO = :ACC_NO");
//     dataSet.params().setValue("ACC_NO", code);
//     dataSet.open();
//     for (; !dataSet.eof(); dataSet.next())
//         use(dataSet.fieldValue(0));
//     dataSet.close();
//
// There is no transaction of its own: the driver commits the query's transaction when the
// cursor is released, at close().
class TSQLDataSet : public QObject, public TConnectionDependent
{
    Q_OBJECT

public:
    // One value of the current row: UTF-8 bytes, valid until the next row or close(). A null
    // value has isNull set and no bytes.
    struct Value
    {
        QByteArrayView utf8;
        bool isNull = false;
    };

    explicit TSQLDataSet(QObject *parent = nullptr);
    ~TSQLDataSet() override;

    TSQLConnection *sqlConnection() const { return m_connection; }
    void setSQLConnection(TSQLConnection *connection);

    QString commandText() const { return m_sql.text(); }
    // A text other than the one held releases the prepared query and takes the parameters
    // afresh from it; the same text keeps both.
    void setCommandText(const QString &text);
    TParams &params() { return m_params; }
    const TParams &params() const { return m_params; }

    // Opens the connection when it is closed, prepares the query unless it is still prepared,
    // binds the parameters and runs it; the first row, if any, is then current. Does nothing
    // while open. A statement that yields no rows fails with "Cursor not returned from Query"
    // after the object's name. On failure the object stays closed.
    void open();
    // Releases the cursor, which ends the query's transaction; the query stays prepared.
    void close();
    bool isActive() const override { return bool(m_cursor); }

    // The columns of the prepared query, in its order, once it has run.
    const QStringList &fieldNames() const { return m_fieldNames; }
    // True once the rows ran out, and while closed.
    bool eof() const { return m_eof; }
    void next();
    // The value of column `index` (from 0) in the current row.
    Value fieldValue(int index);

    void connectionClosing() override;

private:
    TSQLConnection &requireConnection();
    void readFieldNames(TSQLConnection &connection);
    // The field names go with the prepared statement.
    void releaseStatement();
    void fetch();
    [[noreturn]] void failClosed() const;

    QPointer<TSQLConnection> m_connection;
    TSqlText m_sql;
    TParams m_params;
    TSQLStatement m_statement;
    TClientCursor m_cursor;
    QStringList m_fieldNames;
    bool m_eof = true;
};
