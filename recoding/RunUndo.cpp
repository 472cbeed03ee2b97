/*
 * An undo passes through stages that each may refuse it: the journal's record, the lines files,
 * the database behind each connection, the settling of an unknown outcome, and last the lines
 * themselves inside a recorded transaction. The journal session is opened before settling and
 * serves both the settled outcome and the undo's own record. Runs over one database and over
 * several take separate paths with the same order of checks.
 */
#include "RunUndo.h"

#include "Connections.h"
#include "GroupSettlement.h"
#include "Journal.h"
#include "JournalReader.h"
#include "RecordedGroupTransaction.h"
#include "RecordedTransaction.h"
#include "RunProof.h"
#include "RunSettlement.h"
#include "ShareUndo.h"
#include "data/SQLConnection.h"

namespace {

// Works from the journal's record alone, before a connection is opened. An Unknown outcome passes,
// since only the database can settle it. Later steps dereference each part's witness without
// asking, which is sound only because a part lacking one is refused here.
void refuseWhenRecordSays(const std::optional<TJournalRun> &run, const QString &id,
                          const TJournal &journal)
{
    using namespace runproblem;
    if (!run)
        throw TRunFailure(NoSuchRun {id, journal.path()});
    if (!run->undoes.isEmpty())
        throw TRunFailure(IsAnUndo {id, run->undoes});
    // The false says the journal itself held the failure; the refusals raised after settling
    // against the database pass true.
    if (run->outcome == TRunOutcome::Failed)
        throw TRunFailure(KeptNothing {id, false});
    if (!run->undoneBy.isEmpty())
        throw TRunFailure(UndoneAlready {id, run->undoneBy});
    for (const TRunPart &part : run->parts) {
        if (!part.witness)
            throw TRunFailure(NoWitness {id});
        // A record that keeps its database user keeps the digest of its lines too.
        if (!part.witness->user.isEmpty() && !part.lines)
            throw TRunFailure(
                RecordDisagrees {.run = id, .what = RecordDisagrees::What::DigestMissing});
    }
}

// An outcome the journal cannot tell is settled before the undo's own transaction: whether the
// run's transaction has ended must be asked before the lines are read.
void settleFirst(TConnections &connections, const TJournal &journal, TJournalSession &session,
                 const TJournalRun &run)
{
    switch (TRunSettlement(connections, journal).settle(run)) {
    case TRunSettlement::Finding::Kept:
        // Written at once, so the outcome stays known even if the undo is refused later on.
        session.appendSettledOutcome(run.id, TRunOutcome::Kept);
        return;
    case TRunSettlement::Finding::KeptNothing:
        // The outcome is recorded before the throw; otherwise the next attempt would have to
        // settle the run again.
        session.appendSettledOutcome(run.id, TRunOutcome::Failed);
        throw TRunFailure(runproblem::KeptNothing {run.id, true});
    case TRunSettlement::Finding::CommitUnderWay:
        throw TRunFailure(
            runproblem::CommitUnderWay {run.id, run.parts.first().witness->transaction});
    case TRunSettlement::Finding::CannotTell:
        // Each line is proved on its own.
        return;
    }
}

// The connection of the share names the database the share ran on.
void refuseOtherDatabase(TSQLConnection &connection, const TJournalRun &run, const TRunPart &share)
{
    const QString database = TRecordedTransaction::databaseName(connection);
    if (database != share.database)
        throw TRunFailure(runproblem::OtherDatabase {
            .run = run.id,
            .recorded = share.database,
            .connection = connection.connectionName(),
            .current = database,
        });
}

// The database the share's connection reaches now was made when the run's was.
void refuseReplacedDatabase(const TJournalRun &run, const TRunPart &share, const TRunPart &now)
{
    // Both witnesses are dereferenced: the run's was checked with its record, and the undo's must
    // be filled in by the time the recorded transaction calls its body.
    if (now.witness->databaseCreated != share.witness->databaseCreated)
        throw TRunFailure(runproblem::DatabaseReplaced {
            .run = run.id,
            .database = share.database,
            .createdThen = share.witness->databaseCreated,
            .createdNow = now.witness->databaseCreated,
        });
}

} // namespace

TRunUndo::Result TRunUndo::undo(const QString &typedRunId, const TJournal &journal,
                                const QString &from, const Hooks &hooks)
{
    const QString id = TJournal::canonicalRunId(typedRunId);
    const std::optional<TJournalRun> run = TJournalReader(journal.path()).find(id);
    refuseWhenRecordSays(run, id, journal);
    // Whatever the record promises of its lines is checked before anything changes.
    for (qsizetype part = 0; part < run->parts.size(); ++part) {
        const TRunPart &share = run->parts[part];
        // All shares are checked before the first connection is opened, so a damaged file of the
        // last share stops the undo as early as one of the first.
        TRunLinesReader::check(journal.linesPath(id, part, run->parts.size()), id,
                               share.lineCount(), share.lines);
    }
    return run->isGroup() ? undoGroup(*run, journal, from, hooks)
                          : undoOne(*run, journal, from, hooks);
}

TRunUndo::Result TRunUndo::undoOne(const TJournalRun &run, const TJournal &journal,
                                   const QString &from, const Hooks &hooks)
{
    const QString &id = run.id;
    const TRunPart &share = run.parts.first();
    const qint64 total = share.lineCount();
    TSQLConnection &connection = m_connections.connection(share.connection);
    connection.open();
    // Must come before settling: settle answers a database of another name with CannotTell, which
    // would let the undo go on instead of naming the mismatch.
    refuseOtherDatabase(connection, run, share);

    const std::unique_ptr<TJournalSession> session = journal.open(hooks.waiting);
    // Settling begins and ends its own transaction on this same connection, so it has to finish
    // before the recorded one starts.
    if (run.outcome == TRunOutcome::Unknown)
        settleFirst(m_connections, journal, *session, run);

    TJournalRecord record;
    record.from = from;
    record.undoes = id;
    TShareUndo::Progress progress {hooks.progress, 0, total};
    // The creation check sits inside the body because it compares the witness of the undo's own
    // record, and it comes before the first line is changed. An exception from either step leaves
    // the body, so the undo never reaches its result.
    TRecordedTransaction(connection).run(*session, record, [&] {
        refuseReplacedDatabase(run, share, record.parts.first());
        TShareUndo(connection, journal, run, 0)
            .undo(session->lines(), record.parts.first(), progress);
    });
    return {session->run(), total};
}

// Takes the run by value because settling a group writes the outcome into it; the caller's copy
// stays as the journal gave it.
TRunUndo::Result TRunUndo::undoGroup(TJournalRun run, const TJournal &journal, const QString &from,
                                     const Hooks &hooks)
{
    QStringList names;
    for (const TRunPart &share : std::as_const(run.parts))
        names.append(share.connection);
    m_connections.openDistinct(names);
    QList<TSQLConnection *> connections;
    for (const TRunPart &share : std::as_const(run.parts)) {
        // Appended in the order of the parts, so that one index finds a share, its connection and
        // its place in the undo's record.
        connections.append(&m_connections.connection(share.connection));
        refuseOtherDatabase(*connections.last(), run, share);
    }

    const std::unique_ptr<TJournalSession> session = journal.open(hooks.waiting);
    if (run.outcome == TRunOutcome::Unknown) {
        // A group is stricter than a run on one database: a share that cannot be settled refuses
        // the undo, where the single path goes on and proves each line on its own.
        if (const auto unsettled = TGroupSettlement(m_connections, journal).settle(run, *session))
            throw TRunFailure(*unsettled);
        // Reads the outcome that settle has just put into the local copy.
        if (run.outcome == TRunOutcome::Failed)
            throw TRunFailure(runproblem::KeptNothing {run.id, true});
    }

    TJournalRecord record;
    record.from = from;
    record.undoes = run.id;
    // One counter serves all the shares. With shares of 300 and 200 lines the total is 500, and
    // the first line put back in the second share reports 301.
    TShareUndo::Progress progress {hooks.progress, 0, run.lineCount()};
    TRecordedGroupTransaction(connections).run(*session, record, [&](qsizetype part) {
        refuseReplacedDatabase(run, run.parts[part], record.parts[part]);
        // Each share writes to the lines file of its own part and swaps codes in its own part of
        // the record. A refusal in a later share comes after earlier ones have changed lines, so
        // those changes depend on the group transaction to be taken back.
        TShareUndo(*connections[part], journal, run, part)
            .undo(session->lines(part, run.parts.size()), record.parts[part], progress);
    });
    return {session->run(), run.lineCount()};
}
