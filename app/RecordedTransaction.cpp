/*
 * Runs a piece of work in a database transaction and keeps the journal in step with it. The order
 * is journal made ready, transaction, work, record, commit, outcome. A failure from the start of
 * the transaction to the commit goes through one catch, which rolls back before it writes to the
 * journal. A failure after that leaves the commit standing.
 */
#include "RecordedTransaction.h"

#include "Journal.h"
#include "RunInterruption.h"
#include "core/Failure.h"
#include "data/SQLConnection.h"
#include "data/SettingValues.h"

using settingvalue::trimmed;

namespace {

QString failureText(const std::exception &failure)
{
    if (const auto *known = dynamic_cast<const TFailure *>(&failure))
        return known->message();
    return QString::fromLocal8Bit(failure.what());
}

} // namespace

QString TRecordedTransaction::run(TJournalRecord &record, const std::function<void()> &work,
                                  bool dryRun)
{
    m_journal.prepare();
    // The program asked to end stops the run, before its commit at the latest.
    const TRunInterruption interruption(m_connection);
    // Stays empty until appendRecord returns an id; recordFailure tells by it whether a record
    // already stands.
    QString run;
    bool recordFailed = false;
    try {
        TRunInterruption::check();
        m_connection.beginTransaction();
        // Set before the work, so that the record of work that failed names its database too.
        record.database = databaseName(m_connection);
        work();
        TRunInterruption::check();
        if (dryRun) {
            m_connection.rollback();
            return {};
        }
        // True only while appendRecord runs, so the catch can tell the journal's own failure from
        // one of the work or the commit.
        recordFailed = true;
        run = m_journal.appendRecord(record);
        recordFailed = false;
        TRunInterruption::check();
        m_connection.commit();
    } catch (const std::exception &failure) {
        m_connection.rollbackAfterFailure();
        // A requested stop replaces the text of whatever failure arrived, both in the journal and
        // in what the caller catches.
        const std::optional<QString> stop = TRunInterruption::stopText();
        // A journal that could not take the record will not take its failure either.
        if (!dryRun && !recordFailed)
            recordFailure(record, run, stop.value_or(failureText(failure)));
        if (stop)
            throw TFailure(*stop);
        throw;
    }
    try {
        // Outside the try above, because the commit is done and a failure here must not lead to a
        // rollback.
        m_journal.appendOutcome(run, std::nullopt);
    } catch (const TFailure &failure) {
        throw TFailure(QStringLiteral("Run %1 was kept, but the journal could not take its "
                                      "outcome, so it shows it as unknown. %2")
                           .arg(run, failure.message()));
    }
    return run;
}

void TRecordedTransaction::recordFailure(const TJournalRecord &record, const QString &run,
                                         const QString &failure)
{
    try {
        if (run.isEmpty())
            m_journal.appendRecord(record, failure);
        else
            m_journal.appendOutcome(run, failure);
    } catch (const TFailure &journalFailure) {
        // Thrown from within run's catch, this takes the place of the failure being handled, so it
        // carries both texts.
        throw TFailure(failure + QStringLiteral("\r\n") + journalFailure.message());
    }
}

QString TRecordedTransaction::databaseName(const TSQLConnection &connection)
{
    const QString database = trimmed(connection.paramValue(u"Database"));
    const QString host = trimmed(connection.paramValue(u"HostName"));
    const QString port = trimmed(connection.paramValue(u"Server Port"));
    // Host db1, port 3051 and database ledger give "db1/3051:ledger"; without the host, "ledger
    // (Server Port 3051)".
    if (!host.isEmpty())
        return host + (port.isEmpty() ? QString() : QLatin1Char('/') + port) + QLatin1Char(':')
            + database;
    if (!port.isEmpty())
        return QStringLiteral("%1 (Server Port %2)").arg(database, port);
    return database;
}
