/*
 * Undoes a run in two passes inside one recorded transaction. The first updates each line on
 * condition that it still holds the run's own version; lines that fail become detours, which are
 * read, followed back through earlier undos, and tried again with the version they hold now. Lines
 * put back are appended to the undo's own lines file with the version they held and the one they
 * stand for again, which is what a later undo follows. A detour that cannot be put back makes the
 * work throw, so the undo is all or nothing.
 */
#include "RunUndo.h"

#include "Journal.h"
#include "JournalReader.h"
#include "RecordedTransaction.h"
#include "RunSettlement.h"
#include "core/Failure.h"
#include "data/SQLConnection.h"
#include "data/SQLDataSet.h"
#include "data/SQLQuery.h"

#include <QHash>
#include <QSet>

namespace {

// A line changes back only while the version the database holds is the one proved to be the
// run's.
const QString RestoreStatement
    = QStringLiteral("update ACC_MAST set ACC_NO = :CODE, ACC_NAME = :NAME"
                     " where RDB$DB_KEY = :LINE_KEY and RDB$RECORD_VERSION = :VERSION");
const QString LineQuery = QStringLiteral(
    "select RDB$RECORD_VERSION, ACC_NO, ACC_NAME from ACC_MAST where RDB$DB_KEY = :LINE_KEY");

// The failure names this many lines at most, then counts the rest.
constexpr qsizetype namedObstacles = 100;

// An absent value is bound as null and an empty one as empty text, so the two stay distinct when
// they are put back.
void bindValue(TParams &params, const QString &name, const std::optional<QByteArray> &value)
{
    if (value)
        params.setBytes(name, *value);
    else
        params.setNull(name);
}

// Copies the bytes out of the view, because readCurrent closes the data set while the detour lives
// on.
std::optional<QByteArray> bytesOf(const TSQLDataSet::Value &value)
{
    if (value.isNull)
        return std::nullopt;
    return value.utf8.toByteArray();
}

// A line of the run that did not hold a version of the run's own transaction: the version it
// holds, which a kept undo may stand for, and what it carries, should it have to be named.
struct Detour
{
    // Index into the run's pairs, needed to say what the run wrote if the line has to be named.
    qsizetype pair = 0;
    TLedgerLine line;
    bool gone = false;
    // Not only for the message: the second attempt to restore the line uses it as the version to
    // match.
    qint64 found = 0;
    // The version whose code and name the line carries, as far as the undos tell.
    qint64 standsFor = 0;
    std::optional<QByteArray> code;
    std::optional<QByteArray> name;
};

// The two statements of the undo, prepared once for all its lines.
class LineRestorer
{
public:
    explicit LineRestorer(TSQLConnection &connection)
    {
        m_restore.setSQLConnection(&connection);
        m_restore.sql().add(RestoreStatement);
        m_current.setSQLConnection(&connection);
        m_current.setCommandText(LineQuery);
    }

    // Puts the code and name the run found back, while the line holds that version.
    bool restore(const TLedgerLine &line, qint64 version)
    {
        bindValue(m_restore.params(), QStringLiteral("CODE"), line.code);
        bindValue(m_restore.params(), QStringLiteral("NAME"), line.name);
        m_restore.params().setBytes(QStringLiteral("LINE_KEY"), line.key);
        m_restore.params().setValue(QStringLiteral("VERSION"), QString::number(version));
        // No row updated means that the row is gone or holds another version; readCurrent tells
        // which.
        return m_restore.execSql() == 1;
    }

    // What the line holds now.
    void readCurrent(Detour &detour)
    {
        m_current.params().setBytes(QStringLiteral("LINE_KEY"), detour.line.key);
        m_current.open();
        detour.gone = m_current.eof();
        if (!detour.gone) {
            detour.found = QByteArrayView(m_current.fieldValue(0).utf8).toLongLong();
            detour.code = bytesOf(m_current.fieldValue(1));
            detour.name = bytesOf(m_current.fieldValue(2));
        }
        // The starting point for followUndos, which moves standsFor back and leaves found as it
        // was read.
        detour.standsFor = detour.found;
        m_current.close();
    }

private:
    TSQLQuery m_restore;
    TSQLDataSet m_current;
};

// Once this returns, the run exists and has a witness, and undo() dereferences both without
// another check. A run of unknown outcome passes, as only the database can decide it.
void refuseWhenRecordSays(const std::optional<TJournalRun> &run, const QString &id,
                          const TJournal &journal)
{
    if (!run)
        throw TFailure(
            QStringLiteral("There is no run %1 in the journal %2.").arg(id, journal.path()));
    if (!run->undoes.isEmpty())
        throw TFailure(QStringLiteral("Run %1 is the undo of run %2; it cannot be undone itself.")
                           .arg(id, run->undoes));
    if (run->outcome == TRunOutcome::Failed)
        throw TFailure(
            QStringLiteral("Run %1 failed and kept nothing; there is nothing to undo.").arg(id));
    if (!run->undoneBy.isEmpty())
        throw TFailure(
            QStringLiteral("Run %1 has been undone already, by run %2.").arg(id, run->undoneBy));
    if (!run->witness)
        throw TFailure(QStringLiteral("Run %1 was recorded before the journal kept what proves a "
                                      "run's lines; it cannot be undone.")
                           .arg(id));
}

// The kept undos of the run's database, by the number of their transaction.
QHash<qint64, TJournalRun> keptUndos(const TJournal &journal, const TRunWitness &database)
{
    // The whole journal is read, since any run recorded in it may be an undo that wrote one of the
    // lines.
    QHash<qint64, TJournalRun> undos;
    TJournalReader reader(journal.path());
    while (!reader.atStart()) {
        for (const TJournalRun &run : reader.older(1000)) {
            // Transaction numbers of different databases can coincide, so an undo counts only when
            // its database was created at the same moment.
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
    // Suppose run A wrote a line as transaction 50, run B as 60, and the undo of B as 70. The line
    // holds 70, and the undo's record of it says it restores 50, so the line stands for A's
    // version and A can be undone. If run C then wrote it as 80 and was undone as 90, that undo
    // restores 70, and two rounds lead from 90 through 70 to 50.
    const QHash<qint64, TJournalRun> undos = keptUndos(journal, database);
    for (bool moved = true; moved;) {
        moved = false;
        // Detours are grouped by the version they stand for, then by key, so that a round reads
        // the lines file of each undo once, however many detours wait on it.
        QHash<qint64, QHash<QByteArray, qsizetype>> waiting;
        for (qsizetype i = 0; i < detours.size(); ++i) {
            if (!detours[i].gone && undos.contains(detours[i].standsFor))
                waiting[detours[i].standsFor].insert(detours[i].line.key, i);
        }
        for (auto undo = waiting.cbegin(); undo != waiting.cend(); ++undo) {
            const QString id = undos.value(undo.key()).id;
            TRunLinesReader lines(journal.linesPath(id), id);
            while (const std::optional<TLedgerLine> line = lines.next()) {
                const auto at = undo->constFind(line->key);
                // The undo may have touched lines that are not detours here, and a line that
                // records no restored version gives nothing to follow.
                if (at == undo->cend() || !line->restores)
                    continue;
                detours[*at].standsFor = *line->restores;
                // Only a real step asks for another round, so a detour its undo has no line for
                // does not by itself keep the loop going.
                moved = true;
            }
        }
    }
}

QString obstacle(const Detour &detour, const TJournalPair &pair, qint64 transaction)
{
    if (detour.gone)
        return QStringLiteral("%1: no longer there").arg(detour.line.identity());
    // The codes and names go in through one arg() call, so a percent sign followed by a digit in
    // one of them is not taken for a placeholder.
    return QStringLiteral("%1: changed since the run, by transaction %2 (the run's was %3); it "
                          "carries %4 %5, where the run wrote %6 %7")
        .arg(detour.line.identity())
        .arg(detour.found)
        .arg(transaction)
        .arg(TLedgerLine::shown(detour.code), TLedgerLine::shown(detour.name), pair.newCode,
             pair.newName.value_or(QString()));
}

} // namespace

TRunUndo::Result TRunUndo::undo(const QString &typedRunId, const TJournal &journal,
                                const QString &from, const Hooks &hooks)
{
    const QString id = TJournal::canonicalRunId(typedRunId);
    const std::optional<TJournalRun> run = TJournalReader(journal.path()).find(id);
    // The refusals the journal alone can decide come before the connection is opened.
    refuseWhenRecordSays(run, id, journal);
    const TRunWitness &witness = *run->witness;

    TSQLConnection &connection = *m_data.SQLConnection1;
    connection.open();
    const QString database = TRecordedTransaction::databaseName(connection);
    if (database != run->database)
        throw TFailure(QStringLiteral("Run %1 changed the database %2, but the connection "
                                      "Halvane names %3 now; nothing was changed.")
                           .arg(id, run->database, database));

    const std::unique_ptr<TJournalSession> session = journal.open(hooks.waiting);
    const qint64 total = run->lineCount();
    TJournalRecord record;
    record.from = from;
    record.undoes = id;
    // The work compares record.witness, so that must be filled in by the time the work is called.
    // The messages below promise that nothing was changed, which holds only while an exception
    // from the work keeps the transaction from being committed.
    TRecordedTransaction(connection).run(*session, record, [&] {
        if (record.witness.databaseCreated != witness.databaseCreated)
            throw TFailure(QStringLiteral("Run %1 changed the database %2 as it was made at %3, "
                                          "but the database there now was made at %4 (restored "
                                          "from a backup, or replaced): no line can be proved "
                                          "to be the run's, so nothing was changed.")
                               .arg(id, run->database, witness.databaseCreated,
                                    record.witness.databaseCreated));
        // A run that stays unknown goes on like a kept one, because each line must still prove by
        // its version that it is the run's.
        if (run->outcome == TRunOutcome::Unknown) {
            const std::optional<TRunOutcome> settled
                = TRunSettlement(connection, journal).settle(*run);
            // Written before the refusal below, so that a run shown to have failed is refused from
            // the journal alone the next time.
            if (settled)
                session->appendSettledOutcome(id, *settled);
            if (settled == TRunOutcome::Failed)
                throw TFailure(QStringLiteral("Run %1 kept nothing, as the database shows; there "
                                              "is nothing to undo.")
                                   .arg(id));
        }

        LineRestorer restorer(connection);
        TRunLinesReader lines(journal.linesPath(id), id);
        QList<Detour> detours;
        qint64 done = 0;
        const auto restored = [&](const TLedgerLine &line, qint64 found) {
            // The fourth value is the version the line held just before this undo, the fifth the
            // one whose code and name it carries again. If the run found version 40 and wrote 50,
            // they are 50 and 40; for a line reached through an undo numbered 70, they are 70 and
            // 40.
            session->lines().append({line.key, line.code, line.name, found, line.version});
            if (hooks.progress)
                hooks.progress(++done, total);
        };
        for (qsizetype pair = 0; pair < run->pairs.size(); ++pair) {
            // The pair is turned round: a run that changed 100 to 200 is recorded here as 200 to
            // 100. Its count starts at zero and grows as lines are read.
            record.pairs.append(
                {run->pairs[pair].newCode, run->pairs[pair].oldCode, std::nullopt, 0});
            // The lines file does not say where a pair ends; the counts divide it, so it must be
            // read in the order of the pairs.
            for (qint64 i = 0; i < run->pairs[pair].lineCount; ++i) {
                const std::optional<TLedgerLine> line = lines.next();
                if (!line)
                    throw TFailure(QStringLiteral("The journal's record of run %1 is incomplete "
                                                  "(its lines file ends early); it cannot be "
                                                  "undone.")
                                       .arg(id));
                ++record.pairs.last().lineCount;
                // The update itself is the test, so an untouched line costs one statement and no
                // query. The others wait, and the journal is searched for undos only if some are
                // left.
                if (restorer.restore(*line, witness.transaction))
                    restored(*line, witness.transaction);
                else
                    detours.append({pair, *line, false, 0, 0, std::nullopt, std::nullopt});
            }
        }
        if (detours.isEmpty())
            return;

        // followUndos starts from what readCurrent stores, so every detour must be read first.
        for (Detour &detour : detours)
            restorer.readCurrent(detour);
        followUndos(detours, journal, witness);
        QStringList obstacles;
        qint64 obstacleCount = 0;
        for (const Detour &detour : std::as_const(detours)) {
            // The version to match is the one the row holds now, not the run's, which would match
            // nothing here. If the update still finds no row, the line becomes an obstacle.
            if (!detour.gone && detour.standsFor == witness.transaction
                && restorer.restore(detour.line, detour.found)) {
                // These lines follow those of the first pass, so the undo's lines file need not be
                // in pair order; settle and followUndos go by key and version, not by position.
                restored(detour.line, detour.found);
            } else if (obstacleCount++ < namedObstacles) {
                obstacles.append(obstacle(detour, run->pairs[detour.pair], witness.transaction));
            }
        }
        if (obstacleCount == 0)
            return;
        QString failure = QStringLiteral("Run %1 cannot be undone: %2 of its %3 lines are no "
                                         "longer as it left them, so nothing was changed:")
                              .arg(id)
                              .arg(obstacleCount)
                              .arg(total);
        failure += u'\n' + obstacles.join(u'\n');
        // With 130 obstacles the list holds 100 and this adds "and 30 more".
        if (obstacleCount > obstacles.size())
            failure += QStringLiteral("\n... and %1 more").arg(obstacleCount - obstacles.size());
        // Thrown from inside the work, so that the lines already put back are given up with the
        // rest.
        throw TFailure(failure);
    });
    // Reaching this point means that no line was left out, so the run's total is also the number
    // put back.
    return {session->run(), total};
}
