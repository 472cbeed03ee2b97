/*
 * Each recorded line is looked up by its key, and the RDB$RECORD_VERSION found there, Firebird's
 * number of the transaction that last wrote the row, is compared with the run's own transaction
 * and with the version recorded for the line. settleUnknown passes undecided runs to settle and
 * writes a verdict to the journal before it changes the list.
 */
#include "RunSettlement.h"

#include "JournalReader.h"
#include "RecordedTransaction.h"
#include "data/SQLConnection.h"
#include "data/SQLDataSet.h"

namespace {

const QString VersionQuery
    = QStringLiteral("select RDB$RECORD_VERSION from ACC_MAST where RDB$DB_KEY = :LINE_KEY");
const QString CreatedQuery = QStringLiteral("select MON$CREATION_DATE from MON$DATABASE");

QString createdOf(TSQLConnection &connection)
{
    TSQLDataSet created;
    created.setSQLConnection(&connection);
    created.setCommandText(CreatedQuery);
    created.open();
    const QString text = created.eof() ? QString() : QString::fromUtf8(created.fieldValue(0).utf8);
    created.close();
    return text;
}

} // namespace

std::optional<TRunOutcome> TRunSettlement::settle(const TJournalRun &run)
{
    // With no lines the loop below would leave allAsFound true, and an empty run would pass for
    // failed.
    if (!run.witness || run.lineCount() == 0)
        return std::nullopt;
    m_connection.open();
    // Row keys and transaction numbers mean something only within one database, hence the creation
    // date beside the name.
    if (TRecordedTransaction::databaseName(m_connection) != run.database
        || createdOf(m_connection) != run.witness->databaseCreated)
        return std::nullopt;

    TRunLinesReader lines(m_journal.linesPath(run.id), run.id);
    TSQLDataSet version;
    version.setSQLConnection(&m_connection);
    version.setCommandText(VersionQuery);
    bool allAsFound = true;
    while (const std::optional<TLedgerLine> line = lines.next()) {
        version.params().setBytes(QStringLiteral("LINE_KEY"), line->key);
        version.open();
        const std::optional<qint64> now = version.eof()
            ? std::nullopt
            : std::optional(QByteArrayView(version.fieldValue(0).utf8).toLongLong());
        version.close();
        // One match is enough, since a transaction's writes are kept or lost together.
        if (now == run.witness->transaction)
            return TRunOutcome::Kept;
        // A missing row counts as a mismatch too: an empty optional equals no version.
        if (now != line->version)
            allAsFound = false;
    }
    return allAsFound ? std::optional(TRunOutcome::Failed) : std::nullopt;
}

void TRunSettlement::settleUnknown(QList<TJournalRun> &runs)
{
    std::unique_ptr<TJournalSession> session;
    for (TJournalRun &run : runs) {
        if (run.outcome != TRunOutcome::Unknown || !run.witness)
            continue;
        const std::optional<TRunOutcome> settled = settle(run);
        if (!settled)
            continue;
        // Opened at the first verdict, so a list with nothing to settle leaves the journal
        // unopened.
        if (!session)
            session = m_journal.open();
        session->appendSettledOutcome(run.id, *settled);
        run.outcome = *settled;
        run.settled = true;
        if (*settled != TRunOutcome::Kept || run.undoes.isEmpty())
            continue;
        // The undone run may stand anywhere in the list, so all of it is searched.
        for (TJournalRun &undone : runs) {
            if (undone.id == run.undoes)
                undone.undoneBy = run.id;
        }
    }
}
