#include "GroupSettlement.h"

#include "Connections.h"
#include "RecordedTransaction.h"
#include "RunSettlement.h"
#include "data/LimboTransactions.h"
#include "data/SQLConnection.h"

#include <algorithm>

namespace {

using Action = TPartSettlement::Action;

// What a database shows of its share before anything is settled there.
struct PartFinding
{
    // Set for a share whose transaction waits in limbo.
    std::optional<qint64> inLimbo;
    // What the database shows otherwise.
    std::optional<Action> found;
    QString words;
};

// What an earlier look did to the database of a connection, when it settled it.
std::optional<Action> settledEarlier(const TJournalRun &run, const QString &connection)
{
    for (const TPartSettlement &earlier : run.settlement) {
        if (earlier.connection == connection
            && (earlier.action == Action::Committed || earlier.action == Action::RolledBack))
            return earlier.action;
    }
    return std::nullopt;
}

} // namespace

std::optional<runproblem::PartUnsettled> TGroupSettlement::settle(TJournalRun &run,
                                                                  TJournalSession &session)
{
    // The run as the journal now tells it, held against every other program of the user's.
    if (std::optional<TJournalRun> now = TJournalReader(m_journal.path()).find(run.id))
        run = std::move(*now);
    if (run.outcome != TRunOutcome::Unknown || !run.isGroup())
        return std::nullopt;

    QList<PartFinding> findings;
    bool kept = run.commitDecided;
    // A database whose administrator rolled its share back by hand, against the decision.
    bool rolledBackThere = false;
    for (qsizetype part = 0; part < run.parts.size(); ++part) {
        const TRunPart &share = run.parts[part];
        PartFinding &finding = findings.emplaceBack();
        if (!share.witness) {
            finding.found = Action::Unreachable;
            continue;
        }
        // Settled by an earlier look, the database needs no other, and the record still says
        // what was done there.
        if (const std::optional<Action> earlier = settledEarlier(run, share.connection)) {
            finding.found = earlier;
            kept = kept || *earlier == Action::Committed;
            continue;
        }
        try {
            TSQLConnection &connection = m_connections.connection(share.connection);
            connection.open();
            if (TRecordedTransaction::databaseName(connection) != share.database) {
                finding.found = Action::Unreachable;
                finding.words = TRecordedTransaction::databaseName(connection);
                continue;
            }
            for (const TLimboTransaction &limbo : limbotransactions::list(connection)) {
                if (limbo.number != share.witness->transaction)
                    continue;
                if (limbo.state == TLimboTransaction::InLimbo) {
                    finding.inLimbo = limbo.number;
                } else if (limbo.state == TLimboTransaction::Committed) {
                    finding.found = Action::FoundKept;
                } else {
                    finding.found = Action::FoundNothing;
                    rolledBackThere = true;
                }
            }
            if (!finding.inLimbo && !finding.found) {
                switch (TRunSettlement(m_connections, m_journal).settle(run, part)) {
                case TRunSettlement::Finding::Kept:
                    finding.found = Action::FoundKept;
                    break;
                case TRunSettlement::Finding::KeptNothing:
                    finding.found = Action::FoundNothing;
                    break;
                case TRunSettlement::Finding::CommitUnderWay:
                case TRunSettlement::Finding::CannotTell:
                    // A share that changed no line tells nothing and needs nothing.
                    finding.found
                        = share.lineCount() == 0 ? Action::FoundNothing : Action::Unreachable;
                    break;
                }
            }
        } catch (const std::exception &failure) {
            finding.found = Action::Unreachable;
            finding.words = QString::fromUtf8(failure.what());
        }
        kept = kept || finding.found == Action::FoundKept;
    }

    QList<TPartSettlement> done;
    std::optional<runproblem::PartUnsettled> unsettled;
    for (qsizetype part = 0; part < run.parts.size(); ++part) {
        const PartFinding &finding = findings[part];
        TPartSettlement &settled = done.emplaceBack(
            TPartSettlement {run.parts[part].connection,
                             finding.found.value_or(Action::Unreachable), finding.words});
        if (finding.inLimbo) {
            try {
                m_connections.connection(settled.connection)
                    .settleLimboTransaction(*finding.inLimbo,
                                            kept ? sqldriver::LimboSettlement::Commit
                                                 : sqldriver::LimboSettlement::Rollback);
                settled.action = kept ? Action::Committed : Action::RolledBack;
            } catch (const std::exception &failure) {
                settled.action = Action::Unreachable;
                settled.words = QString::fromUtf8(failure.what());
            }
        }
        if (settled.action == Action::Unreachable && !unsettled)
            unsettled = runproblem::PartUnsettled {run.id, settled.connection, settled.words, kept};
    }

    // Kept as the databases show it: a decision to commit that every database had rolled back
    // kept nothing.
    const bool keptSomewhere
        = std::any_of(done.cbegin(), done.cend(), [](const TPartSettlement &each) {
              return each.action == Action::FoundKept || each.action == Action::Committed;
          });
    const bool keptInTheEnd = keptSomewhere || (kept && !rolledBackThere);
    const TRunOutcome outcome = unsettled
        ? TRunOutcome::Unknown
        : (keptInTheEnd ? TRunOutcome::Kept : TRunOutcome::Failed);
    // A look that changed nothing and settled nothing leaves the journal as it is.
    bool acted = false;
    for (qsizetype part = 0; part < run.parts.size(); ++part)
        acted = acted || (findings[part].inLimbo && done[part].action != Action::Unreachable);
    if (outcome != TRunOutcome::Unknown || acted)
        session.appendGroupSettlement(run.id, outcome, done);
    run.outcome = outcome;
    run.settled = outcome != TRunOutcome::Unknown;
    run.settlement = done;
    run.commitDecided = run.commitDecided || kept;
    return unsettled;
}
