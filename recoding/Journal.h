#pragma once

#include "RunLines.h"
#include "RunProblem.h"

#include <QList>
#include <QLockFile>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// What proves, on the database itself, which lines a run changed: the number of the run's own
// transaction, which every line version it wrote carries (RDB$RECORD_VERSION), and when the
// database was made (MON$CREATION_DATE), since a restore from a backup makes a new database whose
// transaction numbers start again. The database user the run worked as tells whose attachments
// the database shows when it is asked whether that transaction has ended.
struct TRunWitness
{
    qint64 transaction = 0;
    QString databaseCreated;
    // Empty in records written before it was kept.
    QString user;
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

// The connection a run names when it names none: the one the main window works on.
inline const QString DefaultConnection = QStringLiteral("Halvane");

// One database's share of a run: the named connection it ran on, the database as that
// connection's settings name it, what proves its lines there, and each pair with its count. The
// lines themselves are in a lines file of the share's own. A run changes one database; a group
// run changes several, each in its own share.
struct TRunPart
{
    QString connection = DefaultConnection;
    // Never the password.
    QString database;
    // None in a record written before runs kept their witness.
    std::optional<TRunWitness> witness;
    QList<TJournalPair> pairs;
    // What the record promises of the share's lines file: none in a record written before
    // records kept it; filled in as the record is written.
    std::optional<TLinesDigest> lines;

    qint64 lineCount() const;
};

// What a run records: where it ran, and its share of each database it changed.
struct TJournalRecord
{
    // "window" or "command line".
    QString from;
    // The run an undo puts back; empty for a re-coding run.
    QString undoes;
    // One for a run of one database.
    QList<TRunPart> parts {TRunPart()};
};

enum class TRunOutcome { Unknown, Kept, Failed };

// What settling a run over several databases found or did in one of them.
struct TPartSettlement
{
    // Stable names: the journal records them.
    enum class Action {
        // The run's transaction waited in limbo there, and was committed, or rolled back.
        Committed,
        RolledBack,
        // Nothing waited: the database shows the run kept, or nothing of it.
        FoundKept,
        FoundNothing,
        // The database could not be reached or asked, in `words`.
        Unreachable,
    };
    QString connection;
    Action action = Action::Unreachable;
    QString words {};
};

// The journal's name of an action: "committed", "rolled back", ...
QByteArray partSettlementName(TPartSettlement::Action action);

class TJournalSession;
class TJsonWriter;

// The per-user record of every run, journal.jsonl: one JSON object a line, appended, never
// rewritten; each run's lines in a file of their own in the folder runs/ beside it.
//
//     {"run":"1SD44GSH","time":"2026-12-15T10:39:49.120+08:00","from":"window","user":"ann",
//      "host":"desk7","database":"/srv/accounts.fdb","transaction":1217,
//      "created":"2026-03-02 09:12:44.1830","dbuser":"CLERK","pairs":[{"old":"1103",
//      "new":"1101","name":"現金","count":2}],"lines":{"count":2,"sha256":"9F86D0..."}}
//     {"outcome":"kept","run":"1SD44GSH","time":"2026-12-15T10:39:49.180+08:00"}
//
// A run of one database on a connection other than Halvane names it ("connection":"North"). A
// group run holds one share per database in "databases" instead, each as a run of one database
// holds its own, and each share's lines in a lines file of its own (runs/RUN-1.jsonl, ...).
// Between its two phases it records its decision, {"decision":"commit","run":...}; a settlement
// of it says what it did in each database: {"outcome":"kept","run":...,"settled":true,
// "databases":[{"connection":"North","action":"committed"},...]}, with "outcome":"unknown" and
// no "settled" while a database could not be reached.
//
// A run holds the journal, locked against the user's other programs, from before its
// transaction begins until its outcome is recorded; its lines and its record are on the disk
// before it commits, the record with the count and the digest of the lines file, so that each
// proves the other. The outcome follows the commit: kept, failed with the database's words
// ("failure") or the engine's own problem as data ("problem", see RunProblem.h), or unknown when
// the commit's answer never came; an outcome settled later from the database is appended with
// "settled":true.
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
    // The lines file of a run of one database, or of share `part` of a group run of `parts`.
    QString linesPath(const QString &run, qsizetype part = 0, qsizetype parts = 1) const;

    // How long a run waits for another program of the user to let go of the journal.
    void setLockWait(std::chrono::milliseconds wait) { m_lockWait = wait; }
    // Called once when a session must wait for another program of the user, where open() is
    // given nothing of its own to call: whoever waits is told, whichever part of the program
    // opened the session.
    void setWaiting(std::function<void()> waiting) { m_waiting = std::move(waiting); }

    // Holds the journal for one run under a new id; `waiting` is called once when another
    // program of the user holds it, before waiting for it. The system's request that the program
    // end stops the wait with the stop's failure (TRunInterruption). Raises TRunFailure
    // (runproblem::JournalUnwritable) when the journal cannot be held or written, naming the
    // program that held it when the wait ran out.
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
    // A session that never recorded its run leaves no lines files behind.
    ~TJournalSession();
    TJournalSession(const TJournalSession &) = delete;
    TJournalSession &operator=(const TJournalSession &) = delete;

    const QString &run() const { return m_run; }
    // The lines file of the record's share `part` of `parts`, made at the first use.
    TRunLinesWriter &lines(qsizetype part = 0, qsizetype parts = 1);

    // The run's lines on the disk, then its record with their digests. With a failure the run
    // kept nothing: its lines files go and the failed outcome follows the record at once.
    void appendRecord(TJournalRecord &record,
                      const std::optional<TRunProblem> &failure = std::nullopt);
    // The outcome of this run, with what failed it or left it unknown.
    void appendOutcome(TRunOutcome outcome, const std::optional<TRunProblem> &failure = {});
    // The decision to commit this run over several databases, before the second phase.
    void appendDecision();
    // An outcome of another run, settled from what the database shows.
    void appendSettledOutcome(const QString &run, TRunOutcome outcome);
    // What settling a run over several databases did in each of them; the outcome is known once
    // every database has been reached.
    void appendGroupSettlement(const QString &run, TRunOutcome outcome,
                               const QList<TPartSettlement> &databases);
    // The run kept nothing and its record was never written: its lines files go.
    void discardLines();

private:
    friend class TJournal;
    TJournalSession(const TJournal &journal, const std::function<void()> &waiting,
                    std::chrono::milliseconds lockWait);

    void append(QByteArray lines);
    QByteArray outcomeLine(const QString &run, TRunOutcome outcome,
                           const std::optional<TRunProblem> &failure, bool settled,
                           const std::function<void(TJsonWriter &)> &more = {}) const;

    const TJournal m_journal;
    QString m_path;
    QLockFile m_lock;
    QFile m_file;
    QString m_run;
    // By share.
    std::map<qsizetype, std::unique_ptr<TRunLinesWriter>> m_lines;
    bool m_recorded = false;
};
