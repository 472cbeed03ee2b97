#include "RunUndo.h"

#include "Journal.h"
#include "JournalReader.h"
#include "RecordedTransaction.h"
#include "RunProof.h"
#include "RunSettlement.h"
#include "ShareUndo.h"
#include "data/SQLConnection.h"

namespace {

void refuseWhenRecordSays(const std::optional<TJournalRun> &run, const QString &id,
                          const TJournal &journal)
{
    using namespace runproblem;
    if (!run)
        throw TRunFailure(NoSuchRun {id, journal.path()});
    if (!run->undoes.isEmpty())
        throw TRunFailure(IsAnUndo {id, run->undoes});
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
void settleFirst(TSQLConnection &connection, const TJournal &journal, TJournalSession &session,
                 const TJournalRun &run)
{
    switch (TRunSettlement(connection, journal).settle(run)) {
    case TRunSettlement::Finding::Kept:
        session.appendSettledOutcome(run.id, TRunOutcome::Kept);
        return;
    case TRunSettlement::Finding::KeptNothing:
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

} // namespace

TRunUndo::Result TRunUndo::undo(const QString &typedRunId, const TJournal &journal,
                                const QString &from, const Hooks &hooks)
{
    const QString id = TJournal::canonicalRunId(typedRunId);
    const std::optional<TJournalRun> run = TJournalReader(journal.path()).find(id);
    refuseWhenRecordSays(run, id, journal);
    const TRunPart &share = run->parts.first();
    const TRunWitness &witness = *share.witness;
    const qint64 total = share.lineCount();
    // Whatever the record promises of its lines is checked before anything changes.
    TRunLinesReader::check(journal.linesPath(id), id, total, share.lines);

    TSQLConnection &connection = *m_data.SQLConnection1;
    connection.open();
    const QString database = TRecordedTransaction::databaseName(connection);
    if (database != share.database)
        throw TRunFailure(runproblem::OtherDatabase {
            .run = id,
            .recorded = share.database,
            .connection = connection.connectionName(),
            .current = database,
        });

    const std::unique_ptr<TJournalSession> session = journal.open(hooks.waiting);
    if (run->outcome == TRunOutcome::Unknown)
        settleFirst(connection, journal, *session, *run);

    TJournalRecord record;
    record.from = from;
    record.undoes = id;
    TShareUndo::Progress progress {hooks.progress, 0, total};
    TRecordedTransaction(connection).run(*session, record, [&] {
        const TRunWitness &now = *record.parts.first().witness;
        if (now.databaseCreated != witness.databaseCreated)
            throw TRunFailure(runproblem::DatabaseReplaced {
                .run = id,
                .database = share.database,
                .createdThen = witness.databaseCreated,
                .createdNow = now.databaseCreated,
            });
        TShareUndo(connection, journal, *run, 0)
            .undo(session->lines(), record.parts.first(), progress);
    });
    return {session->run(), total};
}
