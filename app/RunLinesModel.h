#pragma once

#include "recoding/JournalReader.h"
#include "recoding/RunLines.h"

#include <QAbstractTableModel>
#include <QList>

#include <memory>
#include <optional>

// The lines of one run, from its lines file, read a page at a time as the view asks for more,
// so that a run of any size shows at once: each line's key, the code and name it carried
// before the run, and what the run wrote there.
class TRunLinesModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Key, CodeBefore, NameBefore, CodeWritten, NameWritten, ColumnCount };

    explicit TRunLinesModel(QObject *parent = nullptr);

    // The lines of the run's share `part` (a database of a group run), whose lines file is at
    // linesPath; none for a run that failed or changed no line. For an undo, `undone` is the run
    // it undid, whose names its lines carried before; none when the journal no longer holds it.
    // Raises TFailure when the file cannot be read.
    void show(const TJournalRun &run, qsizetype part, const QString &linesPath,
              const std::optional<TJournalRun> &undone);
    void clear();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    struct Row
    {
        QString key;
        QString codeBefore;
        QString nameBefore;
        QString codeWritten;
        QString nameWritten;
    };

    QList<Row> readPage();
    Row rowOf(const TLedgerLine &line);
    // The pair a line of the run belongs to.
    qsizetype pairOf(const TLedgerLine &line);

    TJournalRun m_run;
    qsizetype m_part = 0;
    std::optional<TJournalRun> m_undone;
    std::unique_ptr<TRunLinesReader> m_reader;
    bool m_atEnd = true;
    QList<Row> m_rows;
    // Lines stand pair after pair, each pair's count of them.
    qsizetype m_pair = 0;
    qint64 m_leftInPair = 0;
};
