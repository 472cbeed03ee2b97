#pragma once

#include "skin/SkinMessage.h"

#include <QString>
#include <QStringList>

class TUnknownConnection;
struct TJournalPair;
struct TJournalRun;
struct TRunPart;

// Every text the history window shows, in one place, in the register of the main window's.
namespace HistoryTexts {

inline const QString Caption = QStringLiteral("處理紀錄");
// The caption of the window listing the runs of the connections named: "處理紀錄（連線 B、C）".
QString caption(const QStringList &connections);
inline const QString UndoButton = QStringLiteral("復原");
inline const QString CloseButton = QStringLiteral("離開");

// The columns of the list of runs, and of the list of a run's lines.
inline const QStringList RunColumns {QStringLiteral("編號"),
                                     QStringLiteral("時間"),
                                     QStringLiteral("使用者"),
                                     QStringLiteral("資料庫"),
                                     QStringLiteral("原科目 → 新科目"),
                                     QStringLiteral("名稱"),
                                     QStringLiteral("筆數"),
                                     QStringLiteral("結果")};
inline const QStringList LineColumns {QStringLiteral("鍵值"), QStringLiteral("原科目"),
                                      QStringLiteral("原名稱"), QStringLiteral("新科目"),
                                      QStringLiteral("新名稱")};

// What the window's boxes read on their captions and buttons.
const TSkinMessage::Texts &boxTexts();

inline const QString NoRuns = QStringLiteral("尚無處理紀錄");
// NoRuns, or the connections named have no runs.
QString noRuns(const QStringList &connections);
inline const QString UndoDone = QStringLiteral("復原完成..!");
// An undo writes back each line's own name.
inline const QString OwnNames = QStringLiteral("（各筆原名稱）");

// "2026-12-15 10:39:49", the time as the run's computer told it.
QString time(const TJournalRun &run);
// "1103 → 1101".
QString codes(const TJournalPair &pair);
// What the codes column of a run with several pairs says; its pairs follow beneath it.
QString pairCount(qsizetype pairs);
// What the database column of a group run says; its databases follow beneath it.
QString databaseCount(qsizetype databases);
// A database of a group run, by its connection: "North：/srv/north.fdb".
QString database(const TRunPart &part);
// The name a pair wrote.
QString name(const TJournalRun &run, const TJournalPair &pair);
// What became of the run: 已完成, 失敗：<the failure's words>, 結果不明, with 復原 <run> before
// it for an undo, and 已由 <run> 復原 in place of 已完成 for a run undone.
QString outcome(const TJournalRun &run);

// The question before an undo: how many lines go back to which code.
QString undoQuestion(const TJournalRun &run);

// Above the lines of the chosen run, or of the chosen database of a group run.
QString linesOf(const TJournalRun &run, qsizetype part = 0);
// In their place when its lines file cannot be read.
QString linesUnreadable(const TJournalRun &run, const QString &reason);

// The journal holds lines that are no record, left out of the list.
QString damagedLines(const QList<qint64> &lineNumbers);
// The outcomes the journal cannot tell could not be asked of the database.
QString notSettled(const QString &reason);

// A connection named that the connections file does not hold, with the file and the names it
// holds.
QString unknownConnection(const TUnknownConnection &unknown);

} // namespace HistoryTexts
