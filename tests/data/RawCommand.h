#pragma once

#include "SQLConnection.h"
#include "sqldriver/Ref.h"

#include <QList>
#include <QPointer>
#include <QStringList>

// Runs statements straight through a connection's client objects, the way a dataset does:
// opens the connection, keeps one command, reports every failure through the connection, and
// lets go of the command when the connection closes.
class TRawCommand : public TConnectionDependent
{
public:
    explicit TRawCommand(TSQLConnection &connection);
    ~TRawCommand();
    TRawCommand(const TRawCommand &) = delete;
    TRawCommand &operator=(const TRawCommand &) = delete;

    // The rows of the statement, each column as text; no rows for a statement without a cursor.
    QList<QStringList> run(const QString &sql, const QStringList &parameters = {});

    void connectionClosing() override;
    // Stands for a dataset with its cursor open, for KeepConnection.
    bool isActive() const override { return m_active; }
    void setActive(bool active) { m_active = active; }

    bool holdsCommand() const { return bool(m_command); }
    int closingCalls() const { return m_closingCalls; }
    // Whether the connection's client objects were still there when it told this one to close.
    bool connectionPresentWhenClosing() const { return m_connectionPresentWhenClosing; }

private:
    void releaseClientObjects();
    void check(sqldriver::TResult result, sqldriver::ISQLObject *failing);

    QPointer<TSQLConnection> m_connection;
    sqldriver::Ref<sqldriver::ISQLCommand> m_command;
    sqldriver::Ref<sqldriver::ISQLCursor> m_cursor;
    QString m_lastFailureText;
    bool m_active = false;
    int m_closingCalls = 0;
    bool m_connectionPresentWhenClosing = false;
};
