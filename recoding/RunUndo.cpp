#include "RunUndo.h"

#include "Journal.h"
#include "JournalReader.h"
#include "RecordedTransaction.h"
#include "RunProof.h"
#include "RunSettlement.h"
#include "data/SQLConnection.h"
#include "data/SQLQuery.h"

#include <QHash>

namespace {

// A line changes back only while the version the database holds is the one proved to be the
// run's.
const QString RestoreStatement
    = QStringLiteral("update ACC_MAST set ACC_NO = :CODE, ACC_NAME = :NAME"
                     " where RDB$DB_KEY = :LINE_KEY and RDB$RECORD_VERSION = :VERSION");

// The refusal names this many lines at most, then counts the rest.
constexpr qsizetype namedObstacles = 100;

void bindValue(TParams &params, const QString &name, const std::optional<QByteArray> &value)
{
    if (value)
        params.setBytes(name, *value);
    else
        params.setNull(name);
}

// A line of the run that did not hold a version of the run's own transaction with what the run
// wrote: the version it holds, which a kept undo may stand for.
struct Detour
{
    qsizetype pair = 0;
    TLedgerLine line;
    TLineNow now;
    // The version whose code and name the line carries, as far as the undos tell.
    qint64 standsFor = 0;
};

class LineRestorer
{
public:
    explicit LineRestorer(TSQLConnection &connection)
    {
        m_restore.setSQLConnection(&connection);
        m_restore.sql().add(RestoreStatement);
    }

    // Puts the code and name the run found back, while the line holds that version.
    bool restore(const TLedgerLine &line, qint64 version)
    {
        bindValue(m_restore.params(), QStringLiteral("CODE"), line.code);
        bindValue(m_restore.params(), QStringLiteral("NAME"), line.name);
        m_restore.params().setBytes(QStringLiteral("LINE_KEY"), line.key);
        m_restore.params().setValue(QStringLiteral("VERSION"), QString::number(version));
        return m_restore.execSql() == 1;
    }

private:
    TSQLQuery m_restore;
};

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
    if (!run->witness)
        throw TRunFailure(NoWitness {id});
    // A record that keeps its database user keeps the digest of its lines too.
    if (!run->witness->user.isEmpty() && !run->lines)
        throw TRunFailure(
            RecordDisagrees {.run = id, .what = RecordDisagrees::What::DigestMissing});
}

// The kept undos of the run's database, by the number of their transaction.
QHash<qint64, TJournalRun> keptUndos(const TJournal &journal, const TRunWitness &database)
{
    QHash<qint64, TJournalRun> undos;
    TJournalReader reader(journal.path());
    while (!reader.atStart()) {
        for (const TJournalRun &run : reader.older(1000)) {
            if (!run.undoes.isEmpty() && run.outcome == TRunOutcome::Kept && run.witness
                && run.witness->databaseCreated == database.databaseCreated)
                undos.insert(run.witness->transaction, run);
        }
    }
    return undos;
}

// Follows each detour through the kept undos whose versions it holds: an undo that put back the
// code and name a version carried stands for that version. Ends when every detour stands for a
// version no kept undo wrote.
void followUndos(QList<Detour> &detours, const TJournal &journal, const TRunWitness &database)
{
    const QHash<qint64, TJournalRun> undos = keptUndos(journal, database);
    for (bool moved = true; moved;) {
        moved = false;
        QHash<qint64, QHash<QByteArray, qsizetype>> waiting;
        for (qsizetype i = 0; i < detours.size(); ++i) {
            if (!detours[i].now.gone && undos.contains(detours[i].standsFor))
                waiting[detours[i].standsFor].insert(detours[i].line.key, i);
        }
        for (auto undo = waiting.cbegin(); undo != waiting.cend(); ++undo) {
            const TJournalRun &kept = undos[undo.key()];
            TRunLinesReader lines(journal.linesPath(kept.id), kept.id);
            while (const std::optional<TLedgerLine> line = lines.next()) {
                const auto at = undo->constFind(line->key);
                if (at == undo->cend() || !line->restores)
                    continue;
                detours[*at].standsFor = *line->restores;
                moved = true;
            }
        }
    }
}

runproblem::LineInTheWay inTheWay(const Detour &detour, const TJournalPair &pair)
{
    return {
        .key = detour.line.key,
        .gone = detour.now.gone,
        .writtenBy = detour.now.version,
        .code = detour.now.code,
        .name = detour.now.name,
        .wroteCode = pair.newCode,
        .wroteName = pair.newName.value_or(QString()),
    };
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
        throw TRunFailure(runproblem::CommitUnderWay {run.id, run.witness->transaction});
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
    const TRunWitness &witness = *run->witness;
    const qint64 total = run->lineCount();
    // Whatever the record promises of its lines is checked before anything changes.
    TRunLinesReader::check(journal.linesPath(id), id, total, run->lines);

    TSQLConnection &connection = *m_data.SQLConnection1;
    connection.open();
    const QString database = TRecordedTransaction::databaseName(connection);
    if (database != run->database)
        throw TRunFailure(runproblem::OtherDatabase {
            .run = id,
            .recorded = run->database,
            .connection = connection.connectionName(),
            .current = database,
        });

    const std::unique_ptr<TJournalSession> session = journal.open(hooks.waiting);
    if (run->outcome == TRunOutcome::Unknown)
        settleFirst(connection, journal, *session, *run);

    TJournalRecord record;
    record.from = from;
    record.undoes = id;
    TRecordedTransaction(connection).run(*session, record, [&] {
        if (record.witness.databaseCreated != witness.databaseCreated)
            throw TRunFailure(runproblem::DatabaseReplaced {
                .run = id,
                .database = run->database,
                .createdThen = witness.databaseCreated,
                .createdNow = record.witness.databaseCreated,
            });

        const TRunProof proof(connection, *run);
        TLineLookup lookup(connection);
        LineRestorer restorer(connection);
        TRunLinesReader lines(journal.linesPath(id), id);
        QList<Detour> detours;
        qint64 done = 0;
        const auto restore = [&](const TLedgerLine &line, qint64 found) {
            if (!restorer.restore(line, found))
                return false;
            session->lines().append({line.key, line.code, line.name, found, line.version});
            if (hooks.progress)
                hooks.progress(++done, total);
            return true;
        };
        for (qsizetype pair = 0; pair < run->pairs.size(); ++pair) {
            record.pairs.append(
                {run->pairs[pair].newCode, run->pairs[pair].oldCode, std::nullopt, 0});
            for (qint64 i = 0; i < run->pairs[pair].lineCount; ++i) {
                // Checked before the undo, and again as it reads: the file may change meanwhile.
                const TLedgerLine line = lines.promised(total);
                ++record.pairs.last().lineCount;
                const TLineNow now = lookup.read(line.key);
                if (now.gone || now.version != witness.transaction
                    || !proof.carriesWhatRunWrote(pair, line, now.code, now.name)
                    || !restore(line, now.version))
                    detours.append({pair, line, now, now.version});
            }
        }
        lines.checkAtEnd(total, run->lines);
        if (detours.isEmpty())
            return;

        followUndos(detours, journal, witness);
        runproblem::LinesInTheWay refusal {
            .run = id, .runTransaction = witness.transaction, .total = total};
        for (const Detour &detour : std::as_const(detours)) {
            if (!detour.now.gone && detour.now.version != witness.transaction
                && detour.standsFor == witness.transaction
                && proof.carriesWhatRunWrote(detour.pair, detour.line, detour.now.code,
                                             detour.now.name)
                && restore(detour.line, detour.now.version))
                continue;
            if (refusal.count++ < namedObstacles)
                refusal.named.append(inTheWay(detour, run->pairs[detour.pair]));
        }
        if (refusal.count > 0)
            throw TRunFailure(refusal);
    });
    return {session->run(), total};
}
