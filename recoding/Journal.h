#pragma once

#include "RunLines.h"
#include "core/Failure.h"

#include <QList>
#include <QLockFile>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The journal or a run's lines file cannot be written: "Cannot write the journal %s: %s", the
// reason being what could not be done and the system's words for why, or either alone.
class TJournalFailure : public TFailure
{
public:
    TJournalFailure(const QString &path, const QString &reason, int systemError = 0);

    // The system's error number; 0 when the system gave none.
    int systemError() const { return m_systemError; }

private:
    int m_systemError;
};

// What proves, on the database itself, which lines a run changed: the number of the run's own
// transaction, which every line version it wrote carries (RDB$RECORD_VERSION), and when the
// database was made (MON$CREATION_DATE), since a restore from a backup makes a new database whose
// transaction numbers start again.
struct TRunWitness
{
    qint64 transaction = 0;
    QString databaseCreated;
};

// One pair of codes of a run, as its record holds it.
struct TJournalPair
{
    QString oldCode;
    QString newCode;
    // The name written; none for an undo, which puts back each line's own name.
    std::optional<QString> newName;
    qint64 lineCount = 0;
};

// What a run records: where it ran, what proves its lines, and each pair with its count. The
// lines themselves are in the run's lines file.
struct TJournalRecord
{
    // "window" or "command line".
    QString from;
    // The database as the connection's settings name it; never the password.
    QString database;
    TRunWitness witness;
    // The run an undo puts back; empty for a re-coding run.
    QString undoes;
    QList<TJournalPair> pairs;
};

enum class TRunOutcome { Unknown, Kept, Failed };

class TJournalSession;

// The per-user record of every run, journal.jsonl: one JSON object a line, appended, never
// rewritten; each run's lines in a file of their own in the folder runs/ beside it.
//
//     {"run":"1SD44GSH","time":"2026-12-15T10:39:49.120+08:00","from":"window","user":"ann",
//      "host":"desk7","database":"/srv/accounts.fdb","transaction":1217,
//      "created":"2026-03-02 09:12:44.1830","pairs":[{"old":"1103","new":"1101",
//      "name":"現金","count":2}]}
//     {"outcome":"kept","run":"1SD44GSH","time":"2026-12-15T10:39:49.180+08:00"}
//
// A run holds the journal, locked against the user's other programs, from before its
// transaction begins until its outcome is recorded; its lines and its record are on the disk
// before it commits. The outcome follows the commit: kept, failed with the failure's words, or
// unknown when the commit's answer never came; an outcome settled later from the database is
// appended with "settled":true.
//
// Run ids are the milliseconds since 2025-01-01 UTC in eight characters of Crockford's base 32
// (0-9 and A-Z without I, L, O and U), so they sort by time; records stand in the order of their
// ids, since a new id is always above the last one recorded, even when the clock went back.
class TJournal
{
public:
    explicit TJournal(const QString &path = defaultPath());

    // $XDG_DATA_HOME/tarnwick/journal.jsonl, by default ~/.local/share/tarnwick/journal.jsonl;
    // on Windows %APPDATA%\tarnwick\journal.jsonl.
    static QString defaultPath();
    const QString &path() const { return m_path; }
    // The lines file of a run.
    QString linesPath(const QString &run) const;

    // How long a run waits for another program of the user to let go of the journal.
    void setLockWait(std::chrono::milliseconds wait) { m_lockWait = wait; }
    // Called once when a session must wait for another program of the user, where open() is
    // given nothing of its own to call: whoever waits is told, whichever part of the program
    // opened the session.
    void setWaiting(std::function<void()> waiting) { m_waiting = std::move(waiting); }

    // Holds the journal for one run under a new id; `waiting` is called once when another
    // program of the user holds it, before waiting for it. The system's request that the program
    // end stops the wait with the stop's failure (TRunInterruption). Raises TFailure with the
    // reason when the journal cannot be held or written, naming the program that held it when
    // the wait ran out.
    std::unique_ptr<TJournalSession> open(const std::function<void()> &waiting = {}) const;

    // An id as typed, made canonical: blanks around it dropped, upper case, O read as 0, I and L
    // as 1, hyphens dropped.
    static QString canonicalRunId(const QString &typed);
    // Whether the text is an id as the journal writes them.
    static bool isRunId(QStringView id);

private:
    QString m_path;
    std::chrono::milliseconds m_lockWait {30'000};
    std::function<void()> m_waiting;
};

// The journal held for one run, from before its transaction begins until its outcome is
// recorded; appends go to the end, on the disk when they return.
class TJournalSession
{
public:
    // A session that never recorded its run leaves no lines file behind.
    ~TJournalSession();
    TJournalSession(const TJournalSession &) = delete;
    TJournalSession &operator=(const TJournalSession &) = delete;

    const QString &run() const { return m_run; }
    // The run's lines file, made at the first use.
    TRunLinesWriter &lines();

    // The run's lines on the disk, then its record. With a failure the run kept nothing: its
    // lines file goes and the failed outcome follows the record at once.
    void appendRecord(const TJournalRecord &record,
                      const std::optional<QString> &failure = std::nullopt);
    // The outcome of this run, or, with `run`, one settled later for another run.
    void appendOutcome(TRunOutcome outcome, const QString &failure = {}, bool settled = false);
    void appendSettledOutcome(const QString &run, TRunOutcome outcome);

private:
    friend class TJournal;
    TJournalSession(const TJournal &journal, const std::function<void()> &waiting,
                    std::chrono::milliseconds lockWait);

    void append(QByteArray lines);
    QByteArray outcomeLine(const QString &run, TRunOutcome outcome, const QString &failure,
                           bool settled) const;

    QString m_path;
    QString m_linesPath;
    QLockFile m_lock;
    QFile m_file;
    QString m_run;
    std::unique_ptr<TRunLinesWriter> m_lines;
    bool m_recorded = false;
};
