#include "RunProof.h"

#include "data/SQLConnection.h"

namespace {

// What a value becomes in the ledger's columns, as the run's statements bound it.
const QString WrittenQuery
    = QStringLiteral("select cast(:CODE as type of column ACC_MAST.ACC_NO),"
                     " cast(:NAME as type of column ACC_MAST.ACC_NAME) from RDB$DATABASE");
const QString LineQuery = QStringLiteral("select RDB$RECORD_VERSION, ACC_NO, ACC_NAME from ACC_MAST"
                                         " where RDB$DB_KEY = :LINE_KEY");
const QString StateQuery = QStringLiteral(
    "select (select count(*) from MON$TRANSACTIONS where MON$TRANSACTION_ID = :TRANSACTION),"
    " MON$OLDEST_ACTIVE, CURRENT_USER, CURRENT_ROLE from MON$DATABASE");

std::optional<QByteArray> bytesOf(const TSQLDataSet::Value &value)
{
    if (value.isNull)
        return std::nullopt;
    return value.utf8.toByteArray();
}

qint64 numberOf(const TSQLDataSet::Value &value)
{
    return value.utf8.toLongLong();
}

} // namespace

TRunProof::TRunProof(TSQLConnection &connection, const TJournalRun &run)
    : m_undo(!run.undoes.isEmpty())
{
    if (m_undo)
        return;
    TSQLDataSet written;
    written.setSQLConnection(&connection);
    written.setCommandText(WrittenQuery);
    for (const TJournalPair &pair : run.pairs) {
        written.params().setValue(QStringLiteral("CODE"), pair.newCode);
        written.params().setValue(QStringLiteral("NAME"), pair.newName.value_or(QString()));
        written.open();
        m_written.append({bytesOf(written.fieldValue(0)), bytesOf(written.fieldValue(1))});
        written.close();
    }
}

bool TRunProof::carriesWhatRunWrote(qsizetype pair, const TLedgerLine &line,
                                    const std::optional<QByteArray> &code,
                                    const std::optional<QByteArray> &name) const
{
    if (m_undo)
        return code == line.code && name == line.name;
    const Written &written = m_written.at(pair);
    return code == written.code && name == written.name;
}

TLineLookup::TLineLookup(TSQLConnection &connection)
{
    m_query.setSQLConnection(&connection);
    m_query.setCommandText(LineQuery);
}

TLineNow TLineLookup::read(const QByteArray &key)
{
    m_query.params().setBytes(QStringLiteral("LINE_KEY"), key);
    m_query.open();
    TLineNow now;
    now.gone = m_query.eof();
    if (!now.gone) {
        now.version = numberOf(m_query.fieldValue(0));
        now.code = bytesOf(m_query.fieldValue(1));
        now.name = bytesOf(m_query.fieldValue(2));
    }
    m_query.close();
    return now;
}

TTransactionState transactionState(TSQLConnection &connection, const TRunWitness &witness)
{
    TSQLDataSet state;
    state.setSQLConnection(&connection);
    state.setCommandText(StateQuery);
    state.params().setValue(QStringLiteral("TRANSACTION"), QString::number(witness.transaction));
    state.open();
    const bool listed = numberOf(state.fieldValue(0)) > 0;
    const qint64 oldestActive = numberOf(state.fieldValue(1));
    const QString user = QString::fromUtf8(state.fieldValue(2).utf8).trimmed();
    const QString role = QString::fromUtf8(state.fieldValue(3).utf8).trimmed();
    state.close();
    if (listed)
        return TTransactionState::Running;
    if (witness.transaction < oldestActive)
        return TTransactionState::Ended;
    // Not listed proves the end only where the list shows the run's attachments: the same user's,
    // or everyone's to the administrator.
    const bool seesTheRunsAttachments = (!witness.user.isEmpty() && user == witness.user)
        || user == QLatin1String("SYSDBA") || role == QLatin1String("RDB$ADMIN");
    return seesTheRunsAttachments ? TTransactionState::Ended : TTransactionState::CannotTell;
}
