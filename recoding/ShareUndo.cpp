#include "ShareUndo.h"

#include "RunLines.h"
#include "RunProof.h"
#include "data/SQLConnection.h"
#include "data/SQLDataSet.h"

#include <QHash>

namespace {

// The refusal names this many lines at most, then counts the rest.
constexpr qsizetype namedObstacles = 100;

// One block puts a batch of lines back, each only while the version the database holds is the
// one proved to be the run's; it gives back the places of the lines it could not. Keys left over
// are bound null and change nothing. (The block's own variables are written :"K0", which is no
// parameter of the statement's text.)
QString batchRestoreBlock()
{
    QStringList inputs;
    QStringList restores;
    for (qsizetype i = 0; i < TLineLookup::BatchSize; ++i) {
        inputs.append(QStringLiteral("K%1 char(8) character set octets = :K%1, V%1 bigint = :V%1,"
                                     " C%1 type of column ACC_MAST.ACC_NO = :C%1,"
                                     " N%1 type of column ACC_MAST.ACC_NAME = :N%1")
                          .arg(i));
        restores.append(
            QStringLiteral("update ACC_MAST set ACC_NO = :\"C%1\", ACC_NAME = :\"N%1\""
                           " where RDB$DB_KEY = :\"K%1\" and RDB$RECORD_VERSION = :\"V%1\";"
                           " if (row_count = 0) then begin I = %1; suspend; end")
                .arg(i));
    }
    return QStringLiteral("execute block (%1) returns (I integer) as begin %2 end")
        .arg(inputs.join(QStringLiteral(", ")), restores.join(u' '));
}

void bindValue(TParam &param, const std::optional<QByteArray> &value)
{
    if (value)
        param.setBytes(*value);
    else
        param.setNull();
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

// A line to put back to the code and name the run found, while it holds the version found.
struct Restore
{
    TLedgerLine line;
    qint64 version = 0;
};

class LineRestorer
{
public:
    explicit LineRestorer(TSQLConnection &connection)
    {
        m_restore.setSQLConnection(&connection);
        m_restore.setCommandText(batchRestoreBlock());
        // Found once: a block has some hundred parameters, set again for every batch.
        const TParams &params = m_restore.params();
        for (qsizetype i = 0; i < TLineLookup::BatchSize; ++i) {
            const QString at = QString::number(i);
            m_places.append({params.indexOf(u'K' + at), params.indexOf(u'V' + at),
                             params.indexOf(u'C' + at), params.indexOf(u'N' + at)});
        }
    }

    // Puts each line back while it holds its version, a batch a call; tells which it did.
    QList<bool> restore(const QList<Restore> &lines)
    {
        QList<bool> restored;
        for (qsizetype from = 0; from < lines.size(); from += TLineLookup::BatchSize) {
            const QList<Restore> batch = lines.mid(from, TLineLookup::BatchSize);
            TParams &params = m_restore.params();
            for (qsizetype i = 0; i < TLineLookup::BatchSize; ++i) {
                const Places &places = m_places[i];
                const Restore *line = i < batch.size() ? &batch[i] : nullptr;
                if (line)
                    params.at(places.key).setBytes(line->line.key);
                else
                    params.at(places.key).setNull();
                params.at(places.version).setValue(QString::number(line ? line->version : 0));
                bindValue(params.at(places.code), line ? line->line.code : std::nullopt);
                bindValue(params.at(places.name), line ? line->line.name : std::nullopt);
            }
            QList<bool> done(batch.size(), true);
            m_restore.open();
            for (; !m_restore.eof(); m_restore.next()) {
                const qint64 at = m_restore.fieldValue(0).utf8.toLongLong();
                if (at >= 0 && at < done.size())
                    done[at] = false;
            }
            m_restore.close();
            restored += done;
        }
        return restored;
    }

private:
    // Where a line's parameters are in the block's.
    struct Places
    {
        qsizetype key;
        qsizetype version;
        qsizetype code;
        qsizetype name;
    };

    TSQLDataSet m_restore;
    QList<Places> m_places;
};

// A kept undo's share of the run's database.
struct KeptUndo
{
    QString id;
    qsizetype part = 0;
    qsizetype parts = 1;
};

// The kept undos of the run's database, by the number of their transaction there.
QHash<qint64, KeptUndo> keptUndos(const TJournal &journal, const TRunWitness &database)
{
    QHash<qint64, KeptUndo> undos;
    TJournalReader reader(journal.path());
    while (!reader.atStart()) {
        for (const TJournalRun &run : reader.older(1000)) {
            if (run.undoes.isEmpty() || run.outcome != TRunOutcome::Kept)
                continue;
            for (qsizetype part = 0; part < run.parts.size(); ++part) {
                const std::optional<TRunWitness> &witness = run.parts[part].witness;
                if (witness && witness->databaseCreated == database.databaseCreated)
                    undos.insert(witness->transaction, {run.id, part, run.parts.size()});
            }
        }
    }
    return undos;
}

// Follows each detour through the kept undos whose versions it holds: an undo that put back the
// code and name a version carried stands for that version. Ends when every detour stands for a
// version no kept undo wrote.
void followUndos(QList<Detour> &detours, const TJournal &journal, const TRunWitness &database)
{
    const QHash<qint64, KeptUndo> undos = keptUndos(journal, database);
    for (bool moved = true; moved;) {
        moved = false;
        QHash<qint64, QHash<QByteArray, qsizetype>> waiting;
        for (qsizetype i = 0; i < detours.size(); ++i) {
            if (!detours[i].now.gone && undos.contains(detours[i].standsFor))
                waiting[detours[i].standsFor].insert(detours[i].line.key, i);
        }
        for (auto undo = waiting.cbegin(); undo != waiting.cend(); ++undo) {
            const KeptUndo &kept = undos[undo.key()];
            TRunLinesReader lines(journal.linesPath(kept.id, kept.part, kept.parts), kept.id);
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

} // namespace

TShareUndo::TShareUndo(TSQLConnection &connection, const TJournal &journal, const TJournalRun &run,
                       qsizetype part)
    : m_connection(connection)
    , m_journal(journal)
    , m_run(run)
    , m_part(part)
{ }

void TShareUndo::undo(TRunLinesWriter &undoLines, TRunPart &undoShare, Progress &progress)
{
    const TRunPart &share = m_run.parts.at(m_part);
    const TRunWitness &witness = *share.witness;
    const qint64 total = share.lineCount();
    const TRunProof proof(m_connection, m_run, share);
    TLineLookup lookup(m_connection);
    LineRestorer restorer(m_connection);
    TRunLinesReader lines(m_journal.linesPath(m_run.id, m_part, m_run.parts.size()), m_run.id);
    QList<Detour> detours;
    // Puts back the lines proved to be the run's; those the database would not take back are
    // detours too.
    const auto restore = [&](const QList<Detour> &proved) {
        QList<Restore> batch;
        for (const Detour &line : proved)
            batch.append({line.line, line.now.version});
        const QList<bool> restored = restorer.restore(batch);
        for (qsizetype i = 0; i < proved.size(); ++i) {
            const Detour &line = proved[i];
            if (!restored[i]) {
                detours.append(line);
                continue;
            }
            undoLines.append({line.line.key, line.line.code, line.line.name, line.now.version,
                              line.line.version});
            if (progress.report)
                progress.report(++progress.done, progress.total);
        }
    };
    QList<Detour> batch;
    const auto takeBatch = [&] {
        QList<QByteArray> keys;
        for (const Detour &line : std::as_const(batch))
            keys.append(line.line.key);
        const QList<TLineNow> now = lookup.read(keys);
        QList<Detour> proved;
        for (qsizetype i = 0; i < batch.size(); ++i) {
            Detour line = batch[i];
            line.now = now[i];
            line.standsFor = now[i].version;
            const bool runs = !now[i].gone && now[i].version == witness.transaction
                && proof.carriesWhatRunWrote(line.pair, line.line, now[i].code, now[i].name);
            (runs ? proved : detours).append(line);
        }
        restore(proved);
        batch.clear();
    };
    undoShare.pairs.clear();
    for (qsizetype pair = 0; pair < share.pairs.size(); ++pair) {
        undoShare.pairs.append(
            {share.pairs[pair].newCode, share.pairs[pair].oldCode, std::nullopt, 0});
        for (qint64 i = 0; i < share.pairs[pair].lineCount; ++i) {
            // Checked before the undo, and again as it reads: the file may change meanwhile.
            batch.append({pair, lines.promised(total), {}, 0});
            ++undoShare.pairs.last().lineCount;
            if (batch.size() == TLineLookup::BatchSize)
                takeBatch();
        }
    }
    if (!batch.isEmpty())
        takeBatch();
    lines.checkAtEnd(total, share.lines);
    if (detours.isEmpty())
        return;

    // Lines that carry a kept undo's version stand for what that undo put back.
    QList<Detour> inTheWayOfTheUndo = std::exchange(detours, {});
    followUndos(inTheWayOfTheUndo, m_journal, witness);
    QList<Detour> proved;
    for (const Detour &detour : std::as_const(inTheWayOfTheUndo)) {
        const bool runs = !detour.now.gone && detour.now.version != witness.transaction
            && detour.standsFor == witness.transaction
            && proof.carriesWhatRunWrote(detour.pair, detour.line, detour.now.code,
                                         detour.now.name);
        (runs ? proved : detours).append(detour);
    }
    restore(proved);
    if (detours.isEmpty())
        return;
    runproblem::LinesInTheWay refusal {
        .run = m_run.id, .runTransaction = witness.transaction, .total = m_run.lineCount()};
    if (m_run.isGroup())
        refusal.connection = share.connection;
    refusal.count = detours.size();
    for (qsizetype i = 0; i < std::min(detours.size(), namedObstacles); ++i)
        refusal.named.append(inTheWay(detours[i], share.pairs[detours[i].pair]));
    throw TRunFailure(refusal);
}
