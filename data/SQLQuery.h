#pragma once

#include "SQLConnection.h"
#include "SQLStatement.h"
#include "SqlParams.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

// The statement text of a TSQLQuery, as lines. Every change reaches the query at once.
class TSqlLines
{
public:
    explicit TSqlLines(std::function<void()> changed)
        : m_changed(std::move(changed))
    { }

    const QStringList &lines() const { return m_lines; }
    void clear();
    void add(const QString &line);
    // The lines, each followed by CR LF.
    QString text() const;

private:
    QStringList m_lines;
    std::function<void()> m_changed;
};

class TSQLQuery;

// What TSQLQuery::execSql() gives back: the count of rows the execution changed, asked of the
// database when it is first read (as a number, or through rowsAffected()). Over a network the
// question is a round trip of its own, which a caller that never reads the count is spared. It
// tells the statement object's last execution, so it is read before the next one, as
// `if (SQLQuery1->execSql() == 1)` reads it.
class TRowsChanged
{
public:
    operator qint64() const;

private:
    friend class TSQLQuery;
    explicit TRowsChanged(TSQLQuery &query)
        : m_query(query)
    { }

    TSQLQuery &m_query;
};

// The statement object of the write channel (the window's `SQLQuery1`): executes one
// data-changing statement at a time with bound values and tells how many rows it changed.
//
//     SQLQuery1->close();
//     SQLQuery1->sql().clear();
//     SQLQuery1->sql().add("update ACC_MAST set ACC_NAME = :ACC_NAME");
//     SQLQuery1->sql().add("where ACC_NO = :ACC_NO");
//     SQLQuery1->params().setValue("ACC_NAME", name);
//     SQLQuery1->params().setValue("ACC_NO", code);
//     SQLQuery1->execSql();
//
// Every change of the text releases the prepared statement and takes the parameters afresh
// from the text, none with a value. Executing never leaves the object open, so there is no open
// state at all. There is no transaction of its own: the driver commits each statement as it
// completes, unless the connection holds an explicit transaction.
class TSQLQuery : public QObject, public TConnectionDependent
{
    Q_OBJECT

public:
    explicit TSQLQuery(QObject *parent = nullptr);
    ~TSQLQuery() override;

    TSQLConnection *sqlConnection() const { return m_connection; }
    void setSQLConnection(TSQLConnection *connection);

    TSqlLines &sql() { return m_lines; }
    TParams &params() { return m_params; }

    // Opens the connection when it is closed, prepares the text unless it is still prepared,
    // binds every parameter and executes the statement once; gives the count of rows changed.
    // After a failure the object takes the next statement as usual.
    TRowsChanged execSql();
    // Nothing to do: the object is never open, and sends nothing to the database. It stays
    // because the run closes the statement object before each statement, as it is meant to.
    void close() { }
    // Never holds a cursor open on the connection.
    bool isActive() const override { return false; }
    // Rows changed by the last execution, also once the text has changed since; 0 before any,
    // and after a failed one, which undid what it changed. Asked of the database the first time.
    // Raises TDatabaseFailure "Rows changed not known: the connection closed" when the
    // connection closed since the execution, before the count was read.
    qint64 rowsAffected();

    void connectionClosing() override;

private:
    void textChanged();

    QPointer<TSQLConnection> m_connection;
    TSqlLines m_lines;
    TSqlText m_sql;
    TParams m_params;
    // The statement prepared for the text.
    TSQLStatement m_statement;
    // The statement last executed, kept past a change of the text until its count is read or
    // the next statement runs.
    TSQLStatement m_counted;
    // Empty until the count of the last execution has been asked for.
    std::optional<qint64> m_rowsAffected = 0;
};
