#include "RecordedTransaction.h"

#include "RunInterruption.h"
#include "core/Failure.h"
#include "data/SQLConnection.h"
#include "data/SQLDataSet.h"
#include "data/SettingValues.h"

using settingvalue::trimmed;

namespace {

const QString WitnessQuery
    = QStringLiteral("select CURRENT_TRANSACTION, MON$CREATION_DATE from MON$DATABASE");

QString failureText(const std::exception &failure)
{
    if (const auto *known = dynamic_cast<const TFailure *>(&failure))
        return known->message();
    return QString::fromLocal8Bit(failure.what());
}

// A journal that cannot take the failure adds its reason to the failure's text.
template<typename Record> void recordFailure(const QString &failure, Record &&record)
{
    try {
        record();
    } catch (const TFailure &journalFailure) {
        throw TFailure(failure + QStringLiteral("\r\n") + journalFailure.message());
    }
}

} // namespace

void TRecordedTransaction::run(TJournalSession &session, TJournalRecord &record,
                               const std::function<void()> &work,
                               const std::function<void()> &beforeCommit)
{
    bool recorded = false;
    try {
        // The program asked to end stops the run, before its commit at the latest.
        const TRunInterruption interruption(m_connection);
        TRunInterruption::check();
        m_connection.beginTransaction(sqldriver::RepeatableRead);
        record.database = databaseName(m_connection);
        record.witness = readWitness(m_connection);
        work();
        session.appendRecord(record);
        recorded = true;
        if (beforeCommit)
            beforeCommit();
        TRunInterruption::check();
        m_connection.commit();
    } catch (const TConnectionLost &lost) {
        if (!recorded)
            throw;
        const QString text = lost.message()
            + QStringLiteral("\r\nRun %1 may have been kept: the link to the database was lost "
                             "while it committed. The journal shows its outcome as unknown "
                             "until history or undo can ask the database.")
                  .arg(session.run());
        recordFailure(text, [&] { session.appendOutcome(TRunOutcome::Unknown, lost.message()); });
        throw TFailure(text);
    } catch (const std::exception &failure) {
        m_connection.rollbackAfterFailure();
        // A statement the stop cancelled fails with the database's words for that; the stop's
        // own say why.
        const std::optional<QString> stop = TRunInterruption::stopText();
        const QString text = stop.value_or(failureText(failure));
        // A journal that could not take the record will not take its failure either.
        if (recorded)
            recordFailure(text, [&] { session.appendOutcome(TRunOutcome::Failed, text); });
        else if (!dynamic_cast<const TJournalFailure *>(&failure))
            recordFailure(text, [&] { session.appendRecord(record, text); });
        if (stop)
            throw TFailure(*stop);
        throw;
    }
    try {
        session.appendOutcome(TRunOutcome::Kept);
    } catch (const TFailure &failure) {
        throw TFailure(QStringLiteral("Run %1 was kept, but the journal could not take its "
                                      "outcome, so it shows it as unknown. %2")
                           .arg(session.run(), failure.message()));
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
        if (const std::optional<QString> stop = TRunInterruption::stopText())
            throw TFailure(*stop);
        throw;
    }
    m_connection.rollback();
}

QString TRecordedTransaction::databaseName(const TSQLConnection &connection)
{
    const QString database = trimmed(connection.paramValue(u"Database"));
    const QString host = trimmed(connection.paramValue(u"HostName"));
    const QString port = trimmed(connection.paramValue(u"Server Port"));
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
                            QString::fromUtf8(witness.fieldValue(1).utf8)};
    witness.close();
    return read;
}
