#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

// The program started with arguments: the re-coding run, the journal's history and the undo of
// a run, without the window, on the same settings files, connection and journal.
//
//     tarnwick recode OLD NEW [--name NAME] [--dry-run]
//     tarnwick recode --mapping FILE [--dry-run]
//     tarnwick history [--limit N]
//     tarnwick undo RUN
//     tarnwick --help | --version
//
// Results go to standard output, tab-separated; refusals and failures to standard error with
// the texts the window shows. The exit status is 0 when done, 1 when refused or failed, 2 for
// arguments it does not understand.
class TCommandLine
{
public:
    TCommandLine(std::FILE *out = stdout, std::FILE *err = stderr)
        : m_out(out)
        , m_err(err)
    { }

    // The arguments after the program's name; returns the exit status.
    int run(const QStringList &arguments);

private:
    int recode(const QStringList &arguments);
    int history(const QStringList &arguments);
    int undo(const QStringList &arguments);

    void print(const QString &line);
    void warn(const QString &line);

    std::FILE *m_out;
    std::FILE *m_err;
};
