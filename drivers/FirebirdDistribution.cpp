/*
 * Runs one transaction over several attachments with Firebird's two-phase commit coordinator.
 * begin() checks the sessions, starts the coordinator and gives each session its part; prepare()
 * runs phase one; commit() or rollback() then ends the parts one by one through endEach(). A phase
 * says which calls are allowed, and a state per participant says what became of its part, so one
 * lost link does not hide how the others ended. Sessions report back through participantLeaving().
 * Once no part is Active or Prepared, the handles are let go but the states can still be read.
 */
#include "FirebirdDistribution.h"

#include "FirebirdObject.h"
#include "FirebirdSession.h"

#include <algorithm>
#include <string>
#include <utility>

namespace fbdriver {

using sqldriver::ParticipantState;

namespace {

// The builder is not reference counted, so the smart pointer has to free it with dispose() when
// starting fails.
struct DtcStartDisposer
{
    void operator()(Firebird::IDtcStart *builder) const { builder->dispose(); }
};

// RDB$TRANSACTION_STATE of a transaction that phase one has reached.
constexpr int limboState = 1;

// Marked noreturn, so the switch cases that end in it need no break and do not fall through.
[[noreturn]] void refuse(sqldriver::TResult code, const std::string &why)
{
    throw DriverFailure {code, why};
}

} // namespace

FirebirdDistribution::FirebirdDistribution(std::shared_ptr<FirebirdClient> client)
    : m_client(std::move(client))
{ }

// A commit that stopped halfway is not rolled back here either, since parts may be committed
// already and cannot be undone.
FirebirdDistribution::~FirebirdDistribution()
{
    switch (m_phase) {
    case Phase::Open:
    case Phase::PrepareFailed:
    case Phase::RollingBack:
        rollbackQuietly();
        break;
    default:
        // Not begun, over, or prepared: a prepared part is the caller's to decide, and stays in
        // limbo until it is settled.
        break;
    }
    letGo();
}

void FirebirdDistribution::requireBegun() const
{
    switch (m_phase) {
    case Phase::NotBegun:
        refuse(sqldriver::InvalidTransactionId, "The distributed transaction has not begun");
    case Phase::Over:
        refuse(sqldriver::InvalidTransactionId, "The distributed transaction has ended");
    default:
        break;
    }
}

ParticipantState FirebirdDistribution::participantState(std::size_t participant) const
{
    // Before begin() the list is empty and every index is refused; the signed cast makes the
    // message say "0 to -1" instead of a huge wrapped number.
    if (participant >= m_participants.size())
        refuse(sqldriver::OutOfRange,
               "Participant " + std::to_string(participant) + " is out of range (0 to "
                   + std::to_string(static_cast<long>(m_participants.size()) - 1) + ")");
    return m_participants[participant].state;
}

// Records the index for failedParticipant() and throws the failure on; it does not return. -1
// stands for a failure that cannot be pinned on one participant.
void FirebirdDistribution::failAt(int participant, std::exception_ptr failure)
{
    m_failedParticipant = participant;
    std::rethrow_exception(std::move(failure));
}

void FirebirdDistribution::begin(const std::vector<std::shared_ptr<FirebirdSession>> &sessions,
                                 const std::vector<sqldriver::TransIsolation> &isolations)
{
    m_failedParticipant = -1;
    if (m_phase != Phase::NotBegun)
        refuse(sqldriver::LocalTransactionActive, "The distributed transaction has already begun");
    if (sessions.size() < 2)
        refuse(sqldriver::InvalidParameter,
               "A distributed transaction takes two connections or more");

    // Has to stay in place until the coordinator has started, because the builder is given
    // addresses inside these entries: nothing may be added after the loop below.
    std::vector<FirebirdTransaction::Parameters> parameters;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const int participant = static_cast<int>(i);
        try {
            if (!sessions[i])
                refuse(sqldriver::InvalidHandle,
                       "The connection is not an open connection of this driver");
            FirebirdSession &session = *sessions[i];
            session.requireAttached();
            session.requireNoTransaction();
            // Looks among the earlier entries alone: for i = 2 it searches 0 and 1, and getting
            // the end of that range back means the session is new.
            if (std::find(sessions.begin(), sessions.begin() + participant, sessions[i])
                != sessions.begin() + participant)
                refuse(sqldriver::InvalidParameter, "The connection is listed twice");
            // One coordinator joins only the attachments of its own client library.
            if (session.client().master() != m_client->master())
                refuse(sqldriver::InvalidParameter,
                       "The connection uses another database client library");
            // The level comes from the caller as a plain value, so it is checked against both ends
            // of the enumeration.
            if (isolations[i] < sqldriver::ReadCommitted || isolations[i] > sqldriver::DirtyRead)
                refuse(sqldriver::InvalidIsolationLevel,
                       "Unknown transaction isolation level " + std::to_string(isolations[i]));
            parameters.push_back(FirebirdTransaction::parameters(
                session.options(), FirebirdTransaction::Access::Writing, isolations[i]));
        } catch (...) {
            failAt(participant, std::current_exception());
        }
    }
    // Tried before a member is filled in: a refusal leaves the object not begun, and begin() can
    // be called again.
    tryEachStart(sessions, parameters);

    m_participants.resize(sessions.size());
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        Firebird::IAttachment *attachment = sessions[i]->attachment();
        // The reference added here is the one Ref takes over. It keeps the attachment for as long
        // as the coordinator needs it, while the session itself is held weakly.
        attachment->addRef();
        m_participants[i].attachment = Ref(attachment);
        m_participants[i].session = sessions[i];
    }

    ThrowingStatus status(*m_client);
    try {
        std::unique_ptr<Firebird::IDtcStart, DtcStartDisposer> builder(
            m_client->master()->getDtc()->startBuilder(&status));
        // The builder keeps the parameter blocks' addresses until it starts.
        for (std::size_t i = 0; i < sessions.size(); ++i)
            builder->addWithTpb(&status, m_participants[i].attachment.get(), parameters[i].length,
                                parameters[i].bytes);
        m_handle = Ref(builder->start(&status));
        // Started, the builder has given itself back.
        builder.release();
    } catch (const Firebird::FbException &failure) {
        // Firebird leaves the transactions it started on the participants before a refusing one
        // open and out of reach (which keeps those attachments from detaching): tryEachStart()
        // makes that a matter of a link that breaks in between.
        int participant = -1;
        // Other failures leave participant at -1, as does a lost link when every participant still
        // answers the ping.
        if (FirebirdClient::isConnectionLost(failure.getStatus())) {
            for (std::size_t i = 0; i < m_participants.size() && participant < 0; ++i) {
                if (!linkAnswers(i))
                    participant = static_cast<int>(i);
            }
        }
        m_participants.clear();
        failAt(participant, std::current_exception());
    }

    try {
        for (Participant &participant : m_participants) {
            // The part stays the coordinator's as well, so a reference is added for the Ref.
            Firebird::ITransaction *part
                = m_handle->validate(&status, participant.attachment.get());
            part->addRef();
            participant.part = std::make_shared<FirebirdTransaction>(m_client, Ref(part));
        }
    } catch (...) {
        // A status that is checked and does not throw, so that a failing rollback cannot take the
        // place of the failure being handled. The handle is forgotten when the rollback succeeds,
        // and otherwise released by the reset below.
        CheckingStatus quiet(*m_client);
        m_handle->rollback(&quiet);
        if (!quiet.failed())
            m_handle.forget();
        m_participants.clear();
        m_handle.reset();
        throw;
    }

    // The sessions are told last, when the parts exist. The caller's vector still owns them, so
    // lock() cannot give null, and weak_from_this() needs this object to be held by a shared_ptr.
    m_phase = Phase::Open;
    for (Participant &participant : m_participants)
        participant.session.lock()->joinDistribution(participant.part, weak_from_this());
}

// Starts and at once rolls back a transaction of the same parameters on each attachment in turn. A
// refusal then comes with the index of the participant that gave it, which the coordinator's own
// start would not tell.
void FirebirdDistribution::tryEachStart(
    const std::vector<std::shared_ptr<FirebirdSession>> &sessions,
    const std::vector<FirebirdTransaction::Parameters> &parameters)
{
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        try {
            ThrowingStatus status(*m_client);
            Ref trial(sessions[i]->attachment()->startTransaction(&status, parameters[i].length,
                                                                  parameters[i].bytes));
            trial->rollback(&status);
            // A successful rollback has given the interface back, so the Ref must not release it
            // again; if the rollback throws, this is skipped and the Ref still does.
            trial.forget();
        } catch (...) {
            failAt(static_cast<int>(i), std::current_exception());
        }
    }
}

// Asks the server with a ping whether the link is up. A session that has gone counts as no answer.
bool FirebirdDistribution::linkAnswers(std::size_t participant) noexcept
{
    const auto session = m_participants[participant].session.lock();
    if (!session || session->isLinkLost())
        return false;
    CheckingStatus status(*m_client);
    m_participants[participant].attachment->ping(&status);
    if (!status.failed())
        return true;
    // An error that is not a lost connection still came over a working link, so it counts as an
    // answer.
    if (!FirebirdClient::isConnectionLost(&status))
        return true;
    session->linkLost();
    return false;
}

int FirebirdDistribution::recordedState(std::size_t participant)
{
    Participant &entry = m_participants[participant];
    const auto session = entry.session.lock();
    if (!session)
        refuse(sqldriver::InvalidHandle, "The connection is not open");
    // No row gives 0, which differs from limboState, so the part is taken as not prepared.
    return session
        ->readNumber("select RDB$TRANSACTION_STATE from RDB$TRANSACTIONS where "
                     "RDB$TRANSACTION_ID = "
                     + std::to_string(entry.part->number()))
        .value_or(0);
}

int FirebirdDistribution::findWherePrepareStopped(const Firebird::FbException &failure)
{
    // The coordinator prepares the parts in order and stops at the first that fails: the parts
    // before it are in limbo, and Firebird does not say which part it was.
    if (FirebirdClient::isConnectionLost(failure.getStatus())) {
        for (std::size_t i = 0; i < m_participants.size(); ++i) {
            if (!linkAnswers(i))
                return static_cast<int>(i);
        }
        // The link broke, but everyone answers now, so nobody can be named.
        return -1;
    }
    // The first part not in limbo is where phase one stopped: with three parts of which the second
    // refused, part 0 reads 1, part 1 reads something else, and the result is 1.
    for (std::size_t i = 0; i < m_participants.size(); ++i) {
        try {
            if (recordedState(i) != limboState)
                return static_cast<int>(i);
        } catch (const Firebird::FbException &probe) {
            // A link that breaks during the question points to this participant; another error in
            // asking leaves the place unknown.
            return FirebirdClient::isConnectionLost(probe.getStatus()) ? static_cast<int>(i) : -1;
        } catch (...) {
            return -1;
        }
    }
    // Every part is in limbo although phase one reported a failure, so there is no participant to
    // blame.
    return -1;
}

void FirebirdDistribution::prepare()
{
    m_failedParticipant = -1;
    requireBegun();
    // Asking again after success does nothing and succeeds.
    if (m_phase == Phase::Prepared)
        return;
    if (m_phase != Phase::Open)
        refuse(sqldriver::InvalidTransactionId,
               m_phase == Phase::PrepareFailed ? "Phase one failed: the transaction can only be "
                                                 "rolled back"
                                               : "The transaction is being ended");
    // A part that is no longer Active lost its link before phase one, and participantLeaving()
    // marked it RolledBack. Its work is gone, so the rest must not be prepared.
    for (std::size_t i = 0; i < m_participants.size(); ++i) {
        if (m_participants[i].state != ParticipantState::Active) {
            m_phase = Phase::PrepareFailed;
            failAt(static_cast<int>(i),
                   std::make_exception_ptr(DriverFailure {
                       sqldriver::ConnectionFailed,
                       "The link to the database was lost: the transaction can only be rolled "
                       "back"}));
        }
    }
    try {
        ThrowingStatus status(*m_client);
        // No message of the program's own: the coordinator stores its description of every
        // participant, which the database's tools read.
        m_handle->prepare(&status, 0, nullptr);
    } catch (const Firebird::FbException &failure) {
        m_phase = Phase::PrepareFailed;
        const int stopped = findWherePrepareStopped(failure);
        // With stopped = 2, parts 0 and 1 become Prepared. With -1 the loop does not run and the
        // states stay Active, which rollback() accepts just as well.
        for (int i = 0; i < stopped; ++i)
            m_participants[i].state = ParticipantState::Prepared;
        // The request may have got there before the link broke.
        if (stopped >= 0 && FirebirdClient::isConnectionLost(failure.getStatus()))
            m_participants[stopped].state = ParticipantState::InDoubt;
        // Still the failure of phase one: those met while probing were dealt with inside
        // findWherePrepareStopped().
        failAt(stopped, std::current_exception());
    }
    for (Participant &participant : m_participants)
        participant.state = ParticipantState::Prepared;
    m_phase = Phase::Prepared;
}

// Applies end to the parts in state from or from2, and goes on past a failure so that one
// participant does not hold up the others. The first failure is kept and thrown at the close. If
// parts 0, 1 and 2 are Prepared and the link to 1 breaks during commit, 0 and 2 become Committed,
// 1 becomes InDoubt, and failedParticipant() gives 1.
template<typename End>
void FirebirdDistribution::endEach(State from, State from2, End end, State done, State whenLost)
{
    int failed = -1;
    std::exception_ptr failure;
    for (std::size_t i = 0; i < m_participants.size(); ++i) {
        Participant &participant = m_participants[i];
        if (participant.state != from && participant.state != from2)
            continue;
        try {
            end(*participant.part);
            participant.state = done;
        } catch (const Firebird::FbException &refusal) {
            if (FirebirdClient::isConnectionLost(refusal.getStatus())) {
                // An Active part can be here during a rollback alone, and its database rolls it
                // back by itself when the link goes, so it counts as done. A Prepared one waits in
                // limbo, with its outcome unknown here.
                participant.state = participant.state == ParticipantState::Active ? done : whenLost;
                if (const auto session = participant.session.lock())
                    session->linkLost();
            }
            if (!failure) {
                failed = static_cast<int>(i);
                failure = std::current_exception();
            }
        } catch (...) {
            if (!failure) {
                failed = static_cast<int>(i);
                // The state is left as it was, as for a refusal over a working link. The
                // transaction then does not end, and a repeated commit() or rollback() tries the
                // remaining parts again.
                failure = std::current_exception();
            }
        }
    }
    // A part that was in doubt already is one the end did not reach either.
    for (std::size_t i = 0; i < m_participants.size() && !failure; ++i) {
        if (m_participants[i].state == ParticipantState::InDoubt) {
            failed = static_cast<int>(i);
            failure = std::make_exception_ptr(
                DriverFailure {sqldriver::ConnectionFailed,
                               "The link to the database was lost after phase one: its part of "
                               "the transaction waits in limbo there, to be settled"});
        }
    }
    // Comes before the throw, so that the handles are let go even when a participant is reported
    // as failed.
    endWhenSettled();
    if (failure)
        failAt(failed, failure);
}

void FirebirdDistribution::commit()
{
    m_failedParticipant = -1;
    requireBegun();
    switch (m_phase) {
    case Phase::Open:
        refuse(sqldriver::InvalidTransactionId,
               "Phase one has not been run: commit follows prepare");
    case Phase::PrepareFailed:
        refuse(sqldriver::InvalidTransactionId,
               "Phase one failed: the transaction can only be rolled back");
    case Phase::RollingBack:
        refuse(sqldriver::InvalidTransactionId, "The transaction is being rolled back");
    default:
        break;
    }
    // Set before the first part is touched: from now on rollback() refuses, as a part may be
    // committed. Calling commit() again in this phase is allowed, and passes over the parts
    // already Committed.
    m_phase = Phase::Committing;
    // Commit has one starting state, so Prepared fills both places.
    endEach(
        ParticipantState::Prepared, ParticipantState::Prepared,
        [](FirebirdTransaction &part) { part.commit(); }, ParticipantState::Committed,
        ParticipantState::InDoubt);
}

void FirebirdDistribution::rollback()
{
    m_failedParticipant = -1;
    requireBegun();
    // The other begun phases may roll back, including after a failed phase one, when some parts
    // are Prepared and the rest still Active; endEach() takes both.
    if (m_phase == Phase::Committing)
        refuse(sqldriver::InvalidTransactionId,
               "The transaction is being committed: it can no longer be rolled back");
    m_phase = Phase::RollingBack;
    // A part whose link is lost before phase one is rolled back by its database.
    endEach(
        ParticipantState::Active, ParticipantState::Prepared,
        [](FirebirdTransaction &part) { part.rollback(); }, ParticipantState::RolledBack,
        ParticipantState::InDoubt);
}

// For callers that cannot pass a failure on: the destructor and participantLeaving(). They look at
// the phase themselves, so it is not checked here.
void FirebirdDistribution::rollbackQuietly() noexcept
{
    try {
        m_phase = Phase::RollingBack;
        endEach(
            ParticipantState::Active, ParticipantState::Prepared,
            [](FirebirdTransaction &part) { part.rollback(); }, ParticipantState::RolledBack,
            ParticipantState::InDoubt);
    } catch (...) {
        // Nobody is left to hear it: each part's state says what became of it.
    }
}

void FirebirdDistribution::endWhenSettled()
{
    // InDoubt counts as settled, because nothing more can be done for such a part through this
    // object.
    const bool settled
        = std::none_of(m_participants.begin(), m_participants.end(), [](const Participant &p) {
              return p.state == ParticipantState::Active || p.state == ParticipantState::Prepared;
          });
    if (!settled)
        return;
    // Changed before letting go, so that a participantLeaving() arriving meanwhile returns at
    // once.
    m_phase = Phase::Over;
    letGo();
}

// Brings the state of a session's part up to date when that session detaches or loses its link.
// Parts that are already Committed, RolledBack or InDoubt keep their state.
void FirebirdDistribution::participantLeaving(const FirebirdSession &session,
                                              bool linkLost) noexcept
{
    if (m_phase == Phase::NotBegun || m_phase == Phase::Over)
        return;
    // A session that has been destroyed locks to null and matches nothing.
    const auto leaving
        = std::find_if(m_participants.begin(), m_participants.end(),
                       [&](const Participant &p) { return p.session.lock().get() == &session; });
    if (leaving == m_participants.end())
        return;
    if (leaving->state == ParticipantState::Active && !linkLost) {
        // Firebird detaches no attachment with a transaction open; without this part the rest
        // can never be committed.
        rollbackQuietly();
        return;
    }
    // The other parts stay open here; the next prepare() finds this one no longer Active and
    // refuses, which leaves rollback() as the way out.
    if (leaving->state == ParticipantState::Active)
        leaving->state = ParticipantState::RolledBack;
    else if (leaving->state == ParticipantState::Prepared)
        leaving->state = ParticipantState::InDoubt;
    leaving->part->abandon();
    try {
        endWhenSettled();
    } catch (...) { }
}

// Clears the handles but keeps the participants with their states, so participantState() still
// answers after the end.
void FirebirdDistribution::letGo() noexcept
{
    for (Participant &participant : m_participants) {
        if (const auto session = participant.session.lock())
            session->leaveDistribution();
        // The destructor comes through here again after a normal end, when the parts are null
        // already.
        if (participant.part)
            participant.part->abandon();
    }
    // The coordinator first, which holds the parts, then the attachments they belong to.
    m_handle.reset();
    for (Participant &participant : m_participants) {
        participant.part.reset();
        participant.attachment.reset();
    }
}

} // namespace fbdriver
