#pragma once

#include "FirebirdClient.h"
#include "FirebirdTransaction.h"
#include "sqldriver/SqlDriver.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

namespace fbdriver {

class FirebirdSession;

// One transaction over the attachments of several sessions, started and prepared by the Firebird
// client's own coordinator (IDtc), so that phase one stores the client's own description of the
// whole in every database. Each session runs its statements in its own part of it; only this
// object ends a part.
//
// Phase two and rollback go to every part in turn, as the client's coordinator does, but on past
// a part that fails: the coordinator stops there, which would leave the parts after it prepared
// under attachments that stay open. What the ISQLDistributedTransaction contract promises is
// kept here; every failure is thrown after the participant it came from is noted
// (failedParticipant()).
class FirebirdDistribution : public std::enable_shared_from_this<FirebirdDistribution>
{
public:
    explicit FirebirdDistribution(std::shared_ptr<FirebirdClient> client);
    // Ends what the contract says a released transaction ends.
    ~FirebirdDistribution();

    FirebirdDistribution(const FirebirdDistribution &) = delete;
    FirebirdDistribution &operator=(const FirebirdDistribution &) = delete;

    // A null session stands for a connection that is not an open one of this driver.
    void begin(const std::vector<std::shared_ptr<FirebirdSession>> &sessions,
               const std::vector<sqldriver::TransIsolation> &isolations);
    void prepare();
    void commit();
    void rollback();

    // -1 when the last failure came from no participant, or none could be told.
    int failedParticipant() const { return m_failedParticipant; }
    // Throws OutOfRange for a participant that is not there.
    sqldriver::ParticipantState participantState(std::size_t participant) const;

    // Told by a session that it detaches (linkLost false) or lets go of its attachment.
    void participantLeaving(const FirebirdSession &session, bool linkLost) noexcept;

private:
    enum class Phase {
        NotBegun,
        Open,
        // Phase one completed everywhere.
        Prepared,
        // Phase one failed somewhere: only a rollback follows.
        PrepareFailed,
        Committing,
        RollingBack,
        Over,
    };

    struct Participant
    {
        std::weak_ptr<FirebirdSession> session;
        // Kept so that the client's objects of the part outlive a session that lets go first.
        Ref<Firebird::IAttachment> attachment;
        std::shared_ptr<FirebirdTransaction> part;
        sqldriver::ParticipantState state = sqldriver::ParticipantState::Active;
    };

    using State = sqldriver::ParticipantState;

    void requireBegun() const;
    // Starts a transaction on each attachment on its own and rolls it back.
    void tryEachStart(const std::vector<std::shared_ptr<FirebirdSession>> &sessions,
                      const std::vector<FirebirdTransaction::Parameters> &parameters);
    // The participant where phase one stopped, found from what each database shows.
    int findWherePrepareStopped(const Firebird::FbException &failure);
    bool linkAnswers(std::size_t participant) noexcept;
    // The state RDB$TRANSACTIONS shows for the part's transaction; 0 when it holds no row.
    int recordedState(std::size_t participant);
    // Ends each part in the states given with `end`; a part whose link is lost takes
    // `whenLost`. Throws the first failure after trying every part.
    template<typename End>
    void endEach(State from, State from2, End end, State done, State whenLost);
    void rollbackQuietly() noexcept;
    void endWhenSettled();
    // Lets go of every part and every client object, ending nothing.
    void letGo() noexcept;
    [[noreturn]] void failAt(int participant, std::exception_ptr failure);

    const std::shared_ptr<FirebirdClient> m_client;
    Phase m_phase = Phase::NotBegun;
    std::vector<Participant> m_participants;
    Ref<Firebird::ITransaction> m_handle;
    int m_failedParticipant = -1;
};

} // namespace fbdriver
