#include "DistributedTransaction.h"

#include "DriverFailure.h"
#include "NamedConnections.h"
#include "SQLConnection.h"

#include <vector>

using namespace sqldriver;

TDistributedTransaction::TDistributedTransaction(const QList<TSQLConnection *> &participants)
{
    for (TSQLConnection *participant : participants)
        m_participants.append(participant);
}

TDistributedTransaction::~TDistributedTransaction()
{
    leave();
    m_transaction.reset();
}

void TDistributedTransaction::begin()
{
    openParticipants();
    // The isolation is read from the settings as the connection opens.
    QList<TransIsolation> isolations;
    for (const QPointer<TSQLConnection> &participant : m_participants)
        isolations.append(participant->isolationLevel());
    begin(isolations);
}

void TDistributedTransaction::begin(TransIsolation isolation)
{
    begin(QList<TransIsolation>(m_participants.size(), isolation));
}

std::vector<ISQLConnection *> TDistributedTransaction::openParticipants()
{
    std::vector<ISQLConnection *> connections;
    for (qsizetype i = 0; i < m_participants.size(); ++i) {
        TSQLConnection *participant = m_participants[i];
        if (!participant)
            throw TParticipantFailure(driverfailure::compose(InvalidHandle, {}, {}), int(i));
        try {
            participant->open();
        } catch (const TUnknownConnection &) {
            // Its name tells which participant it is, and its data is the front end's to word.
            throw;
        } catch (const TConnectionLost &lost) {
            throw TParticipantConnectionLost(lost.message(), int(i));
        } catch (const TFailure &failure) {
            throw TParticipantFailure(failure.message(), int(i));
        }
        connections.push_back(participant->sqlConnection());
    }
    return connections;
}

void TDistributedTransaction::begin(const QList<TransIsolation> &isolations)
{
    if (m_active || m_transaction)
        throw TParticipantFailure(driverfailure::compose(LocalTransactionActive, {}, {}), -1);
    std::vector<ISQLConnection *> connections = openParticipants();
    if (connections.empty())
        throw TParticipantFailure(driverfailure::compose(InvalidParameter, {}, {}), -1);

    // The driver of any participant joins them all: they load the same library.
    ISQLDriver *driver = m_participants[0]->sqlDriver();
    if (const TResult result = driver->getDistributedTransaction(m_transaction.receive())) {
        const QString message = driverfailure::compose(result, driverfailure::clientMessage(driver),
                                                       m_lastFailureText);
        throw TParticipantFailure(message, -1);
    }
    const std::vector<TransIsolation> levels(isolations.cbegin(), isolations.cend());
    if (const TResult result = m_transaction->begin(
            connections.data(), levels.data(), static_cast<std::uint16_t>(connections.size()))) {
        // Nothing has begun: a later begin() starts afresh.
        try {
            raise(result);
        } catch (...) {
            m_transaction.reset();
            throw;
        }
    }
    m_active = true;
    for (const QPointer<TSQLConnection> &participant : m_participants)
        participant->m_distribution = this;
}

void TDistributedTransaction::prepare()
{
    if (!m_transaction)
        raise(InvalidTransactionId);
    if (const TResult result = m_transaction->prepare())
        raise(result);
}

void TDistributedTransaction::commit()
{
    if (!m_transaction)
        raise(InvalidTransactionId);
    const TResult result = m_transaction->commit();
    noteEnd();
    if (result)
        raise(result);
}

void TDistributedTransaction::rollback()
{
    // Never begun, or begun and failed: nothing to roll back, as a closed connection's rollback.
    if (!m_transaction)
        return;
    const TResult result = m_transaction->rollback();
    noteEnd();
    if (result)
        raise(result);
}

void TDistributedTransaction::rollbackAfterFailure() noexcept
{
    if (!isActive())
        return;
    const TResult result = m_transaction->rollback();
    if (result != Success) {
        // A part the client could not end goes with its connection: closing it rolls it back in
        // its database, or lets go of a dead link. A prepared part waits in limbo.
        for (qsizetype i = 0; i < m_participants.size(); ++i) {
            if (m_participants[i] && participantState(i) == ParticipantState::Active)
                m_participants[i]->close();
        }
    }
    noteEnd();
}

bool TDistributedTransaction::isActive()
{
    noteEnd();
    return m_active;
}

ParticipantState TDistributedTransaction::participantState(qsizetype index) const
{
    ParticipantState state = ParticipantState::Active;
    if (m_transaction)
        m_transaction->getParticipantState(static_cast<std::uint16_t>(index), &state);
    return state;
}

void TDistributedTransaction::raise(TResult code)
{
    const QString message = driverfailure::compose(
        code, driverfailure::clientMessage(m_transaction.get()), m_lastFailureText);
    m_lastFailureText = message;
    std::int32_t participant = -1;
    if (m_transaction)
        m_transaction->getFailedParticipant(&participant);
    if (code != ConnectionFailed)
        throw TParticipantFailure(message, participant);
    // As a connection's own: closed, so that it connects afresh once the transaction has ended.
    if (participant >= 0 && participant < m_participants.size() && m_participants[participant])
        m_participants[participant]->dropLostLink();
    noteEnd();
    throw TParticipantConnectionLost(message, participant);
}

void TDistributedTransaction::noteEnd()
{
    if (!m_active)
        return;
    for (qsizetype i = 0; i < m_participants.size(); ++i) {
        const ParticipantState state = participantState(i);
        if (state == ParticipantState::Active || state == ParticipantState::Prepared)
            return;
    }
    leave();
}

void TDistributedTransaction::leave() noexcept
{
    m_active = false;
    for (const QPointer<TSQLConnection> &participant : m_participants) {
        if (participant && participant->m_distribution == this)
            participant->m_distribution = nullptr;
    }
}
