/*
 * Carries one change through a transaction and keeps the journal in step with it. In run() the
 * witness is read, the work done, the record appended, the commit sent and the outcome appended,
 * in that order; a flag set once the record is appended decides how a failure is journalled.
 * dryRun() does the work under the same isolation and rolls it back, with no journal involved.
 */
#include "RecordedTransaction.h"

#include "RunInterruption.h"
#include "core/Failure.h"
#include "data/SQLConnection.h"
#include "data/SQLDataSet.h"
#include "data/SettingValues.h"

using settingvalue::trimmed;

namespace {

// readWitness() takes these columns by position, so their order here and the indexes there must
// change together.
const QString WitnessQuery = QStringLiteral(
    "select CURRENT_TRANSACTION, MON$CREATION_DATE, CURRENT_USER from MON$DATABASE");

} // namespace

void TRecordedTransaction::run(TJournalSession &session, TJournalRecord &record,
                               const std::function<void()> &work,
                               const std::function<void()> &beforeCommit)
{
    bool recorded = false;
    // The interruption lives inside the try block, so unwinding destroys it before a handler runs.
    // Its destructor lets the connection take statements again, which the rollback below needs.
    try {
        // The program asked to end stops the run, before its commit at the latest.
        const TRunInterruption interruption(m_connection);
        TRunInterruption::check();
        m_connection.beginTransaction(sqldriver::RepeatableRead);
        TRunPart &part = record.parts.first();
        part.connection = m_connection.connectionName();
        part.database = databaseName(m_connection);
        part.witness = readWitness(m_connection);
        work();
        session.appendRecord(record);
        // An append that throws leaves this false, so the handlers do not add an outcome to a
        // record that was not completed.
        recorded = true;
        if (beforeCommit)
            beforeCommit();
        TRunInterruption::check();
        m_connection.commit();
    } catch (const TConnectionLost &lost) {
        // Without a record no commit has been sent, so the loss travels on as it is. With one, the
        // commit may have reached the database, so the outcome can be called neither kept nor
        // failed.
        if (!recorded)
            throw;
        const TRunProblem mayHaveBeenKept
            = runproblem::MayHaveBeenKept {session.run(), lost.message()};
        recordFailure(mayHaveBeenKept, [&] {
            session.appendOutcome(TRunOutcome::Unknown,
                                  runproblem::DatabaseFailed {lost.message()});
        });
        throw TRunFailure(mayHaveBeenKept);
    } catch (const std::exception &failure) {
        m_connection.rollbackAfterFailure();
        // A statement the stop cancelled fails with the database's words for that; the stop's
        // own say why.
        const std::optional<runproblem::Stopped> stop = TRunInterruption::stop();
        const TRunProblem problem = stop ? TRunProblem(*stop) : problemOf(failure);
        const auto *runFailure = dynamic_cast<const TRunFailure *>(&failure);
        // A journal that could not take the record will not take its failure either.
        if (recorded)
            recordFailure(problem, [&] { session.appendOutcome(TRunOutcome::Failed, problem); });
        else if (!runFailure || !runFailure->journalProblem())
            recordFailure(problem, [&] { session.appendRecord(record, problem); });
        else
            session.discardLines();
        if (stop)
            throw TRunFailure(*stop);
        throw;
    }
    // The commit has succeeded by now, so this stands outside the first try block: a journal
    // failure here must not lead to a rollback or a failed outcome.
    try {
        session.appendOutcome(TRunOutcome::Kept);
    } catch (const TRunFailure &failure) {
        throw TRunFailure(runproblem::KeptUnrecorded {session.run()}, failure.journalProblem());
    }
}

void TRecordedTransaction::dryRun(const std::function<void()> &work)
{
    try {
        const TRunInterruption interruption(m_connection);
        TRunInterruption::check();
        m_connection.beginTransaction(sqldriver::RepeatableRead);
        work();
    } catch (...) {
        m_connection.rollbackAfterFailure();
        if (const std::optional<runproblem::Stopped> stop = TRunInterruption::stop())
            throw TRunFailure(*stop);
        throw;
    }
    m_connection.rollback();
}

QString TRecordedTransaction::databaseName(const TSQLConnection &connection)
{
    const QString database = trimmed(connection.paramValue(u"Database"));
    const QString host = trimmed(connection.paramValue(u"HostName"));
    const QString port = trimmed(connection.paramValue(u"Server Port"));
    // Host "srv", port "3051" and database "books" give "srv/3051:books"; without the host the
    // result is "books (Server Port 3051)".
    if (!host.isEmpty())
        return host + (port.isEmpty() ? QString() : QLatin1Char('/') + port) + QLatin1Char(':')
            + database;
    if (!port.isEmpty())
        return QStringLiteral("%1 (Server Port %2)").arg(database, port);
    return database;
}

TRunWitness TRecordedTransaction::readWitness(TSQLConnection &connection)
{
    TSQLDataSet witness;
    witness.setSQLConnection(&connection);
    witness.setCommandText(WitnessQuery);
    witness.open();
    if (witness.eof())
        throw TDatabaseFailure(QStringLiteral("The database tells no transaction number"));
    const TRunWitness read {QString::fromUtf8(witness.fieldValue(0).utf8).toLongLong(),
                            QString::fromUtf8(witness.fieldValue(1).utf8),
                            QString::fromUtf8(witness.fieldValue(2).utf8).trimmed()};
    witness.close();
    return read;
}
