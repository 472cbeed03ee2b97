#include "AccountRecoding.h"

#include "Journal.h"
#include "JsonWriter.h"
#include "LedgerLine.h"
#include "RecordedTransaction.h"
#include "core/Failure.h"
#include "data/ClientDataSet.h"
#include "data/SQLDataSet.h"
#include "data/SQLQuery.h"

#include <algorithm>

namespace {

// Every value is a bound parameter: what the operator types never becomes statement text.
const QString CodeLookupQuery
    = QStringLiteral("select ACC_NO, ACC_NAME from ACC_KIND where ACC_NO = :ACC_NO");
const QString NameStatement
    = QStringLiteral("update ACC_MAST set ACC_NAME = :VALUE where ACC_NO = :OLD_ACC_NO");
const QString CodeStatement
    = QStringLiteral("update ACC_MAST set ACC_NO = :VALUE where ACC_NO = :OLD_ACC_NO");
// The lines a pair changes, as the journal records them.
const QString LinesQuery
    = QStringLiteral("select RDB$DB_KEY, ACC_MAST.* from ACC_MAST where ACC_NO = :OLD_ACC_NO");
// Whether a line moved to the new code is still found under the old one: the database's own
// equality may hold the two codes equal (trailing blanks, its collation).
const QString StillUnderOldCodeQuery = QStringLiteral(
    "select 1 from ACC_MAST where RDB$DB_KEY = :LINE_KEY and ACC_NO = :OLD_ACC_NO");

void requireChanged(qint64 changed, qint64 expected, const TRecodingPair &pair, qint64 read)
{
    if (changed != expected)
        throw TDatabaseFailure(
            QStringLiteral("The ledger changed while the run worked: %1 lines carried %2 when "
                           "the run read them, but a statement changed %3. Nothing was changed; "
                           "start the run again.")
                .arg(read)
                .arg(pair.oldCode)
                .arg(changed));
}

} // namespace

const QString TAccountRecoding::NewCodeBlank = QStringLiteral("新代號不可為空白..!");
const QString TAccountRecoding::NewCodeMissing
    = QStringLiteral("替代科目代號不存在於目前資料中..!");

bool TAccountRecoding::isBlank(const QString &code)
{
    return std::all_of(code.cbegin(), code.cend(), [](QChar c) { return c.unicode() <= u' '; });
}

void TAccountRecoding::openCodeLookup(const QString &code)
{
    TClientDataSet *const ClientDataSet1 = m_data.ClientDataSet1;
    ClientDataSet1->close();
    ClientDataSet1->setCommandText(CodeLookupQuery);
    ClientDataSet1->params().setValue(QStringLiteral("ACC_NO"), code);
    ClientDataSet1->open();
}

TAccountRecoding::Result TAccountRecoding::run(const QList<TRecodingPair> &pairs, TJournal &journal,
                                               const QString &from, const Hooks &hooks, bool dryRun)
{
    TJournalRecord record;
    record.from = from;
    Result result;
    result.run = TRecordedTransaction(*m_data.SQLConnection1, journal)
                     .run(
                         record,
                         [&] {
                             for (const TRecodingPair &pair : pairs) {
                                 record.pairs.append(TJournalPair());
                                 recodePair(pair, hooks, record.pairs.last());
                             }
                         },
                         dryRun);
    for (const TJournalPair &pair : std::as_const(record.pairs))
        result.lineCounts.append(pair.lineCount);
    return result;
}

void TAccountRecoding::recodePair(const TRecodingPair &pair, const Hooks &hooks,
                                  TJournalPair &recorded)
{
    if (hooks.beforePair)
        hooks.beforePair(pair);
    recorded.oldCode = pair.oldCode;
    recorded.newCode = pair.newCode;
    recorded.newName = pair.newName;

    // Read in the run's transaction, before anything changes.
    TSQLDataSet lines;
    lines.setSQLConnection(m_data.SQLConnection1);
    lines.setCommandText(LinesQuery);
    lines.params().setValue(QStringLiteral("OLD_ACC_NO"), pair.oldCode);
    lines.open();
    const TLedgerLine::Columns columns(lines.fieldNames(), true);
    QByteArray firstKey;
    TJsonWriter json(recorded.lines);
    json.beginArray();
    for (; !lines.eof(); lines.next()) {
        if (recorded.lineCount++ == 0)
            firstKey = lines.fieldValue(columns.key()).utf8.toByteArray();
        TLedgerLine::write(json, lines, columns);
    }
    json.endArray();
    lines.close();

    // One pass per ACC_KIND row of the new code, each running both statements with the same
    // values: the later passes find the lines moved already, unless the database holds the two
    // codes equal, and then they change the same lines again.
    const qint64 read = recorded.lineCount;
    qint64 expected = read;
    for (int pass = 0; !m_data.ClientDataSet1->eof(); ++pass) {
        if (hooks.beforePass)
            hooks.beforePass();
        if (pass == 1 && read > 0) {
            lines.setCommandText(StillUnderOldCodeQuery);
            lines.params().setBytes(QStringLiteral("LINE_KEY"), firstKey);
            lines.params().setValue(QStringLiteral("OLD_ACC_NO"), pair.oldCode);
            lines.open();
            expected = lines.eof() ? 0 : read;
            lines.close();
        }
        requireChanged(executeStatement(NameStatement, pair.newName, pair.oldCode), expected, pair,
                       read);
        requireChanged(executeStatement(CodeStatement, pair.newCode, pair.oldCode), expected, pair,
                       read);
        m_data.ClientDataSet1->next();
    }
}

qint64 TAccountRecoding::executeStatement(const QString &statement, const QString &value,
                                          const QString &oldCode)
{
    TSQLQuery *const SQLQuery1 = m_data.SQLQuery1;
    SQLQuery1->close();
    SQLQuery1->sql().clear();
    SQLQuery1->sql().add(statement);
    SQLQuery1->params().setValue(QStringLiteral("VALUE"), value);
    SQLQuery1->params().setValue(QStringLiteral("OLD_ACC_NO"), oldCode);
    return SQLQuery1->execSql();
}
