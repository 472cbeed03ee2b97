#pragma once

#include "Journal.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// A run as the journal tells it: its record, and what became of it.
struct TJournalRun
{
    QString id;
    QString time;
    QString from;
    QString user;
    QString host;
    // The run an undo puts back; empty for a re-coding run.
    QString undoes;
    // Its share of each database it changed: one, or several for a group run.
    QList<TRunPart> parts;

    // Unknown while no outcome follows the record (the program ended between the record and the
    // outcome), or when the commit's answer never came.
    TRunOutcome outcome = TRunOutcome::Unknown;
    // What failed the run, or what left its outcome unknown.
    std::optional<TRunProblem> failure;
    // The outcome was settled afterwards from what the database holds.
    bool settled = false;
    // Not from the journal: the database showed, when last asked, that the run's transaction had
    // not ended, so its commit may still be under way on the server.
    bool commitUnderWay = false;
    // The undo that put this run back and was kept.
    QString undoneBy;
    // A run over several databases: the journal holds its decision to commit, taken once every
    // database had prepared.
    bool commitDecided = false;
    // What its last settlement did in each database.
    QList<TPartSettlement> settlement;

    qint64 lineCount() const;
    bool isGroup() const { return parts.size() > 1; }
    // Whether it changed a database of one of the connections, which the connections file names
    // without regard to case.
    bool ranOn(const QStringList &connections) const;
};

// Reads the journal from its newest line back, only as far as it is asked to, so that reading
// the last runs costs the same in a journal of any size. An outcome and an undo always stand
// after the run they tell of, so each run read is whole.
//
//     TJournalReader reader(journal.path());
//     for (const TJournalRun &run : reader.older(10))    // the ten newest, newest first
//         ...
class TJournalReader
{
public:
    // Raises TRunFailure (runproblem::JournalUnreadable) when the journal exists and cannot be
    // read; no journal reads as empty.
    explicit TJournalReader(const QString &journalPath);

    // The next `count` runs, going back from the newest; fewer at the start of the journal.
    QList<TJournalRun> older(qsizetype count);
    bool atStart() const { return m_bufferStart == 0 && m_buffer.isEmpty(); }

    // The run with that id, reading back from the end to it, whatever damaged or out-of-order
    // lines stand between; none when there is no such run.
    std::optional<TJournalRun> find(const QString &id);

    // The lines read so far that are no record and no outcome (cut short when a disk filled up,
    // or written by something else), by line number from 1.
    QList<qint64> damagedLines();

private:
    struct SeenOutcome
    {
        TRunOutcome outcome;
        std::optional<TRunProblem> failure;
        bool settled;
        QList<TPartSettlement> settlement;
    };

    // The line before those read so far, with the offset it starts at; none at the start.
    std::optional<std::pair<qint64, QByteArray>> previousLine();
    // The run a line records, once what follows it has been taken in; none for an outcome, an
    // empty line or a damaged one.
    std::optional<TJournalRun> take(qint64 offset, const QByteArray &line);

    QFile m_file;
    QString m_path;
    // The bytes before the lines read so far, from m_bufferStart, not yet taken apart.
    QByteArray m_buffer;
    qint64 m_bufferStart = 0;
    QHash<QString, SeenOutcome> m_outcomes;
    QHash<QString, QString> m_undoneBy;
    QSet<QString> m_decided;
    QList<qint64> m_damagedOffsets;
};
