#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

class TJournal;
struct TJournalRun;

// The program started with one of its commands: the re-coding run, the journal's history and
// the undo of a run, without the window, on the same settings files, connection and journal.
//
//     tarnwick recode OLD NEW [--name NAME] [--dry-run]
//     tarnwick recode --mapping FILE [--dry-run]
//     tarnwick history [--limit N]
//     tarnwick history --window [--connection NAME]...
//     tarnwick undo RUN
//     tarnwick --help | --version
//
// Results go to standard output, tab-separated; refusals and failures to standard error with
// the texts the window shows. The exit status is 0 when done, 1 when refused or failed (output
// that cannot be written included), 2 for arguments it does not understand.
class TCommandLine
{
public:
    TCommandLine(std::FILE *out = stdout, std::FILE *err = stderr)
        : m_out(out)
        , m_err(err)
    { }

    // Whether the arguments after the program's name are for the command line: a command or an
    // option of its own, or a word no one understands. Anything else (Qt's own options such as
    // -style or -session) is the window's, and so is `history --window`, whatever follows it.
    static bool takes(const QStringList &arguments);
    // Whether the arguments left once Qt took its own open the history window, `history
    // --window` and any `--connection NAME`: the connections named then, in order, none for all
    // runs. With anything else the command line refuses them.
    static std::optional<QStringList> opensHistoryWindow(const QStringList &arguments);

    // The arguments after the program's name; returns the exit status.
    int run(const QStringList &arguments);

private:
    int recode(const QStringList &arguments);
    int history(const QStringList &arguments);
    int undo(const QStringList &arguments);
    // Settles against the database the outcomes of the runs the journal cannot tell, and
    // records what it finds; says so on standard error when the database cannot be asked.
    void settleUnknownOutcomes(QList<TJournalRun> &runs, const TJournal &journal);
    // Every run of the journal on the connections whose outcome it cannot tell.
    void settleUnknownOutcomesOn(const QStringList &connections);

    void print(const QString &line);
    void warn(const QString &line);
    // Said at once whenever the command waits for another program of the user's to let go of
    // the journal.
    void warnWaitingForTheJournal();
    // The status to exit with once the output is out: 1 with a word on standard error when it
    // cannot be written, naming the run that was kept.
    int finish(int status, const QString &keptRun = {});

    std::FILE *m_out;
    std::FILE *m_err;
};
