#include "RecordedGroupTransaction.h"

#include "RecordedTransaction.h"
#include "RunInterruption.h"
#include "data/DistributedTransaction.h"
#include "data/SQLConnection.h"

#include <list>

namespace {

using sqldriver::ParticipantState;

// The system's request that the program end, seen by every database of the run.
class GroupInterruption
{
public:
    explicit GroupInterruption(const QList<TSQLConnection *> &connections)
    {
        for (TSQLConnection *connection : connections)
            m_each.emplace_back(*connection);
    }

private:
    std::list<TRunInterruption> m_each;
};

// What failed the run, naming the database it came from; `current` is the share being worked on
// when the failure came from none of the transaction's own steps.
TRunProblem problemIn(const std::exception &failure, const QList<TSQLConnection *> &connections,
                      qsizetype current)
{
    if (const std::optional<runproblem::Stopped> stop = TRunInterruption::stop())
        return *stop;
    if (dynamic_cast<const TRunFailure *>(&failure))
        return problemOf(failure);
    qsizetype participant = current;
    if (const auto *origin = dynamic_cast<const TParticipantOrigin *>(&failure))
        participant = origin->participant();
    if (participant < 0 || participant >= connections.size())
        return problemOf(failure);
    return runproblem::PartFailed {connections[participant]->connectionName(),
                                   QString::fromUtf8(failure.what())};
}

// Whether a database may still hold the run's part in limbo after the rollback.
bool anyLeftInLimbo(TDistributedTransaction &group)
{
    for (qsizetype i = 0; i < group.size(); ++i) {
        const ParticipantState state = group.participantState(i);
        if (state == ParticipantState::Prepared || state == ParticipantState::InDoubt)
            return true;
    }
    return false;
}

} // namespace

void TRecordedGroupTransaction::run(TJournalSession &session, TJournalRecord &record,
                                    const std::function<void(qsizetype)> &work,
                                    const std::function<void(Step)> &atStep)
{
    const auto step = [&](Step reached) {
        if (atStep)
            atStep(reached);
    };
    // Every share names its database from the start, also one a failure leaves untouched.
    record.parts.resize(m_connections.size());
    for (qsizetype i = 0; i < m_connections.size(); ++i) {
        record.parts[i].connection = m_connections[i]->connectionName();
        record.parts[i].database = TRecordedTransaction::databaseName(*m_connections[i]);
    }
    TDistributedTransaction group(m_connections);
    bool recorded = false;
    qsizetype current = -1;
    try {
        // Once decided, the run goes on to its end: phase two is what a request to end waits for.
        const GroupInterruption interruption(m_connections);
        TRunInterruption::check();
        group.begin(sqldriver::RepeatableRead);
        for (current = 0; current < m_connections.size(); ++current) {
            TSQLConnection &connection = *m_connections[current];
            record.parts[current].witness = TRecordedTransaction::readWitness(connection);
            work(current);
            TRunInterruption::check();
        }
        current = -1;
        session.appendRecord(record);
        recorded = true;
        step(Step::BeforePrepare);
        TRunInterruption::check();
        group.prepare();
        step(Step::AfterPrepare);
        TRunInterruption::check();
        session.appendDecision();
    } catch (const std::exception &failure) {
        const TRunProblem problem = problemIn(failure, m_connections, current);
        group.rollbackAfterFailure();
        const auto *runFailure = dynamic_cast<const TRunFailure *>(&failure);
        if (recorded) {
            // A database the rollback could not reach holds the run in limbo, to be rolled back
            // when the journal is next looked at: the outcome is not known until then.
            const TRunOutcome outcome
                = anyLeftInLimbo(group) ? TRunOutcome::Unknown : TRunOutcome::Failed;
            recordFailure(problem, [&] { session.appendOutcome(outcome, problem); });
        } else if (!runFailure || !runFailure->journalProblem()) {
            recordFailure(problem, [&] { session.appendRecord(record, problem); });
        } else {
            session.discardLines();
        }
        if (runFailure && !std::holds_alternative<runproblem::Stopped>(problem))
            throw;
        throw TRunFailure(problem);
    }

    step(Step::AfterDecision);
    try {
        group.commit();
    } catch (const std::exception &failure) {
        // Kept by the decision: a database phase two did not reach waits in limbo, to be
        // committed when the journal is next looked at.
        const TRunProblem problem = problemIn(failure, m_connections, -1);
        const auto *part = std::get_if<runproblem::PartFailed>(&problem);
        const runproblem::PartUnsettled unsettled {
            session.run(), part ? part->connection : QString(),
            part ? part->words : QString::fromUtf8(failure.what()), true};
        group.rollbackAfterFailure();
        recordFailure(unsettled, [&] { session.appendOutcome(TRunOutcome::Unknown, unsettled); });
        throw TRunFailure(unsettled);
    }
    try {
        session.appendOutcome(TRunOutcome::Kept);
    } catch (const TRunFailure &failure) {
        throw TRunFailure(runproblem::KeptUnrecorded {session.run()}, failure.journalProblem());
    }
}

void TRecordedGroupTransaction::dryRun(const std::function<void(qsizetype)> &work)
{
    TDistributedTransaction group(m_connections);
    qsizetype current = -1;
    try {
        const GroupInterruption interruption(m_connections);
        TRunInterruption::check();
        group.begin(sqldriver::RepeatableRead);
        for (current = 0; current < m_connections.size(); ++current)
            work(current);
    } catch (const std::exception &failure) {
        const TRunProblem problem = problemIn(failure, m_connections, current);
        group.rollbackAfterFailure();
        if (dynamic_cast<const TRunFailure *>(&failure)
            && !std::holds_alternative<runproblem::Stopped>(problem))
            throw;
        throw TRunFailure(problem);
    }
    group.rollback();
}
