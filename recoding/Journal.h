#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One pair of codes of a run, as its record holds it.
struct TJournalPair
{
    QString oldCode;
    QString newCode;
    // The name written; none for an undo, which puts back each line's own name.
    std::optional<QString> newName;
    qint64 lineCount = 0;
    // The changed lines as a JSON array of TLedgerLine objects; none for a run that failed, since
    // it kept nothing, and for an undo, whose run holds them.
    QByteArray lines;
};

// What a run records: where it ran and what it changed.
struct TJournalRecord
{
    // "window" or "command line".
    QString from;
    // The database as the connection's settings name it; never the password.
    QString database;
    // The run an undo puts back; empty for a re-coding run.
    QString undoes;
    QList<TJournalPair> pairs;
};

// A run as the journal tells it: its record, and what became of it.
struct TJournalRun
{
    enum class Outcome { Unknown, Kept, Failed };

    QString id() const { return record[QLatin1String("run")].toString(); }
    QString undoes() const { return record[QLatin1String("undoes")].toString(); }

    QJsonObject record;
    // Unknown while no outcome line follows the record: the program ended between the commit
    // and the outcome, or before the commit.
    Outcome outcome = Outcome::Unknown;
    QString failure;
    // The undo that put this run back and was kept.
    QString undoneBy;
};

// Every run recorded, oldest first.
struct TJournalHistory
{
    // Null when no run has that id.
    const TJournalRun *find(const QString &id) const;

    QList<TJournalRun> runs;
    // Lines that are no JSON object (cut short when a disk filled up), counted from 1.
    QList<qsizetype> damagedLines;
};

// The per-user record of every run: one JSON object a line, appended, never rewritten.
//
//     {"run":"0JW5Q8KX","time":"2026-12-15T10:39:49.120+08:00","from":"window","user":"ann",
//      "host":"desk7","database":"/srv/accounts.fdb","pairs":[{"old":"1103","new":"1101",
//      "name":"現金","count":2,"lines":[{"key":"8000000001000000","code":"1103",
//      "name":"零用金","others":{"LINE_NO":"1"}}, ...]}]}
//     {"outcome":"kept","run":"0JW5Q8KX","time":"2026-12-15T10:39:49.180+08:00"}
//
// A record is on disk (flushed and synced) before its run commits; the outcome line follows the
// commit, or the rollback with the failure's text. Appends from several programs of one user
// take turns through a lock file beside the journal.
//
// Run ids are the milliseconds since 2025-01-01 UTC in eight characters of Crockford's base 32
// (0-9 and A-Z without I, L, O and U), so they sort by time; a new id is always above the last
// one recorded, even when the clock went back.
class TJournal
{
public:
    explicit TJournal(const QString &path = defaultPath());

    // $XDG_DATA_HOME/tarnwick/journal.jsonl, by default ~/.local/share/tarnwick/journal.jsonl;
    // on Windows %APPDATA%\tarnwick\journal.jsonl.
    static QString defaultPath();
    const QString &path() const { return m_path; }

    // Makes the folder and opens the file for appending, so that a run that could not be
    // recorded stops before it changes anything. Raises TFailure with the reason.
    void prepare() const;
    // Appends the record under a new run id, on disk when this returns; returns the id. With a
    // failure, the failed outcome follows it at once.
    QString appendRecord(const TJournalRecord &record,
                         const std::optional<QString> &failure = std::nullopt);
    // Appends the outcome of a recorded run: kept, or failed with the failure's text.
    void appendOutcome(const QString &run, const std::optional<QString> &failure);

    // Every run recorded; an empty history when there is no journal yet.
    TJournalHistory read() const;

    // An id as typed, made canonical: upper case, O read as 0, I and L as 1, hyphens dropped.
    static QString canonicalRunId(const QString &typed);

private:
    QString m_path;
};
