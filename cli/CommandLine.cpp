#include "CommandLine.h"

#include "CommandLineTexts.h"
#include "ProgressBar.h"
#include "core/Failure.h"
#include "core/FailureText.h"
#include "data/ClientDataSet.h"
#include "recoding/AccountRecoding.h"
#include "recoding/CodeComparison.h"
#include "recoding/Journal.h"
#include "recoding/JournalReader.h"
#include "recoding/MappingFile.h"
#include "recoding/RunInterruption.h"
#include "recoding/RunSettlement.h"
#include "recoding/RunUndo.h"

#include <QDir>
#include <QHash>
#include <QObject>
#include <QSet>

#include <cerrno>
#include <limits>
#include <optional>

namespace {

const char usage[] = "usage: tarnwick                     open the window\n"
                     "       tarnwick recode OLD NEW [--name NAME] [--dry-run]\n"
                     "       tarnwick recode --mapping FILE [--dry-run]\n"
                     "       tarnwick history [--limit N]\n"
                     "       tarnwick history --window\n"
                     "       tarnwick undo RUN\n"
                     "       tarnwick --help | --version\n";

const char help[]
    = "\n"
      "recode    moves the ledger lines under OLD, which must be listed in ACC_KIND,\n"
      "          to NEW, which must be listed too, with its listed name or NAME;\n"
      "          with --mapping, every old,new[,name] line of FILE in one\n"
      "          transaction, all or none. --dry-run checks everything, changes\n"
      "          nothing and records nothing.\n"
      "history   the runs of the journal, oldest first; --limit N the last N;\n"
      "          --window shows them in a window, newest first, to undo one.\n"
      "undo      puts back exactly the lines run RUN changed.\n"
      "\n"
      "The database is the named connection Halvane of the settings files, as for\n"
      "the window. Every run is recorded in the journal.\n";

const QStringList commands {"recode", "history", "undo", "--help", "--version"};
const QString windowOption = QStringLiteral("--window");

// Arguments the command line does not understand: the usage follows, and the exit status is 2.
struct UsageError
{
    QString problem;
};

struct Arguments
{
    QStringList positional;
    QHash<QString, QString> values;
    QSet<QString> flags;
};

// "--option value" and "--option=value" for the options that take a value; "--" ends the
// options, so that a code may begin with "--".
Arguments parse(const QStringList &arguments, const QStringList &valueOptions,
                const QStringList &flagOptions)
{
    Arguments parsed;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (optionsEnded || !argument.startsWith(QLatin1String("--"))) {
            parsed.positional.append(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const qsizetype equals = argument.indexOf(u'=');
        const QString name = equals < 0 ? argument : argument.left(equals);
        if (valueOptions.contains(name)) {
            if (parsed.values.contains(name))
                throw UsageError {name + QStringLiteral(" is given twice")};
            if (equals >= 0)
                parsed.values.insert(name, argument.mid(equals + 1));
            else if (i + 1 < arguments.size())
                parsed.values.insert(name, arguments[++i]);
            else
                throw UsageError {name + QStringLiteral(" needs a value")};
        } else if (flagOptions.contains(name) && equals < 0) {
            parsed.flags.insert(name);
        } else {
            throw UsageError {QStringLiteral("unknown option ") + argument};
        }
    }
    return parsed;
}

// A field of a tab-separated line: a tab, a line break or a backslash in it is written as in C.
QString field(QString text)
{
    text.replace(u'\\', QLatin1String("\\\\"));
    text.replace(u'\t', QLatin1String("\\t"));
    text.replace(u'\n', QLatin1String("\\n"));
    text.replace(u'\r', QLatin1String("\\r"));
    return text;
}

// Codes of a mapping file the database holds to be one: an old code listed twice, or a code
// that is an old and a new code both (the lines a later pair moves would depend on the order of
// the pairs). The first such line refuses the file.
void refuseCodesTakenTwice(const QList<TMappingFile::Entry> &entries, const QString &mapping,
                           TCodeComparison &comparison, const TCodeComparison::Progress &progress)
{
    QStringList codes;
    for (const TMappingFile::Entry &entry : entries)
        codes << entry.oldCode << entry.newCode;
    const QList<qsizetype> first = comparison.firstEqual(codes, progress);
    QHash<qsizetype, qsizetype> oldCodeEntry;
    const auto fail = [&](const TMappingFile::Entry &entry, const QString &text) {
        return TFailure(QStringLiteral("%1:%2: %3")
                            .arg(QDir::toNativeSeparators(mapping))
                            .arg(entry.line)
                            .arg(text));
    };
    const auto asTheDatabaseHoldsThem = [](const QString &a, const QString &b) {
        return a == b
            ? QString()
            : QStringLiteral(" (the database holds \"%1\" and \"%2\" to be one code)").arg(a, b);
    };
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const qsizetype code = first[2 * i];
        if (const auto earlier = oldCodeEntry.constFind(code); earlier != oldCodeEntry.cend()) {
            const TMappingFile::Entry &other = entries[*earlier];
            throw fail(entries[i],
                       QStringLiteral("the old code %1 is on line %2 already%3")
                           .arg(entries[i].oldCode)
                           .arg(other.line)
                           .arg(asTheDatabaseHoldsThem(other.oldCode, entries[i].oldCode)));
        }
        oldCodeEntry.insert(code, i);
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto asOld = oldCodeEntry.constFind(first[2 * i + 1]);
        if (asOld == oldCodeEntry.cend())
            continue;
        const TMappingFile::Entry &other = entries[*asOld];
        throw fail(entries[i],
                   QStringLiteral("%1 is an old code on line %2 and a new code here; a code may "
                                  "be only one of them%3")
                       .arg(entries[i].newCode)
                       .arg(other.line)
                       .arg(asTheDatabaseHoldsThem(other.oldCode, entries[i].newCode)));
    }
}

} // namespace

bool TCommandLine::takes(const QStringList &arguments)
{
    const QString first = arguments.value(0);
    // Qt's own options may follow; the window's application object takes them away.
    if (first == QLatin1String("history") && arguments.value(1) == windowOption)
        return false;
    return commands.contains(first) || (!first.isEmpty() && !first.startsWith(u'-'));
}

bool TCommandLine::opensHistoryWindow(const QStringList &arguments)
{
    return arguments == QStringList {QStringLiteral("history"), windowOption};
}

int TCommandLine::run(const QStringList &arguments)
{
    try {
        const QString command = arguments.value(0);
        const QStringList rest = arguments.mid(1);
        if (command == QLatin1String("--help") && rest.isEmpty()) {
            std::fputs(usage, m_out);
            std::fputs(help, m_out);
            return finish(0);
        }
        if (command == QLatin1String("--version") && rest.isEmpty()) {
            print(QStringLiteral("tarnwick " TARNWICK_VERSION));
            return finish(0);
        }
        if (command == QLatin1String("recode"))
            return recode(rest);
        if (command == QLatin1String("history"))
            return history(rest);
        if (command == QLatin1String("undo"))
            return undo(rest);
        throw UsageError {command.startsWith(u'-') ? QStringLiteral("unknown option ") + command
                                                   : QStringLiteral("unknown command ") + command};
    } catch (const UsageError &error) {
        warn(QStringLiteral("tarnwick: ") + error.problem);
        std::fputs(usage, m_err);
        return 2;
    } catch (const TFailure &failure) {
        warn(FailureText::boxText(CommandLineTexts::failure(failure)));
        return 1;
    }
}

int TCommandLine::recode(const QStringList &arguments)
{
    const QString mappingOption = QStringLiteral("--mapping");
    const QString nameOption = QStringLiteral("--name");
    const Arguments parsed
        = parse(arguments, {nameOption, mappingOption}, {QStringLiteral("--dry-run")});
    const bool dryRun = parsed.flags.contains(QStringLiteral("--dry-run"));
    const QString mapping = parsed.values.value(mappingOption);
    QList<TMappingFile::Entry> entries;
    if (parsed.values.contains(mappingOption)) {
        if (!parsed.positional.isEmpty() || parsed.values.contains(nameOption))
            throw UsageError {QStringLiteral("recode --mapping takes no codes and no --name")};
        entries = TMappingFile::read(mapping);
    } else if (parsed.positional.size() == 2) {
        entries.append({0, parsed.positional[0], parsed.positional[1],
                        parsed.values.contains(nameOption)
                            ? std::optional(parsed.values.value(nameOption))
                            : std::nullopt});
    } else {
        throw UsageError {QStringLiteral("recode needs an old and a new code, or --mapping")};
    }

    QObject owner;
    const TDataComponents data = TDataComponents::create(&owner);
    TAccountRecoding recoding(data);
    // A mapping's checks take a while: its codes compared, then each pair's looked up.
    std::optional<TProgressBar> checking;
    if (!mapping.isEmpty()) {
        const qint64 codes = 2 * entries.size();
        checking.emplace(codes + entries.size());
        TCodeComparison comparison(*data.SQLConnection1);
        refuseCodesTakenTwice(entries, mapping, comparison,
                              [&checking](qint64 settled, qint64) { checking->setValue(settled); });
        checking->setValue(codes);
    }
    // Every pair is checked before anything changes, as the window checks its codes; the name
    // defaults to the listed one.
    QList<TRecodingPair> pairs;
    QStringList refusals;
    qint64 passes = 0;
    for (const TMappingFile::Entry &entry : std::as_const(entries)) {
        if (checking)
            checking->setValue(2 * entries.size() + pairs.size() + refusals.size() + 1);
        const QString where = mapping.isEmpty()
            ? QString()
            : QStringLiteral("%1:%2: ").arg(QDir::toNativeSeparators(mapping)).arg(entry.line);
        // Every old code is looked up, the empty one too: the window looks a field up only when
        // it is left with something in it, but here nothing else would stop a run of the lines
        // that carry no code.
        recoding.openCodeLookup(entry.oldCode);
        if (data.ClientDataSet1->recordCount() == 0) {
            refusals.append(where + TAccountRecoding::OldCodeMissing);
            continue;
        }
        if (TAccountRecoding::isBlank(entry.newCode)) {
            refusals.append(where + TAccountRecoding::NewCodeBlank);
            continue;
        }
        recoding.openCodeLookup(entry.newCode);
        if (data.ClientDataSet1->recordCount() == 0) {
            refusals.append(where + TAccountRecoding::NewCodeMissing);
            continue;
        }
        passes += data.ClientDataSet1->recordCount();
        pairs.append({entry.oldCode, entry.newCode,
                      entry.newName ? *entry.newName : data.ClientDataSet1->field(1).asString()});
    }
    checking.reset();
    for (const QString &refusal : std::as_const(refusals))
        warn(refusal);
    if (!refusals.isEmpty())
        return 1;

    TAccountRecoding::Result result;
    {
        TProgressBar bar(passes);
        qint64 passesBegun = 0;
        // The new code is looked up again inside the run's transaction, which walks its rows.
        TAccountRecoding::Hooks hooks;
        hooks.beforePair = [&](const TRecodingPair &pair) {
            recoding.openCodeLookup(pair.newCode);
            if (data.ClientDataSet1->recordCount() == 0)
                throw TFailure(TAccountRecoding::NewCodeMissing);
        };
        hooks.beforePass = [&] { bar.setValue(++passesBegun); };
        if (dryRun) {
            result = recoding.dryRun(pairs, hooks);
        } else {
            const std::unique_ptr<TJournalSession> session
                = TJournal().open([this] { warnWaitingForTheJournal(); });
            result = recoding.run(pairs, *session, QStringLiteral("command line"), hooks);
        }
    }
    for (qsizetype i = 0; i < pairs.size(); ++i)
        print(field(pairs[i].oldCode) + u'\t' + field(pairs[i].newCode) + u'\t'
              + QString::number(result.lineCounts.value(i)));
    print(dryRun ? QStringLiteral("dry run: nothing changed")
                 : QStringLiteral("run ") + result.run);
    return finish(0, result.run);
}

int TCommandLine::history(const QStringList &arguments)
{
    const QString limitOption = QStringLiteral("--limit");
    const Arguments parsed = parse(arguments, {limitOption}, {windowOption});
    // The window itself is the main block's; here it comes with more than it takes.
    if (parsed.flags.contains(windowOption))
        throw UsageError {QStringLiteral("history --window takes nothing more")};
    if (!parsed.positional.isEmpty())
        throw UsageError {QStringLiteral("history takes no codes")};
    qsizetype limit = std::numeric_limits<qsizetype>::max();
    if (parsed.values.contains(limitOption)) {
        bool ok = false;
        limit = parsed.values.value(limitOption).toLongLong(&ok);
        if (!ok || limit < 1)
            throw UsageError {QStringLiteral("--limit needs a whole number above 0")};
    }

    TJournal journal;
    journal.setWaiting([this] { warnWaitingForTheJournal(); });
    TJournalReader reader(journal.path());
    QList<TJournalRun> runs = reader.older(limit);
    settleUnknownOutcomes(runs, journal);
    if (const QList<qint64> damaged = reader.damagedLines(); !damaged.isEmpty()) {
        QStringList lines;
        for (const qint64 line : damaged)
            lines.append(QString::number(line));
        warn(QStringLiteral("The journal %1 has lines that are no record, left out: %2")
                 .arg(QDir::toNativeSeparators(journal.path()), lines.join(QStringLiteral(", "))));
    }
    // A line for each database and pair.
    for (auto run = runs.crbegin(); run != runs.crend(); ++run) {
        const QString outcome = field(CommandLineTexts::outcome(*run));
        for (const TRunPart &part : run->parts) {
            const QString common
                = QStringList {run->id, run->time, field(run->user), field(part.database)}.join(
                    u'\t');
            for (const TJournalPair &pair : part.pairs)
                print(QStringList {common, field(pair.oldCode), field(pair.newCode),
                                   QString::number(pair.lineCount), outcome}
                          .join(u'\t'));
        }
    }
    return finish(0);
}

void TCommandLine::settleUnknownOutcomes(QList<TJournalRun> &runs, const TJournal &journal)
{
    if (std::none_of(runs.cbegin(), runs.cend(), [](const TJournalRun &run) {
            return run.outcome == TRunOutcome::Unknown && run.parts.first().witness;
        }))
        return;
    try {
        QObject owner;
        const TDataComponents data = TDataComponents::create(&owner);
        TRunSettlement(*data.SQLConnection1, journal).settleUnknown(runs);
    } catch (const TFailure &failure) {
        // Asked to end, the program ends; what it has read is left unsaid.
        if (TRunInterruption::stop())
            throw;
        warn(QStringLiteral("Outcomes the journal cannot tell were not settled against the "
                            "database: %1")
                 .arg(FailureText::boxText(CommandLineTexts::failure(failure))));
    }
}

int TCommandLine::undo(const QStringList &arguments)
{
    const Arguments parsed = parse(arguments, {}, {});
    if (parsed.positional.size() != 1)
        throw UsageError {QStringLiteral("undo needs one run")};

    QObject owner;
    const TDataComponents data = TDataComponents::create(&owner);
    TRunUndo::Result result;
    {
        std::optional<TProgressBar> bar;
        TRunUndo::Hooks hooks;
        hooks.waiting = [this] { warnWaitingForTheJournal(); };
        hooks.progress = [&bar](qint64 done, qint64 total) {
            if (!bar)
                bar.emplace(total);
            bar->setValue(done);
        };
        result = TRunUndo(data).undo(parsed.positional.first(), TJournal(),
                                     QStringLiteral("command line"), hooks);
    }
    print(QString::number(result.lineCount));
    print(QStringLiteral("run ") + result.run);
    return finish(0, result.run);
}

void TCommandLine::print(const QString &line)
{
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out);
}

void TCommandLine::warnWaitingForTheJournal()
{
    warn(QStringLiteral("Waiting for another program of yours to finish with the journal..."));
}

void TCommandLine::warn(const QString &line)
{
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_err);
    std::fflush(m_err);
}

int TCommandLine::finish(int status, const QString &keptRun)
{
    errno = 0;
    if (std::fflush(m_out) == 0 && !std::ferror(m_out))
        return status;
    const QString reason = errno ? qt_error_string(errno) : QStringLiteral("write error");
    warn(keptRun.isEmpty()
             ? QStringLiteral("tarnwick: the output cannot be written: %1.").arg(reason)
             : QStringLiteral("Run %1 was kept, but its output cannot be written: %2.")
                   .arg(keptRun, reason));
    return 1;
}
