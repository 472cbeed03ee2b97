/*
 * Turns a problem met while running or undoing a run into the Chinese sentence the operator reads.
 * problem() visits the problem variant with Words, whose overloads fill a sentence from the fields
 * of one kind each and leave nested clauses to the small functions above it. The two failure()
 * functions start from exceptions: they reach problem() either with the problem carried by a
 * TRunFailure or with what problemOf makes of another exception. No state is kept between calls,
 * and isFailureOfTheSystem sorts failures by kind without looking at their text.
 */
#include "RunTexts.h"

#include "platform/TerminationSignals.h"
#include "recoding/LedgerLine.h"

namespace RunTexts {

namespace {

using namespace runproblem;

// An empty system error leaves the bare step, so that no colon dangles at its end.
QString because(const QString &what, const QString &systemError)
{
    return systemError.isEmpty() ? what : what + QStringLiteral("：") + systemError;
}

// For sentences whose colon is already written: something has to follow it even when the system
// gave no reason.
QString orUnknown(const QString &systemError)
{
    return systemError.isEmpty() ? QStringLiteral("未知的錯誤") : systemError;
}

// The clause that follows the journal's path in the JournalUnwritable sentence.
QString journalStep(const JournalUnwritable &journal)
{
    switch (journal.step) {
    case JournalUnwritable::Step::MakeFolder:
        return because(QStringLiteral("無法建立其資料夾 %1").arg(journal.folder),
                       journal.systemError);
    case JournalUnwritable::Step::Locked:
        // The holder is described only when its process number is not zero; otherwise %1 becomes
        // empty and the sentence still reads. The wait is divided as a double to keep fractions:
        // 2500 ms reads as 2.5 seconds.
        return QStringLiteral("您的另一個程式%1正在使用中（已等待 %2 秒）")
            .arg(journal.holderProcess
                     ? QStringLiteral("（%1，%2 上的程序 %3）")
                           .arg(journal.holder.isEmpty() ? QStringLiteral("程式") : journal.holder,
                                journal.holderHost)
                           .arg(journal.holderProcess)
                     : QString())
            .arg(double(journal.waitedMs) / 1000);
    case JournalUnwritable::Step::MakeLock:
        return because(QStringLiteral("無法建立其鎖定檔"), journal.systemError);
    case JournalUnwritable::Step::MakePrivate:
        return because(QStringLiteral("無法設為僅限本人存取"), journal.systemError);
    case JournalUnwritable::Step::Open:
    // The sentence around this clause already says that the file cannot be written, so these steps
    // add only the system's reason.
    case JournalUnwritable::Step::Write:
        break;
    }
    return orUnknown(journal.systemError);
}

// The reason put in brackets in the RecordDisagrees sentence.
QString disagreement(const RecordDisagrees &record)
{
    switch (record.what) {
    case RecordDisagrees::What::LinesUnreadable:
        return QStringLiteral("%1：%2").arg(record.path, orUnknown(record.systemError));
    case RecordDisagrees::What::LineDamaged:
        return QStringLiteral("%1 第 %2 行已損壞").arg(record.path).arg(record.line);
    case RecordDisagrees::What::CountDiffers:
        return QStringLiteral("紀錄為 %1 筆，明細檔 %2 有 %3 筆")
            .arg(record.recorded)
            .arg(record.path)
            .arg(record.found);
    case RecordDisagrees::What::DigestDiffers:
        return QStringLiteral("明細檔 %1 與紀錄的摘要不符").arg(record.path);
    case RecordDisagrees::What::DigestMissing:
        break;
    }
    return QStringLiteral("紀錄缺少明細的摘要");
}

// The run's transaction comes separately because it belongs to the whole run, while writtenBy is
// the line's own. The key is shown as upper-case hex, so the bytes 00 1a read 001A.
QString lineInTheWay(const LineInTheWay &line, qint64 runTransaction)
{
    const QString key = QStringLiteral("鍵值 ") + QString::fromLatin1(line.key.toHex().toUpper());
    // A line that is gone has no present code or name to set against what the run wrote.
    if (line.gone)
        return key + QStringLiteral("：已不存在");
    // The codes and names go in together in one arg call, after the numbers: a name that itself
    // holds "%6" is then shown as it is and not filled in as a place marker.
    return QStringLiteral("%1：處理後已由交易 %2 變更（處理的交易為 %3），目前為 %4 %5，"
                          "處理寫入的是 %6 %7")
        .arg(key)
        .arg(line.writtenBy)
        .arg(runTransaction)
        .arg(TLedgerLine::shown(line.code), TLedgerLine::shown(line.name), line.wroteCode,
             line.wroteName);
}

// std::visit needs a call for each alternative of the variant, so a new kind of problem has to be
// given its words here before this compiles.
struct Words
{
    QString operator()(const DatabaseFailed &failed) const { return failed.words; }
    QString operator()(const Stopped &stopped) const
    {
        return QStringLiteral("程式已被要求結束（%1），處理已中止，未變更任何資料..!")
            .arg(QString::fromStdString(platform::TerminationSignals::signalName(stopped.signal)));
    }
    QString operator()(const MayHaveBeenKept &kept) const
    {
        // The failure's own words are joined on, not passed through arg, so percent signs in them
        // stay untouched.
        return kept.words
            + QStringLiteral("\r\n處理 %1 可能已完成：提交時與資料庫的連線中斷。處理紀錄將其結果"
                             "列為不明，待查看處理紀錄或復原時再向資料庫確認..!")
                  .arg(kept.run);
    }
    QString operator()(const KeptUnrecorded &kept) const
    {
        // Ends without a line break because failure() puts the journal's reason straight after it.
        return QStringLiteral("處理 %1 已完成，但處理紀錄無法寫入其結果，因此列為結果不明。")
            .arg(kept.run);
    }
    QString operator()(const JournalUnwritable &journal) const
    {
        return QStringLiteral("無法寫入處理紀錄檔 %1：%2").arg(journal.path, journalStep(journal));
    }
    QString operator()(const JournalUnreadable &journal) const
    {
        return QStringLiteral("無法讀取處理紀錄檔 %1：%2")
            .arg(journal.path, orUnknown(journal.systemError));
    }
    QString operator()(const NoSuchRun &none) const
    {
        return QStringLiteral("處理紀錄檔 %1 中沒有處理 %2..!").arg(none.journal, none.run);
    }
    QString operator()(const IsAnUndo &undo) const
    {
        return QStringLiteral("處理 %1 是處理 %2 的復原，不能再復原..!").arg(undo.run, undo.undoes);
    }
    QString operator()(const KeptNothing &nothing) const
    {
        // Settled means the database was the judge; otherwise the run is told as failed.
        return nothing.settled
            ? QStringLiteral("依資料庫判定，處理 %1 未變更任何資料，無須復原..!").arg(nothing.run)
            : QStringLiteral("處理 %1 失敗，未變更任何資料，無須復原..!").arg(nothing.run);
    }
    QString operator()(const UndoneAlready &undone) const
    {
        return QStringLiteral("處理 %1 已由 %2 復原..!").arg(undone.run, undone.undoneBy);
    }
    QString operator()(const NoWitness &old) const
    {
        return QStringLiteral("處理 %1 是舊版程式的紀錄，未保存可證明其資料的資訊，無法復原..!")
            .arg(old.run);
    }
    QString operator()(const OtherDatabase &other) const
    {
        return QStringLiteral("處理 %1 變更的是資料庫 %2，但連線 %3 目前指向 %4，"
                              "未變更任何資料..!")
            .arg(other.run, other.recorded, other.connection, other.current);
    }
    QString operator()(const DatabaseReplaced &replaced) const
    {
        return QStringLiteral("處理 %1 變更的資料庫 %2 建立於 %3，但目前的資料庫建立於 %4"
                              "（已由備份還原或被替換），無法證明任何一筆資料屬於該處理，"
                              "未變更任何資料..!")
            .arg(replaced.run, replaced.database, replaced.createdThen, replaced.createdNow);
    }
    QString operator()(const CommitUnderWay &underWay) const
    {
        return QStringLiteral("處理 %1 暫時無法復原：資料庫顯示其交易 %2 尚未結束，伺服器上可能"
                              "仍在提交中。未變更任何資料，請待其結束後再試..!")
            .arg(underWay.run)
            .arg(underWay.transaction);
    }
    QString operator()(const RecordDisagrees &record) const
    {
        return QStringLiteral("處理 %1 的紀錄與其明細檔不符（%2），無法復原，未變更任何資料..!")
            .arg(record.run, disagreement(record));
    }
    QString operator()(const LinesInTheWay &lines) const
    {
        QString text = QStringLiteral("處理 %1 無法復原：其 %2 筆資料中有 %3 筆已非處理後的"
                                      "狀態，未變更任何資料：")
                           .arg(lines.run)
                           .arg(lines.total)
                           .arg(lines.count);
        for (const LineInTheWay &line : lines.named)
            text += u'\n' + lineInTheWay(line, lines.runTransaction);
        // Only the named lines are listed, and the rest are counted: with 12 lines in the way and
        // 10 named, the text ends by telling of 2 more.
        if (lines.count > lines.named.size())
            text += QStringLiteral("\n…另有 %1 筆").arg(lines.count - lines.named.size());
        // Put in front last, once every place marker is filled, so the connection's name is never
        // searched for markers.
        if (!lines.connection.isEmpty())
            text.insert(0, lines.connection + QStringLiteral("："));
        return text;
    }
    QString operator()(const SameDatabase &same) const
    {
        return QStringLiteral("連線 %1 與 %2 指向同一個資料庫 %3，未變更任何資料。")
            .arg(same.first, same.second, same.database);
    }
    QString operator()(const PartFailed &part) const
    {
        return QStringLiteral("%1：%2\r\n所有資料庫皆未變更任何資料。")
            .arg(part.connection, part.words);
    }
    QString operator()(const PartUnsettled &part) const
    {
        // The bracketed words vanish when there are none. kept decides what the operator is told
        // will happen to the transaction still open: approved when the run was kept, withdrawn
        // when it was not.
        return QStringLiteral("處理 %1 在 %2 的資料庫尚未確定%3：%4，待能連上該資料庫時處理。")
            .arg(part.run, part.connection,
                 part.words.isEmpty() ? QString() : QStringLiteral("（") + part.words + u'）',
                 part.kept ? QStringLiteral("處理已保存，該資料庫中的交易仍懸而未決，將予以認可")
                           : QStringLiteral("該資料庫中的交易可能仍懸而未決，將予以撤銷"));
    }
};

} // namespace

QString problem(const TRunProblem &problem)
{
    return std::visit(Words(), problem);
}

// Two problems may be told: what went wrong, then why the journal could not record it.
QString failure(const TRunFailure &failure)
{
    const QString text = problem(failure.problem());
    if (!failure.notRecorded())
        return text;
    // KeptUnrecorded already speaks of the journal, so the reason runs on in the same line; after
    // other problems it starts a new one.
    const QString separator = std::holds_alternative<KeptUnrecorded>(failure.problem())
        ? QString()
        : QStringLiteral("\r\n");
    return text + separator + problem(*failure.notRecorded());
}

QString failure(const std::exception &failure)
{
    // Tried first, since only a TRunFailure can carry a notRecorded problem as well. The call is
    // qualified because the parameter hides the functions of the same name.
    if (const auto *run = dynamic_cast<const TRunFailure *>(&failure))
        return RunTexts::failure(*run);
    return problem(problemOf(failure));
}

// A problem that could not be recorded counts whatever its kind. Without that, refusals such as
// UndoneAlready or LinesInTheWay give false.
bool isFailureOfTheSystem(const TRunFailure &failure)
{
    const TRunProblem &problem = failure.problem();
    return failure.notRecorded() || std::holds_alternative<DatabaseFailed>(problem)
        || std::holds_alternative<JournalUnwritable>(problem)
        || std::holds_alternative<JournalUnreadable>(problem);
}

} // namespace RunTexts
