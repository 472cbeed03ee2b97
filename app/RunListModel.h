#pragma once

#include "recoding/JournalReader.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

// The runs of the journal, newest first, read a page at a time as the view asks for more, so
// that a journal of any size opens as quickly as a small one: all of them, or those with a share
// on one of the connections named. A run with several pairs has each pair as a row beneath it; a
// group run, each database with its pairs.
class TRunListModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Column { Id, Time, User, Database, Codes, Name, Lines, Outcome, ColumnCount };

    // Reads the first page of the runs on the connections named, of all runs without. Raises
    // TFailure when the journal exists and cannot be read.
    explicit TRunListModel(const QString &journalPath, const QStringList &connections = {},
                           QObject *parent = nullptr);

    // Reads the journal afresh from its end, as many runs as were shown, at least a page.
    void reload();
    // Settles each page read, the runs held now at once: what the journal cannot tell is asked
    // of the database.
    void setSettlement(const std::function<void(QList<TJournalRun> &)> &settle);

    // The run of a row or of one of its pairs; nullptr for none.
    const TJournalRun *run(const QModelIndex &index) const;
    // The share of its run a row stands for: the database of a group run's pair, or the first.
    qsizetype partOf(const QModelIndex &index) const;
    QModelIndex indexOf(const QString &runId) const;
    // The line numbers of journal lines read so far that are no record.
    QList<qint64> damagedLines();

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    // The next runs going back that are shown, settled; kept undos carried to the runs they
    // undid.
    QList<TJournalRun> readPage(qsizetype count);
    bool shows(const TJournalRun &run) const;
    void settle(QList<TJournalRun> &runs);
    // A cell of the run's row, or of a pair's row beneath it (`pairRow`); the pair, with its
    // database, is the run's one pair on the run's row.
    QString text(const TJournalRun &run, const TRunPart *part, const TJournalPair *pair,
                 bool pairRow, int column) const;

    QString m_journalPath;
    // None for all runs.
    QStringList m_connections;
    std::unique_ptr<TJournalReader> m_reader;
    QList<TJournalRun> m_runs;
    std::function<void(QList<TJournalRun> &)> m_settle;
    // Undos found kept by a settlement, by the run each undid, for the pages still to come.
    QHash<QString, QString> m_settledUndos;
};
