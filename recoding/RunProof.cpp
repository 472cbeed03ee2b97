/*
 * Asks the database for the facts that show whether a recorded run's lines are still as it left
 * them and whether its transaction has ended. TRunProof fetches what the run wrote once, when it
 * is made, and afterwards compares in memory, while TLineLookup fetches the lines' present state
 * in batches to compare with it. The version a line carries is not tested here: the caller
 * compares it with the run's transaction. transactionState() stands apart and judges from the
 * monitoring tables.
 */
#include "RunProof.h"

#include "data/SQLConnection.h"

namespace {

// What a value becomes in the ledger's columns, as the run's statements bound it.
const QString WrittenQuery
    = QStringLiteral("select cast(:CODE as type of column ACC_MAST.ACC_NO),"
                     " cast(:NAME as type of column ACC_MAST.ACC_NAME) from RDB$DATABASE");
// One block reads a batch of lines by their keys: each line found comes back with its place in
// the batch. Keys left over are bound null and find nothing. (The block's own variables are
// written :"K0", which is no parameter of the statement's text.)
QString batchLookupBlock()
{
    QStringList inputs;
    QStringList reads;
    for (qsizetype i = 0; i < TLineLookup::BatchSize; ++i) {
        inputs.append(QStringLiteral("K%1 char(8) character set octets = :K%1").arg(i));
        reads.append(QStringLiteral("I = %1; for select RDB$RECORD_VERSION, ACC_NO, ACC_NAME"
                                    " from ACC_MAST where RDB$DB_KEY = :\"K%1\""
                                    " into :\"V\", :\"C\", :\"N\" do suspend;")
                         .arg(i));
    }
    // Both texts go in with one arg() call, which fills %1 and %2 in a single pass and does not
    // search the inserted text for markers.
    return QStringLiteral("execute block (%1) returns (I integer, V bigint,"
                          " C type of column ACC_MAST.ACC_NO, N type of column ACC_MAST.ACC_NAME)"
                          " as begin %2 end")
        .arg(inputs.join(QStringLiteral(", ")), reads.join(u' '));
}
const QString StateQuery = QStringLiteral(
    "select (select count(*) from MON$TRANSACTIONS where MON$TRANSACTION_ID = :TRANSACTION),"
    " MON$OLDEST_ACTIVE, CURRENT_USER, CURRENT_ROLE from MON$DATABASE");

// Keeps null apart from empty text, and copies the bytes so that they outlast the row they came
// from.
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

TRunProof::TRunProof(TSQLConnection &connection, const TJournalRun &run, const TRunPart &part)
    : m_undo(!run.undoes.isEmpty())
{
    // An undo leaves m_written empty, so carriesWhatRunWrote() has to test m_undo before it looks
    // up a pair.
    if (m_undo)
        return;
    TSQLDataSet written;
    written.setSQLConnection(&connection);
    // The later comparison is byte for byte, so the values must first take the form the column
    // gives them, any padding included.
    written.setCommandText(WrittenQuery);
    for (const TJournalPair &pair : part.pairs) {
        written.params().setValue(QStringLiteral("CODE"), pair.newCode);
        written.params().setValue(QStringLiteral("NAME"), pair.newName.value_or(QString()));
        written.open();
        // Appended in the order of part.pairs: entry 2 here is what pair 2 wrote.
        m_written.append({bytesOf(written.fieldValue(0)), bytesOf(written.fieldValue(1))});
        written.close();
    }
}

bool TRunProof::carriesWhatRunWrote(qsizetype pair, const TLedgerLine &line,
                                    const std::optional<QByteArray> &code,
                                    const std::optional<QByteArray> &name) const
{
    // Null equals only null here, not empty text. The line matters for an undo alone; for another
    // run, pair must be an index into the pairs of the part this proof was made from.
    if (m_undo)
        return code == line.code && name == line.name;
    const Written &written = m_written.at(pair);
    return code == written.code && name == written.name;
}

TLineLookup::TLineLookup(TSQLConnection &connection)
{
    m_query.setSQLConnection(&connection);
    m_query.setCommandText(batchLookupBlock());
}

QList<TLineNow> TLineLookup::read(const QList<QByteArray> &keys)
{
    // The caller splits longer lists: the loop below binds no key past BatchSize.
    Q_ASSERT(keys.size() <= BatchSize);
    // Binds all the parameters on each call, since the query is used again: when 3 keys follow a
    // full batch, K3 to K31 must not keep the earlier keys.
    for (qsizetype i = 0; i < BatchSize; ++i) {
        const QString name = QStringLiteral("K%1").arg(i);
        if (i < keys.size())
            m_query.params().setBytes(name, keys[i]);
        else
            m_query.params().setNull(name);
    }
    // Each entry starts as gone, and only a row that comes back clears that.
    QList<TLineNow> now(keys.size());
    m_query.open();
    for (; !m_query.eof(); m_query.next()) {
        // Rows are placed by the number they carry, not by their order, because missing lines
        // leave gaps: with 3 keys and the second line deleted, the rows carry 0 and 2.
        const qint64 at = numberOf(m_query.fieldValue(0));
        if (at < 0 || at >= now.size())
            continue;
        TLineNow &line = now[at];
        line.gone = false;
        line.version = numberOf(m_query.fieldValue(1));
        line.code = bytesOf(m_query.fieldValue(2));
        line.name = bytesOf(m_query.fieldValue(3));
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
    // Blanks around the names would spoil the exact comparisons below.
    const QString user = QString::fromUtf8(state.fieldValue(2).utf8).trimmed();
    const QString role = QString::fromUtf8(state.fieldValue(3).utf8).trimmed();
    state.close();
    if (listed)
        return TTransactionState::Running;
    // Strictly older, as the oldest active transaction is itself still open: with 100 as the
    // oldest, 99 has ended whoever asks, while an unlisted 100 or 120 depends on what this user
    // can see.
    if (witness.transaction < oldestActive)
        return TTransactionState::Ended;
    // Not listed proves the end only where the list shows the run's attachments: the same user's,
    // or everyone's to the administrator.
    const bool seesTheRunsAttachments = (!witness.user.isEmpty() && user == witness.user)
        || user == QLatin1String("SYSDBA") || role == QLatin1String("RDB$ADMIN");
    // A witness without a user matches nobody, so then only an administrator's view can prove the
    // end.
    return seesTheRunsAttachments ? TTransactionState::Ended : TTransactionState::CannotTell;
}
