#pragma once

#include "core/Failure.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

// What went wrong with a run, an undo or the journal, as data: what kind of refusal or failure,
// which run, which lines with what they carry and which transaction wrote them, which file and
// the system's error. The engine never words it; each front end does, in its own language
// (cli/CommandLineTexts in English, app/RunTexts in Traditional Chinese). What the database or
// the system said travels as their own words.
namespace runproblem {

// The database or its client refused, in their own words.
struct DatabaseFailed
{
    QString words {};

    static constexpr char kind[] = "database-failed";
    template<typename Fields> void fields(Fields &&field) { field("words", words); }
};

// The system asked the program to end while a run or an undo was under way; nothing was kept.
struct Stopped
{
    // SIGTERM, SIGINT, SIGHUP; 0 when the request did not say which.
    int signal = 0;

    static constexpr char kind[] = "stopped";
    template<typename Fields> void fields(Fields &&field) { field("signal", signal); }
};

// The link to the database was lost while the run committed, in the client's `words`: the
// commit may or may not have got there, and the journal holds the outcome as unknown.
struct MayHaveBeenKept
{
    QString run {};
    QString words {};

    static constexpr char kind[] = "may-have-been-kept";
    template<typename Fields> void fields(Fields &&field)
    {
        field("run", run);
        field("words", words);
    }
};

// The run was kept, but the journal could not take its outcome (TRunFailure::notRecorded says
// why), so it shows it as unknown.
struct KeptUnrecorded
{
    QString run {};

    static constexpr char kind[] = "kept-unrecorded";
    template<typename Fields> void fields(Fields &&field) { field("run", run); }
};

// The journal, or a run's lines file beside it, cannot be written.
struct JournalUnwritable
{
    // Stable values: the journal may record them.
    enum class Step {
        // Its folder, `folder`, cannot be made.
        MakeFolder = 1,
        // Another program of the user holds it, waited for `waitedMs`.
        Locked = 2,
        MakeLock = 3,
        MakePrivate = 4,
        Open = 5,
        Write = 6,
    };
    QString path {};
    Step step = Step::Write;
    QString folder {};
    qint64 waitedMs = 0;
    // The program holding the lock, its process and computer, as its lock file names them.
    QString holder {};
    qint64 holderProcess = 0;
    QString holderHost {};
    // The system's words for what it refused (errno's text in the C locale); may be empty.
    QString systemError {};

    static constexpr char kind[] = "journal-unwritable";
    template<typename Fields> void fields(Fields &&field)
    {
        field("path", path);
        field("step", step);
        field("folder", folder);
        field("waitedMs", waitedMs);
        field("holder", holder);
        field("holderProcess", holderProcess);
        field("holderHost", holderHost);
        field("systemError", systemError);
    }
};

struct JournalUnreadable
{
    QString path {};
    QString systemError {};

    static constexpr char kind[] = "journal-unreadable";
    template<typename Fields> void fields(Fields &&field)
    {
        field("path", path);
        field("systemError", systemError);
    }
};

// A run the journal does not hold.
struct NoSuchRun
{
    QString run {};
    QString journal {};

    static constexpr char kind[] = "no-such-run";
    template<typename Fields> void fields(Fields &&field)
    {
        field("run", run);
        field("journal", journal);
    }
};

struct IsAnUndo
{
    QString run {};
    QString undoes {};

    static constexpr char kind[] = "is-an-undo";
    template<typename Fields> void fields(Fields &&field)
    {
        field("run", run);
        field("undoes", undoes);
    }
};

// The run failed, by its record or (settled) as the database shows.
struct KeptNothing
{
    QString run {};
    bool settled = false;

    static constexpr char kind[] = "kept-nothing";
    template<typename Fields> void fields(Fields &&field)
    {
        field("run", run);
        field("settled", settled);
    }
};

struct UndoneAlready
{
    QString run {};
    QString undoneBy {};

    static constexpr char kind[] = "undone-already";
    template<typename Fields> void fields(Fields &&field)
    {
        field("run", run);
        field("undoneBy", undoneBy);
    }
};

// Recorded before runs kept what proves their lines.
struct NoWitness
{
    QString run {};

    static constexpr char kind[] = "no-witness";
    template<typename Fields> void fields(Fields &&field) { field("run", run); }
};

// The connection names another database than the one the run changed.
struct OtherDatabase
{
    QString run {};
    QString recorded {};
    QString connection {};
    QString current {};

    static constexpr char kind[] = "other-database";
    template<typename Fields> void fields(Fields &&field)
    {
        field("run", run);
        field("recorded", recorded);
        field("connection", connection);
        field("current", current);
    }
};

// The database there now was made at another time than the run's (a restore, a replacement).
struct DatabaseReplaced
{
    QString run {};
    QString database {};
    QString createdThen {};
    QString createdNow {};

    static constexpr char kind[] = "database-replaced";
    template<typename Fields> void fields(Fields &&field)
    {
        field("run", run);
        field("database", database);
        field("createdThen", createdThen);
        field("createdNow", createdNow);
    }
};

// The run's transaction has not ended on the database: its commit may still be under way.
struct CommitUnderWay
{
    QString run {};
    qint64 transaction = 0;

    static constexpr char kind[] = "commit-under-way";
    template<typename Fields> void fields(Fields &&field)
    {
        field("run", run);
        field("transaction", transaction);
    }
};

// The run's record and its lines file do not prove each other.
struct RecordDisagrees
{
    // Stable values: the journal records them.
    enum class What {
        // The lines file cannot be read: `systemError`.
        LinesUnreadable = 1,
        // Line `line` of the lines file is no ledger line.
        LineDamaged = 2,
        // The record counts `recorded` lines, the file holds `found`.
        CountDiffers = 3,
        // The file's bytes are not those the record's digest was taken of.
        DigestDiffers = 4,
        // The record holds no digest of its lines, though it was written with one.
        DigestMissing = 5,
    };
    QString run {};
    What what = What::DigestDiffers;
    QString path {};
    QString systemError {};
    qint64 line = 0;
    qint64 recorded = 0;
    qint64 found = 0;

    static constexpr char kind[] = "record-disagrees";
    template<typename Fields> void fields(Fields &&field)
    {
        field("run", run);
        field("what", what);
        field("path", path);
        field("systemError", systemError);
        field("line", line);
        field("recorded", recorded);
        field("found", found);
    }
};

// A line of the run that the database no longer shows as the run left it.
struct LineInTheWay
{
    QByteArray key {};
    bool gone = false;
    // The transaction that wrote the version the line holds now, and what it carries.
    qint64 writtenBy = 0;
    std::optional<QByteArray> code {};
    std::optional<QByteArray> name {};
    // What the run wrote there.
    QString wroteCode {};
    QString wroteName {};

    template<typename Fields> void fields(Fields &&field)
    {
        field("key", key);
        field("gone", gone);
        field("writtenBy", writtenBy);
        field("code", code);
        field("name", name);
        field("wroteCode", wroteCode);
        field("wroteName", wroteName);
    }
};

struct LinesInTheWay
{
    QString run {};
    // The named connection of the database, for a group run; empty for a run of one database.
    QString connection {};
    qint64 runTransaction = 0;
    qint64 total = 0;
    qint64 count = 0;
    // The first of them; `count` tells how many there are.
    QList<LineInTheWay> named {};

    static constexpr char kind[] = "lines-in-the-way";
    template<typename Fields> void fields(Fields &&field)
    {
        field("run", run);
        field("connection", connection);
        field("runTransaction", runTransaction);
        field("total", total);
        field("count", count);
        field("named", named);
    }
};

// Two named connections of one run reach one database; nothing was started.
struct SameDatabase
{
    QString first {};
    QString second {};
    // As the database itself names its file.
    QString database {};

    static constexpr char kind[] = "same-database";
    template<typename Fields> void fields(Fields &&field)
    {
        field("first", first);
        field("second", second);
        field("database", database);
    }
};

// One database of a run over several refused, in its own words, or could not be reached; every
// database of the run was rolled back.
struct PartFailed
{
    QString connection {};
    QString words {};

    static constexpr char kind[] = "part-failed";
    template<typename Fields> void fields(Fields &&field)
    {
        field("connection", connection);
        field("words", words);
    }
};

// A database of a run over several could not be asked what became of the run, in the words of
// its failure: the run stays unsettled there until it can be.
struct PartUnsettled
{
    QString run {};
    QString connection {};
    QString words {};
    // Whether the journal, or another database, shows that the run was kept.
    bool kept = false;

    static constexpr char kind[] = "part-unsettled";
    template<typename Fields> void fields(Fields &&field)
    {
        field("run", run);
        field("connection", connection);
        field("words", words);
        field("kept", kept);
    }
};

} // namespace runproblem

using TRunProblem = std::variant<
    runproblem::DatabaseFailed, runproblem::Stopped, runproblem::MayHaveBeenKept,
    runproblem::KeptUnrecorded, runproblem::JournalUnwritable, runproblem::JournalUnreadable,
    runproblem::NoSuchRun, runproblem::IsAnUndo, runproblem::KeptNothing, runproblem::UndoneAlready,
    runproblem::NoWitness, runproblem::OtherDatabase, runproblem::DatabaseReplaced,
    runproblem::CommitUnderWay, runproblem::RecordDisagrees, runproblem::LinesInTheWay,
    runproblem::SameDatabase, runproblem::PartFailed, runproblem::PartUnsettled>;

// A refusal or failure of the engine's own, carrying what happened as data. It has no message of
// its own: a front end words problem() (TFailure::message() is empty).
class TRunFailure : public TFailure
{
public:
    explicit TRunFailure(TRunProblem problem,
                         std::optional<runproblem::JournalUnwritable> notRecorded = std::nullopt);

    const TRunProblem &problem() const { return m_problem; }
    // Why the journal could not record this failure, when it could not.
    const std::optional<runproblem::JournalUnwritable> &notRecorded() const
    {
        return m_notRecorded;
    }
    // The journal's own problem, when this failure is one.
    std::optional<runproblem::JournalUnwritable> journalProblem() const
    {
        if (const auto *journal = std::get_if<runproblem::JournalUnwritable>(&m_problem))
            return *journal;
        return std::nullopt;
    }

private:
    TRunProblem m_problem;
    std::optional<runproblem::JournalUnwritable> m_notRecorded;
};

// Records a failure through `record`; a journal that cannot take it travels with the failure,
// saying why.
template<typename Record> void recordFailure(const TRunProblem &failure, Record &&record)
{
    try {
        record();
    } catch (const TRunFailure &journalFailure) {
        throw TRunFailure(failure, journalFailure.journalProblem());
    }
}

// The problem a failure stands for: its own for a TRunFailure, the database's (or the system's)
// words for any other.
TRunProblem problemOf(const std::exception &failure);

class QJsonObject;
class TJsonWriter;

// A problem as the journal records it, one JSON object: {"kind":"stopped","signal":15}.
void writeProblem(TJsonWriter &json, const TRunProblem &problem);
// None when the object is no problem writeProblem() wrote.
std::optional<TRunProblem> readProblem(const QJsonObject &object);
