/*
 * Moves ledger lines from old account codes to new ones, with run and dryRun both going through
 * recode, so that they execute the same statements. For each pair, recodePair first reads the
 * lines under the old code, then updates them once per row left in ClientDataSet1. That data set's
 * cursor is shared state: openCodeLookup or a hook must have placed it before the passes begin.
 * The counts gathered in the TRunPart become the result's lineCounts.
 */
#include "AccountRecoding.h"

#include "Journal.h"
#include "RecordedTransaction.h"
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
// The lines a pair changes, as the journal records them: nothing but what an undo needs, so
// that no column of any type or size can fail the run.
const QString LinesQuery
    = QStringLiteral("select RDB$DB_KEY, RDB$RECORD_VERSION, ACC_NO, ACC_NAME from ACC_MAST"
                     " where ACC_NO = :OLD_ACC_NO");

// Keeps a null column apart from an empty text: null gives no value, empty text gives an empty
// byte array.
std::optional<QByteArray> bytesOf(const TSQLDataSet::Value &value)
{
    if (value.isNull)
        return std::nullopt;
    return value.utf8.toByteArray();
}

} // namespace

const QString TAccountRecoding::OldCodeMissing = QStringLiteral("原科目代號不存在目前資料中..!");
const QString TAccountRecoding::NewCodeBlank = QStringLiteral("新代號不可為空白..!");
const QString TAccountRecoding::NewCodeMissing
    = QStringLiteral("替代科目代號不存在於目前資料中..!");

bool TAccountRecoding::isBlank(const QString &code)
{
    // An empty code counts as blank too, since all_of holds for an empty range. The full-width
    // space, U+3000, lies above U+0020 and so does not.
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

TAccountRecoding::Result TAccountRecoding::run(const QList<TRecodingPair> &pairs,
                                               TJournalSession &session, const QString &from,
                                               const Hooks &hooks)
{
    TJournalRecord record;
    record.from = from;
    TRecordedTransaction(*m_data.SQLConnection1)
        .run(
            session, record, [&] { recode(pairs, hooks, record.parts.first(), &session.lines()); },
            hooks.beforeCommit);
    // Reached only when the transaction raised nothing; the record outlives it, so the counts can
    // be read here.
    Result result {session.run(), {}};
    for (const TJournalPair &pair : std::as_const(record.parts.first().pairs))
        result.lineCounts.append(pair.lineCount);
    return result;
}

TAccountRecoding::Result TAccountRecoding::dryRun(const QList<TRecodingPair> &pairs,
                                                  const Hooks &hooks)
{
    Result result;
    TRecordedTransaction(*m_data.SQLConnection1).dryRun([&] {
        // The counts go into a part that lives only inside the transaction's work; the null writer
        // keeps recodePair from storing any lines.
        TRunPart counted;
        recode(pairs, hooks, counted, nullptr);
        for (const TJournalPair &pair : std::as_const(counted.pairs))
            result.lineCounts.append(pair.lineCount);
    });
    return result;
}

void TAccountRecoding::recode(const QList<TRecodingPair> &pairs, const Hooks &hooks,
                              TRunPart &share, TRunLinesWriter *lines)
{
    for (const TRecodingPair &pair : pairs) {
        // The pair is appended before the work on it, so recodePair fills the entry in place and
        // the counts stay in the order of the pairs.
        share.pairs.append(TJournalPair());
        recodePair(pair, hooks, share.pairs.last(), lines);
    }
}

void TAccountRecoding::recodePair(const TRecodingPair &pair, const Hooks &hooks,
                                  TJournalPair &recorded, TRunLinesWriter *lines)
{
    if (hooks.beforePair)
        hooks.beforePair(pair);
    recorded.oldCode = pair.oldCode;
    recorded.newCode = pair.newCode;
    recorded.newName = pair.newName;

    // The lines have to be read before the passes: once the code statement has run, they are no
    // longer found under the old code.
    TSQLDataSet found;
    found.setSQLConnection(m_data.SQLConnection1);
    found.setCommandText(LinesQuery);
    found.params().setValue(QStringLiteral("OLD_ACC_NO"), pair.oldCode);
    found.open();
    for (; !found.eof(); found.next()) {
        ++recorded.lineCount;
        // The query's columns are key, version, code and name, but the entry takes the version
        // after the name, hence the field order 0, 2, 3, 1.
        if (lines)
            lines->append({found.fieldValue(0).utf8.toByteArray(), bytesOf(found.fieldValue(2)),
                           bytesOf(found.fieldValue(3)),
                           QByteArrayView(found.fieldValue(1).utf8).toLongLong(), std::nullopt});
    }
    found.close();

    // One pass per ACC_KIND row of the new code, each running both statements with the same
    // values: the later passes find the lines moved already, unless the database holds the two
    // codes equal, and then they change the same lines again.
    while (!m_data.ClientDataSet1->eof()) {
        if (hooks.beforePass)
            hooks.beforePass();
        // The name goes first because both statements find their lines by the old code. With A1
        // becoming B2, running the code statement first would leave the name statement no line
        // under A1.
        executeStatement(NameStatement, pair.newName, pair.oldCode);
        executeStatement(CodeStatement, pair.newCode, pair.oldCode);
        // The cursor is not rewound here: a following pair makes no pass unless a hook puts it
        // back on a row.
        m_data.ClientDataSet1->next();
    }
}

void TAccountRecoding::executeStatement(const QString &statement, const QString &value,
                                        const QString &oldCode)
{
    // Both statements share SQLQuery1, so the previous text is cleared before the new one is
    // added. They also use the same two parameter names, which lets one routine bind either.
    TSQLQuery *const SQLQuery1 = m_data.SQLQuery1;
    SQLQuery1->close();
    SQLQuery1->sql().clear();
    SQLQuery1->sql().add(statement);
    SQLQuery1->params().setValue(QStringLiteral("VALUE"), value);
    SQLQuery1->params().setValue(QStringLiteral("OLD_ACC_NO"), oldCode);
    SQLQuery1->execSql();
}
