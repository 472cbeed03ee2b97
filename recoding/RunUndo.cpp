#include "RunUndo.h"

#include "Journal.h"
#include "LedgerLine.h"
#include "RecordedTransaction.h"
#include "core/Failure.h"
#include "data/SQLConnection.h"
#include "data/SQLDataSet.h"
#include "data/SQLQuery.h"

#include <QJsonArray>

namespace {

// A line changes back only while it carries what the run wrote; the database's own equality
// decides, as it did when the run selected the lines.
const QString RestoreStatement = QStringLiteral(
    "update ACC_MAST set ACC_NO = :CODE, ACC_NAME = :NAME"
    " where RDB$DB_KEY = :LINE_KEY and ACC_NO = :WRITTEN_CODE and ACC_NAME = :WRITTEN_NAME");
const QString LineQuery
    = QStringLiteral("select ACC_MAST.* from ACC_MAST where RDB$DB_KEY = :LINE_KEY");

// The failure names this many lines at most, then counts the rest.
constexpr qsizetype namedObstacles = 100;

// One pair of the run to undo, and the lines it changed.
struct RecordedPair
{
    QString oldCode;
    QString newCode;
    QString newName;
    QList<TLedgerLine> lines;
};

QList<RecordedPair> recordedPairs(const TJournalRun &run)
{
    QList<RecordedPair> pairs;
    for (const QJsonValue pair : run.record[QLatin1String("pairs")].toArray()) {
        RecordedPair recorded {pair[QLatin1String("old")].toString(),
                               pair[QLatin1String("new")].toString(),
                               pair[QLatin1String("name")].toString(),
                               {}};
        for (const QJsonValue line : pair[QLatin1String("lines")].toArray())
            recorded.lines.append(TLedgerLine::fromJson(line.toObject()));
        if (recorded.lines.size() != pair[QLatin1String("count")].toInteger())
            throw TFailure(QStringLiteral("The journal's record of run %1 is incomplete; it "
                                          "cannot be undone.")
                               .arg(run.id()));
        pairs.append(recorded);
    }
    return pairs;
}

QString text(const TSQLDataSet::Value &value)
{
    return value.isNull ? QStringLiteral("null") : QString::fromUtf8(value.utf8);
}

// Changes one line back to what it carried before the run; says what stands in the way when it
// no longer carries what the run wrote, and is empty otherwise.
QString restoreLine(TSQLQuery &restore, TSQLDataSet &line, const RecordedPair &pair,
                    const TLedgerLine &recorded)
{
    restore.params().setValue(QStringLiteral("CODE"), recorded.code);
    if (recorded.name)
        restore.params().setValue(QStringLiteral("NAME"), *recorded.name);
    else
        restore.params().setNull(QStringLiteral("NAME"));
    restore.params().setBytes(QStringLiteral("LINE_KEY"), recorded.key);
    restore.params().setValue(QStringLiteral("WRITTEN_CODE"), pair.newCode);
    restore.params().setValue(QStringLiteral("WRITTEN_NAME"), pair.newName);
    const bool restored = restore.execSql() == 1;

    // A line changed back is held by this transaction: its other columns are compared as they
    // stay.
    line.params().setBytes(QStringLiteral("LINE_KEY"), recorded.key);
    line.open();
    QString obstacle;
    if (line.eof()) {
        obstacle = QStringLiteral("%1: no longer there").arg(recorded.identity());
    } else {
        const TLedgerLine::Columns columns(line.fieldNames(), false);
        if (!restored) {
            obstacle = QStringLiteral("%1: carries %2 %3, where the run wrote %4 %5")
                           .arg(recorded.identity(), text(line.fieldValue(columns.code())),
                                text(line.fieldValue(columns.name())), pair.newCode, pair.newName);
        } else if (const QStringList changed = recorded.changedColumns(line, columns);
                   !changed.isEmpty()) {
            obstacle = QStringLiteral("%1: %2 changed since the run")
                           .arg(recorded.identity(), changed.join(QStringLiteral(", ")));
        }
    }
    line.close();
    return obstacle;
}

void refuseWhenRecordSays(const TJournalRun *run, const QString &id, const TJournal &journal)
{
    if (!run)
        throw TFailure(
            QStringLiteral("There is no run %1 in the journal %2.").arg(id, journal.path()));
    if (!run->undoes().isEmpty())
        throw TFailure(QStringLiteral("Run %1 is the undo of run %2; it cannot be undone itself.")
                           .arg(id, run->undoes()));
    if (run->outcome == TJournalRun::Outcome::Failed)
        throw TFailure(
            QStringLiteral("Run %1 failed and kept nothing; there is nothing to undo.").arg(id));
    if (!run->undoneBy.isEmpty())
        throw TFailure(
            QStringLiteral("Run %1 has been undone already, by run %2.").arg(id, run->undoneBy));
}

} // namespace

TRunUndo::Result TRunUndo::undo(const QString &typedRunId, TJournal &journal,
                                const std::function<void(qint64, qint64)> &progress)
{
    const QString id = TJournal::canonicalRunId(typedRunId);
    const TJournalHistory history = journal.read();
    const TJournalRun *const run = history.find(id);
    refuseWhenRecordSays(run, id, journal);
    const QList<RecordedPair> pairs = recordedPairs(*run);

    TSQLConnection &connection = *m_data.SQLConnection1;
    connection.open();
    const QString database = TRecordedTransaction::databaseName(connection);
    const QString recordedDatabase = run->record[QLatin1String("database")].toString();
    if (database != recordedDatabase)
        throw TFailure(QStringLiteral("Run %1 changed the database %2, but the connection "
                                      "Halvane names %3 now; nothing was changed.")
                           .arg(id, recordedDatabase, database));

    qint64 total = 0;
    for (const RecordedPair &pair : pairs)
        total += pair.lines.size();

    TJournalRecord record;
    record.from = QStringLiteral("command line");
    record.undoes = id;
    Result result;
    result.run = TRecordedTransaction(connection, journal).run(record, [&] {
        TSQLQuery restore;
        restore.setSQLConnection(&connection);
        restore.sql().add(RestoreStatement);
        TSQLDataSet line;
        line.setSQLConnection(&connection);
        line.setCommandText(LineQuery);
        QStringList obstacles;
        qint64 obstacleCount = 0;
        qint64 done = 0;
        for (const RecordedPair &pair : pairs) {
            record.pairs.append({pair.newCode, pair.oldCode, std::nullopt, pair.lines.size(), {}});
            for (const TLedgerLine &recorded : pair.lines) {
                const QString obstacle = restoreLine(restore, line, pair, recorded);
                if (!obstacle.isEmpty() && obstacleCount++ < namedObstacles)
                    obstacles.append(obstacle);
                if (progress)
                    progress(++done, total);
            }
        }
        if (obstacleCount > 0) {
            QString failure = QStringLiteral("Run %1 cannot be undone: %2 of its %3 lines no "
                                             "longer carry what it wrote, so nothing was changed:")
                                  .arg(id)
                                  .arg(obstacleCount)
                                  .arg(total);
            failure += QStringLiteral("\n") + obstacles.join(u'\n');
            if (obstacleCount > obstacles.size())
                failure
                    += QStringLiteral("\n... and %1 more").arg(obstacleCount - obstacles.size());
            throw TFailure(failure);
        }
    });
    result.lineCount = total;
    return result;
}
