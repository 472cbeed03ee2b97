/*
 * Turns journal runs, their shares and code pairs into the Chinese wording the history window
 * shows in its title, labels and message boxes. The functions work from their arguments and fixed
 * wording alone: they leave the run unchanged and ask no database, so a text is only as current as
 * the run passed in. The wording of a recorded failure comes from RunTexts, and the sentence for
 * one pair is shared by both forms of the undo question.
 */
#include "HistoryTexts.h"

#include "RunTexts.h"
#include "data/NamedConnections.h"
#include "recoding/JournalReader.h"

namespace HistoryTexts {

namespace {

const QString ByTheDatabase = QStringLiteral("（依資料庫判定）");

// Reads from the new code back to the old, the direction of an undo: 5 lines recoded from 1101 to
// 1102 give "5 筆資料由 1102 改回 1101". Both codes go in with one arg call, so a percent sign in the
// first is not taken for a placeholder.
QString linesBack(const TJournalPair &pair)
{
    return QStringLiteral("%1 筆資料由 %2 改回 %3")
        .arg(pair.lineCount)
        .arg(pair.newCode, pair.oldCode);
}

} // namespace

QString caption(const QStringList &connections)
{
    return connections.isEmpty()
        ? Caption
        : Caption + QStringLiteral("（連線 %1）").arg(connections.join(u'、'));
}

QString noRuns(const QStringList &connections)
{
    return connections.isEmpty()
        ? NoRuns
        : QStringLiteral("連線 %1 尚無處理紀錄").arg(connections.join(u'、'));
}

const TSkinMessage::Texts &boxTexts()
{
    static const TSkinMessage::Texts texts {
        .warning = QStringLiteral("警告"),
        .error = QStringLiteral("錯誤"),
        .information = QStringLiteral("訊息"),
        .confirmation = QStringLiteral("確認"),
        .yes = QStringLiteral("是(&Y)"),
        .no = QStringLiteral("否(&N)"),
        .ok = QStringLiteral("確定"),
        .cancel = QStringLiteral("取消"),
    };
    return texts;
}

// The length is tested first, which keeps index 10 in range; a time of another shape is shown as
// recorded. The offset is cut off, not converted, so the example gives "2026-12-15 10:39:49".
QString time(const TJournalRun &run)
{
    // "2026-12-15T10:39:49.120+08:00": the date and the time of day, to the second.
    if (run.time.size() < 19 || run.time[10] != u'T')
        return run.time;
    return run.time.left(10) + u' ' + run.time.mid(11, 8);
}

QString codes(const TJournalPair &pair)
{
    return pair.oldCode + QStringLiteral(" → ") + pair.newCode;
}

QString pairCount(qsizetype pairs)
{
    return QStringLiteral("共 %1 組科目").arg(pairs);
}

QString databaseCount(qsizetype databases)
{
    return QStringLiteral("共 %1 個資料庫").arg(databases);
}

QString database(const TRunPart &part)
{
    return part.connection + QStringLiteral("：") + part.database;
}

// An undo has no single new name to show, so it gets the fixed wording; otherwise a name that was
// not recorded gives an empty string.
QString name(const TJournalRun &run, const TJournalPair &pair)
{
    return run.undoes.isEmpty() ? pair.newName.value_or(QString()) : OwnNames;
}

QString outcome(const TJournalRun &run)
{
    QString text;
    switch (run.outcome) {
    case TRunOutcome::Kept:
        text = run.undoneBy.isEmpty() ? QStringLiteral("已完成")
                                      : QStringLiteral("已由 %1 復原").arg(run.undoneBy);
        if (run.settled)
            text += ByTheDatabase;
        break;
    case TRunOutcome::Failed:
        // A settled outcome takes precedence over a recorded failure; with neither, nothing
        // follows the colon.
        text = QStringLiteral("失敗：")
            + (run.settled       ? QStringLiteral("未變更任何資料") + ByTheDatabase
                   : run.failure ? RunTexts::problem(*run.failure)
                                 : QString());
        break;
    case TRunOutcome::Unknown:
        text = QStringLiteral("結果不明");
        if (run.commitUnderWay)
            text += QStringLiteral("（伺服器上可能仍在提交中）");
        if (run.failure)
            text += QStringLiteral("：") + RunTexts::problem(*run.failure);
        break;
    }
    // Put in front after the switch, so it applies to all outcomes: a kept undo of run R1 reads
    // "復原 R1，已完成".
    if (!run.undoes.isEmpty())
        text = QStringLiteral("復原 %1，").arg(run.undoes) + text;
    return text;
}

// The run must have at least one share. A single pair outside a group run is asked about in one
// sentence; otherwise a heading with the run's id is followed by one line per pair, led by its
// connection in a group run.
QString undoQuestion(const TJournalRun &run)
{
    const TRunPart &first = run.parts.first();
    if (!run.isGroup() && first.pairs.size() == 1)
        return QStringLiteral("確定要將 %1 嗎？").arg(linesBack(first.pairs.first()));
    QStringList lines {QStringLiteral("確定要復原處理 %1 嗎？").arg(run.id)};
    for (const TRunPart &part : run.parts) {
        for (const TJournalPair &pair : part.pairs)
            lines.append(run.isGroup() ? part.connection + QStringLiteral("：") + linesBack(pair)
                                       : linesBack(pair));
    }
    return lines.join(u'\n');
}

QString linesOf(const TJournalRun &run, qsizetype part)
{
    // Returns before the share is looked up; past this point the index must be valid for the run's
    // shares.
    if (run.outcome == TRunOutcome::Failed)
        return QStringLiteral("處理 %1 失敗，未變更任何資料").arg(run.id);
    const TRunPart &share = run.parts.at(part);
    const QString where = run.isGroup() ? QStringLiteral("（%1）").arg(database(share)) : QString();
    if (share.lineCount() == 0)
        return QStringLiteral("處理 %1%2 沒有變更任何資料").arg(run.id, where);
    return QStringLiteral("處理 %1%2 的明細，共 %3 筆").arg(run.id, where).arg(share.lineCount());
}

QString linesUnreadable(const TJournalRun &run, const QString &reason)
{
    QString oneLine = reason;
    oneLine.replace(QLatin1String("\r\n"), QLatin1String(" "));
    return QStringLiteral("處理 %1 的明細無法讀取：%2").arg(run.id, oneLine);
}

QString damagedLines(const QList<qint64> &lineNumbers)
{
    QStringList numbers;
    for (const qint64 number : lineNumbers)
        numbers.append(QString::number(number));
    return QStringLiteral("紀錄檔第 %1 行不是處理紀錄，已略過").arg(numbers.join(u'、'));
}

QString notSettled(const QString &reason)
{
    return QStringLiteral("結果不明的處理無法向資料庫確認：") + reason;
}

QString unknownConnection(const TUnknownConnection &unknown)
{
    return QStringLiteral("連線設定檔 %1 中沒有連線 %2，其中的連線為：%3..!")
        .arg(unknown.filePath(), unknown.name(),
             unknown.names().isEmpty() ? QStringLiteral("（無）") : unknown.names().join(u'、'));
}

} // namespace HistoryTexts
