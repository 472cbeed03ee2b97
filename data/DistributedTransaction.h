#pragma once

#include "core/Failure.h"
#include "sqldriver/Ref.h"
#include "sqldriver/SqlDriver.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <vector>

class TSQLConnection;

// Which participant of a distributed transaction a failure came from: its index in the list the
// transaction was made with; -1 when it came from none of them, or the client could not tell.
class TParticipantOrigin
{
public:
    int participant() const { return m_participant; }

protected:
    explicit TParticipantOrigin(int participant)
        : m_participant(participant)
    { }
    ~TParticipantOrigin() = default;

private:
    int m_participant;
};

// A participant's database refused, worded as the connection's own failures are.
class TParticipantFailure : public TDatabaseFailure, public TParticipantOrigin
{
public:
    TParticipantFailure(const QString &message, int participant)
        : TDatabaseFailure(message)
        , TParticipantOrigin(participant)
    { }
};

// A participant's link is gone, and its connection closed: whatever was on its way may or may not
// have reached that database.
class TParticipantConnectionLost : public TConnectionLost, public TParticipantOrigin
{
public:
    TParticipantConnectionLost(const QString &message, int participant)
        : TConnectionLost(message)
        , TParticipantOrigin(participant)
    { }
};

// One transaction over several connections, each to a database of its own, kept in all of them or
// in none: Firebird's own two-phase commit, through the driver (ISQLDistributedTransaction).
//
//     TDistributedTransaction group({first, second, third});
//     try {
//         group.begin(sqldriver::RepeatableRead);
//         ... statements on each connection, as in beginTransaction() ...
//         group.prepare();              // phase one: every database has the work in limbo
//         ... the decision to commit on the disk ...
//         group.commit();               // phase two
//     } catch (const TDatabaseFailure &failure) {
//         group.rollbackAfterFailure(); // nothing once commit() has been called
//         ... dynamic_cast<const TParticipantOrigin *>(&failure)->participant() ...
//     }
//
// Between begin() and the end, every statement of each connection runs in the transaction, and
// each connection refuses beginTransaction(), commit() and rollback() of its own; a connection
// that loses its link meanwhile does not open again until the end. After a failure,
// participantState() tells what each database holds. Failures are raised as TParticipantFailure
// and TParticipantConnectionLost, in the words a connection's own failures have.
class TDistributedTransaction
{
public:
    explicit TDistributedTransaction(const QList<TSQLConnection *> &participants);
    // Ends as the driver ends a transaction let go: rolled back unless phase one completed.
    ~TDistributedTransaction();
    TDistributedTransaction(const TDistributedTransaction &) = delete;
    TDistributedTransaction &operator=(const TDistributedTransaction &) = delete;

    // Opens each connection that is not open (a failure names the participant, but for
    // TUnknownConnection, which names the connection), then begins, with the isolation each
    // connection's settings name, or the one given for all. Begun once.
    void begin();
    void begin(sqldriver::TransIsolation isolation);
    void prepare();
    void commit();
    void rollback();
    // Ends the transaction after a failure without raising: rolls back unless commit() has been
    // called (the prepared participants then wait in limbo, to be settled), and closes a
    // connection whose part could not be rolled back, which rolls it back in its database.
    void rollbackAfterFailure() noexcept;

    // Between begin() and the end, when no participant is active or prepared any more (also
    // when the end came from a participant's connection closing).
    bool isActive();
    qsizetype size() const { return m_participants.size(); }
    TSQLConnection *participant(qsizetype index) const { return m_participants[index]; }
    // Active until begun.
    sqldriver::ParticipantState participantState(qsizetype index) const;

private:
    void begin(const QList<sqldriver::TransIsolation> &isolations);
    // Opens each connection that is not open; a failure names the participant.
    std::vector<sqldriver::ISQLConnection *> openParticipants();
    [[noreturn]] void raise(sqldriver::TResult code);
    // Notes the end once every participant has ended or is in doubt.
    void noteEnd();
    void leave() noexcept;

    QList<QPointer<TSQLConnection>> m_participants;
    sqldriver::Ref<sqldriver::ISQLDistributedTransaction> m_transaction;
    bool m_active = false;
    QString m_lastFailureText;
};
