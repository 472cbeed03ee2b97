/*
 * Carries out a re-coding run, a journal listing or an undo from an argument list and turns the
 * outcome into an exit status. run() picks the command, which parses its own options; UsageError
 * ends as status 2 and TFailure as status 1. A re-coding run checks its pairs in every database
 * before the first change, and prints its counts only after the run has returned. history() and a
 * real run over several databases first try to settle outcomes the journal left unknown. Results
 * are buffered through print(), messages go out through warn(), and finish() tests whether the
 * results could be written.
 */
#include "CommandLine.h"

#include "CommandLineTexts.h"
#include "ProgressBar.h"
#include "core/Failure.h"
#include "core/FailureText.h"
#include "data/ClientDataSet.h"
#include "recoding/AccountRecoding.h"
#include "recoding/CodeComparison.h"
#include "recoding/Connections.h"
#include "recoding/GroupRecoding.h"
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

// Goes to the output stream for --help, followed by the longer text below, and to the error stream
// after a UsageError. Both texts end in a line break because std::fputs adds none.
const char usage[]
    = "usage: tarnwick                     open the window\n"
      "       tarnwick recode OLD NEW [--name NAME] [--dry-run] [--connection C]...\n"
      "       tarnwick recode --mapping FILE [--dry-run] [--connection C]...\n"
      "       tarnwick history [--limit N] [--connection C]...\n"
      "       tarnwick history --window [--connection C]...\n"
      "       tarnwick undo RUN [--connection C]...\n"
      "       tarnwick --help | --version\n";

const char help[]
    = "\n"
      "recode    moves the ledger lines under OLD, which must be listed in ACC_KIND,\n"
      "          to NEW, which must be listed too, with its listed name or NAME;\n"
      "          with --mapping, every old,new[,name] line of FILE in one\n"
      "          transaction, all or none. --dry-run checks everything, changes\n"
      "          nothing and records nothing.\n"
      "history   the runs of the journal, oldest first; --limit N the last N;\n"
      "          --window shows them in a window, newest first, to undo one;\n"
      "          --window comes right after history.\n"
      "undo      puts back exactly the lines run RUN changed.\n"
      "\n"
      "The database is the named connection Halvane of the settings files, as for\n"
      "the window, or each connection C named: a run over several databases keeps\n"
      "its change in all of them or in none. history shows the runs on the\n"
      "connections named, all runs without; undo takes the run's own connections.\n"
      "Every run is recorded in the journal.\n";

// The words takes() claims by name. --help and --version must be listed, since a word beginning
// with a dash is otherwise left to the window; the others would be claimed anyway as words without
// a dash.
const QStringList commands {"recode", "history", "undo", "--help", "--version"};
const QString windowOption = QStringLiteral("--window");
const QString connectionOption = QStringLiteral("--connection");

// Arguments the command line does not understand: the usage follows, and the exit status is 2.
struct UsageError
{
    // Completes a line that run() begins with "tarnwick: ". UsageError has no base class, so
    // handlers for TFailure do not catch it; only run() and opensHistoryWindow() do.
    QString problem;
};

// What parse() makes of an argument list. Ask `values.contains()` whether an option was given,
// since an option given with an empty value reads the same as one left out. For --connection,
// `values` keeps just the last name; the full list is in `connections`.
struct Arguments
{
    QStringList positional;
    QHash<QString, QString> values;
    QSet<QString> flags;
    // Given with --connection, in order.
    QStringList connections;
};

// "--option value" and "--option=value" for the options that take a value; "--" ends the
// options, so that a code may begin with "--". --connection may be given again and again.
Arguments parse(const QStringList &arguments, const QStringList &valueOptions,
                const QStringList &flagOptions)
{
    Arguments parsed;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // Only two dashes make an option, so "-5" is positional, as is anything after "--".
        if (optionsEnded || !argument.startsWith(QLatin1String("--"))) {
            parsed.positional.append(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // The first equals sign splits the argument, so "--name=A=B" gives the option "--name" and
        // the value "A=B".
        const qsizetype equals = argument.indexOf(u'=');
        const QString name = equals < 0 ? argument : argument.left(equals);
        if (valueOptions.contains(name)) {
            if (parsed.values.contains(name) && name != connectionOption)
                throw UsageError {name + QStringLiteral(" is given twice")};
            if (equals >= 0)
                parsed.values.insert(name, argument.mid(equals + 1));
            else if (i + 1 < arguments.size())
                parsed.values.insert(name, arguments[++i]);
            else
                throw UsageError {name + QStringLiteral(" needs a value")};
            // The insert above has just replaced any earlier connection name, so the value read
            // back is the one given last, and the list grows in the order of the command line.
            if (name == connectionOption)
                parsed.connections.append(parsed.values.value(name));
        } else if (flagOptions.contains(name) && equals < 0) {
            parsed.flags.insert(name);
        } else {
            // A flag written with a value also ends here: "--dry-run=1" is refused, not taken as
            // the flag.
            throw UsageError {QStringLiteral("unknown option ") + argument};
        }
    }
    return parsed;
}

// A field of a tab-separated line: a tab, a line break or a backslash in it is written as in C.
QString field(QString text)
{
    // The backslash has to go first. Replaced after the tab, it would double the backslash just
    // written for the tab, and a reader would get a backslash and a "t" back instead of a tab.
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
    // Entry i puts its old code at index 2i and its new code at 2i + 1. Codes with the same number
    // in `first` are one code to the database. With A,B and then C,a, where the database holds A
    // and a to be equal, the list is A, B, C, a and `first` is 0, 1, 2, 0; the second entry is
    // refused because its new code is the first entry's old one.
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
    // Adds the explanation only when the two spellings differ, since the message would otherwise
    // seem to complain about codes that do not look alike.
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
    // A second loop, because a new code may stand before the line that has it as an old code; the
    // map must hold every old code first. A pair with the same code on both sides finds itself
    // here and is refused, naming its own line twice. New codes are not compared with each other,
    // so several old codes may move to one new code.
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

// The pairs of one database, each code looked up in its own chart of accounts and each name
// defaulting to the one listed there, with each refusal saying where it comes from.
struct CheckedPairs
{
    QList<TRecodingPair> pairs;
    QStringList refusals;
    // The rows found for the new codes of the accepted pairs, added up; recode() uses the sum as
    // the length of its progress bar.
    qint64 passes = 0;
};

// A mapping's checks take a while: its codes compared, then each pair's looked up, in each
// database in turn; `checking` counts them all.
CheckedPairs checkPairs(const TDataComponents &data, const QList<TMappingFile::Entry> &entries,
                        const QString &mapping, const QString &database,
                        std::optional<TProgressBar> &checking)
{
    // The bar is shared by all databases, so each begins where the one before stopped. Each
    // database takes three steps per entry: two for comparing its codes, one for looking the pair
    // up. With 10 entries the first database compares from 0 to 20 and looks up to 30, where the
    // second starts. Without a bar, for a single pair from the command line, the comparison is
    // skipped.
    const qint64 start = checking ? checking->value() : 0;
    if (checking) {
        TCodeComparison comparison(*data.SQLConnection1);
        try {
            refuseCodesTakenTwice(entries, mapping, comparison,
                                  [&checking, start](qint64 settled, qint64) {
                                      checking->setValue(start + settled);
                                  });
        } catch (const TRunFailure &) {
            // Passed on as it is. The handler below would replace it with a plain TFailure, and a
            // caller could no longer tell its type.
            throw;
        } catch (const TFailure &refusal) {
            throw TFailure(database + refusal.message());
        }
        // Brings the bar to the end of the comparison's share whatever progress was last reported,
        // so that the lookups count on from the right place.
        checking->setValue(start + 2 * entries.size());
    }
    CheckedPairs checked;
    TAccountRecoding recoding(data);
    for (const TMappingFile::Entry &entry : entries) {
        if (checking)
            checking->setValue(checking->value() + 1);
        const QString where = database
            + (mapping.isEmpty() ? QString()
                                 : QStringLiteral("%1:%2: ")
                                       .arg(QDir::toNativeSeparators(mapping))
                                       .arg(entry.line));
        // Every old code is looked up, the empty one too: the window looks a field up only when
        // it is left with something in it, but here nothing else would stop a run of the lines
        // that carry no code.
        recoding.openCodeLookup(entry.oldCode);
        // The lookup's result is read from ClientDataSet1, which the lookup of the new code fills
        // again, so it must be tested before that. A refused entry adds one message and is left
        // out of `pairs`; the loop goes on, so one attempt lists the refusals of all entries.
        if (data.ClientDataSet1->recordCount() == 0) {
            checked.refusals.append(where + TAccountRecoding::OldCodeMissing);
            continue;
        }
        if (TAccountRecoding::isBlank(entry.newCode)) {
            checked.refusals.append(where + TAccountRecoding::NewCodeBlank);
            continue;
        }
        recoding.openCodeLookup(entry.newCode);
        if (data.ClientDataSet1->recordCount() == 0) {
            checked.refusals.append(where + TAccountRecoding::NewCodeMissing);
            continue;
        }
        checked.passes += data.ClientDataSet1->recordCount();
        // The data set still holds the rows of the new code here. A name that was given is used
        // even when it is empty; only a missing one falls back to the listed name.
        checked.pairs.append(
            {entry.oldCode, entry.newCode,
             entry.newName ? *entry.newName : data.ClientDataSet1->field(1).asString()});
    }
    return checked;
}

} // namespace

// With no arguments `first` is empty and the window opens. A mistyped command such as "recod" is
// claimed, so that run() can refuse it with the usage. --window counts only as the second word:
// "history --limit 5 --window" is claimed and refused by history().
bool TCommandLine::takes(const QStringList &arguments)
{
    const QString first = arguments.value(0);
    // Qt's own options may follow; the window's application object takes them away.
    if (first == QLatin1String("history") && arguments.value(1) == windowOption)
        return false;
    return commands.contains(first) || (!first.isEmpty() && !first.startsWith(u'-'));
}

// An empty list means the window opens on all runs, while no value means it does not open. --limit
// is not among the options allowed here, so "history --window --limit 3" makes parse() throw and
// yields no value.
std::optional<QStringList> TCommandLine::opensHistoryWindow(const QStringList &arguments)
{
    if (arguments.value(0) != QLatin1String("history") || arguments.value(1) != windowOption)
        return std::nullopt;
    // Anything else after it is the command line's to refuse, with the words of its usage.
    try {
        const Arguments parsed = parse(arguments.mid(1), {connectionOption}, {windowOption});
        if (!parsed.positional.isEmpty())
            return std::nullopt;
        return parsed.connections;
    } catch (const UsageError &) {
        return std::nullopt;
    }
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
        // --help or --version with anything after it falls through to here too and is refused as
        // an unknown option.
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

// Works in stages whose order matters: read the pairs, settle old outcomes, check every database,
// run, print. Up to the run itself no ledger line is moved, so a refusal can simply return.
int TCommandLine::recode(const QStringList &arguments)
{
    const QString mappingOption = QStringLiteral("--mapping");
    const QString nameOption = QStringLiteral("--name");
    const Arguments parsed = parse(arguments, {nameOption, mappingOption, connectionOption},
                                   {QStringLiteral("--dry-run")});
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
    const QStringList names
        = parsed.connections.isEmpty() ? QStringList {DefaultConnection} : parsed.connections;
    // One connection, named or default, goes through TAccountRecoding, and its messages and output
    // lines carry no database name. Two or more go through TGroupRecoding.
    const bool group = names.size() > 1;

    TConnections connections;
    if (group) {
        connections.openDistinct(names);
        // A run of these databases that ended between its two phases may hold lines in limbo,
        // which refuse this run's reads.
        if (!dryRun)
            settleUnknownOutcomesOn(names);
    }
    // Every database is checked before anything changes anywhere; a refusal names the database
    // of a group.
    QList<CheckedPairs> checked;
    {
        // The block ends the checking bar's life before any refusal is written and before the
        // run's own bar is made.
        std::optional<TProgressBar> checking;
        if (!mapping.isEmpty())
            checking.emplace(names.size() * 3 * entries.size());
        for (const QString &name : names) {
            const QString where = group ? name + QStringLiteral(": ") : QString();
            checked.append(checkPairs(connections.data(name), entries, mapping, where, checking));
        }
    }
    bool refused = false;
    for (const CheckedPairs &each : std::as_const(checked)) {
        // The refusals of all databases are written before giving up. Nothing has been printed to
        // the output stream yet, so the return below needs no finish().
        for (const QString &refusal : each.refusals)
            warn(refusal);
        refused = refused || !each.refusals.isEmpty();
    }
    if (refused)
        return 1;

    qint64 passes = 0;
    for (const CheckedPairs &each : std::as_const(checked))
        passes += each.passes;
    QList<QList<qint64>> lineCounts;
    QString run;
    {
        TProgressBar bar(passes);
        qint64 passesBegun = 0;
        // Counts passes begun, not passes done: the bar moves to 1 as the first pass starts.
        const auto beforePass = [&] { bar.setValue(++passesBegun); };
        // The new code is looked up again inside the run's transaction, which walks its rows.
        const auto lookUpAgain = [&](qsizetype index, const TRecodingPair &pair) {
            // ClientDataSet1 still holds the last pair checked, so each pair needs its own lookup
            // before its turn. The code may also have gone from the chart since the check, hence
            // the second test. `index` counts databases in the order of `names`, the order in
            // which they are handed to TGroupRecoding.
            const TDataComponents data = connections.data(names[index]);
            TAccountRecoding(data).openCodeLookup(pair.newCode);
            if (data.ClientDataSet1->recordCount() == 0)
                throw TFailure(TAccountRecoding::NewCodeMissing);
        };
        // Called only where a real run is started, so a dry run never opens the journal. What it
        // returns is a temporary of the statement that calls run(), and lives until the run has
        // returned.
        const auto openJournal
            = [this] { return TJournal().open([this] { warnWaitingForTheJournal(); }); };
        if (group) {
            QList<TGroupRecoding::Database> databases;
            for (qsizetype i = 0; i < names.size(); ++i)
                databases.append({connections.data(names[i]), checked[i].pairs});
            TGroupRecoding recoding(databases);
            const TGroupRecoding::Hooks hooks {lookUpAgain, beforePass, {}};
            const TGroupRecoding::Result result = dryRun
                ? recoding.dryRun(hooks)
                : recoding.run(*openJournal(), QStringLiteral("command line"), hooks);
            run = result.run;
            lineCounts = result.lineCounts;
        } else {
            TAccountRecoding recoding(connections.data(names.first()));
            TAccountRecoding::Hooks hooks;
            hooks.beforePair = [&](const TRecodingPair &pair) { lookUpAgain(0, pair); };
            hooks.beforePass = beforePass;
            const TAccountRecoding::Result result = dryRun
                ? recoding.dryRun(checked.first().pairs, hooks)
                : recoding.run(checked.first().pairs, *openJournal(),
                               QStringLiteral("command line"), hooks);
            run = result.run;
            // Wrapped in a list of one, so that the printing below can index by database and then
            // by pair in both cases.
            lineCounts = {result.lineCounts};
        }
    }
    for (qsizetype database = 0; database < names.size(); ++database) {
        const QList<TRecodingPair> &pairs = checked[database].pairs;
        const QString prefix = group ? field(names[database]) + u'\t' : QString();
        // Pair i of a database belongs to count i of the same database. A pair A to B with 12
        // lines prints as A, B, 12 between tabs, with the connection name in front for a group.
        for (qsizetype i = 0; i < pairs.size(); ++i)
            print(prefix + field(pairs[i].oldCode) + u'\t' + field(pairs[i].newCode) + u'\t'
                  + QString::number(lineCounts.value(database).value(i)));
    }
    print(dryRun ? QStringLiteral("dry run: nothing changed") : QStringLiteral("run ") + run);
    return finish(0, run);
}

int TCommandLine::history(const QStringList &arguments)
{
    const QString limitOption = QStringLiteral("--limit");
    const Arguments parsed = parse(arguments, {limitOption, connectionOption}, {windowOption});
    // The window itself is the main block's; here it comes with more than it takes, or after
    // another option.
    if (parsed.flags.contains(windowOption)) {
        // --window is let through parse() only so that these two messages can replace "unknown
        // option". "history --limit 5 --window" gets the first, "history --connection C --window"
        // the second.
        if (parsed.values.contains(limitOption) || !parsed.positional.isEmpty())
            throw UsageError {QStringLiteral("history --window takes nothing but --connection")};
        throw UsageError {QStringLiteral("--window goes right after history")};
    }
    if (!parsed.positional.isEmpty())
        throw UsageError {QStringLiteral("history takes no codes")};
    // Without --limit only the start of the journal ends the reading loop.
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
    QList<TJournalRun> runs;
    // The last runs on the connections named, or the last of all.
    while (runs.size() < limit && !reader.atStart()) {
        // Reads backwards in blocks, asking for no more runs than are still missing. A limit of
        // 1500 asks for 1000 and then 500; if the connections named match only 3 of the first
        // 1000, the next block is 1000 again.
        for (TJournalRun &run : reader.older(std::min<qsizetype>(limit - runs.size(), 1000))) {
            if (parsed.connections.isEmpty() || run.ranOn(parsed.connections))
                runs.append(std::move(run));
        }
    }
    // Must come before the printing, since it works on `runs` in place and the outcome column is
    // taken from there.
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
        for (qsizetype part = 0; part < run->parts.size(); ++part) {
            const TRunPart &share = run->parts[part];
            const QString outcome = field(CommandLineTexts::outcome(*run, part));
            const QString common
                = QStringList {run->id, run->time, field(run->user), field(share.database)}.join(
                    u'\t');
            for (const TJournalPair &pair : share.pairs)
                print(QStringList {common, field(pair.oldCode), field(pair.newCode),
                                   QString::number(pair.lineCount), outcome}
                          .join(u'\t'));
        }
    }
    return finish(0);
}

// Goes through the whole journal, since an unsettled run may lie any distance back. When settling
// fails for want of a database, the user is warned and the recode goes on.
void TCommandLine::settleUnknownOutcomesOn(const QStringList &connections)
{
    TJournal journal;
    journal.setWaiting([this] { warnWaitingForTheJournal(); });
    TJournalReader reader(journal.path());
    QList<TJournalRun> runs;
    while (!reader.atStart()) {
        for (TJournalRun &run : reader.older(1000)) {
            if (run.outcome == TRunOutcome::Unknown && run.ranOn(connections))
                runs.append(std::move(run));
        }
    }
    settleUnknownOutcomes(runs, journal);
}

void TCommandLine::settleUnknownOutcomes(QList<TJournalRun> &runs, const TJournal &journal)
{
    // Returns before any TConnections is made, so listing a history with nothing to settle does
    // not touch the database.
    if (!TRunSettlement::anyToSettle(runs))
        return;
    try {
        TConnections connections;
        for (const runproblem::PartUnsettled &part :
             TRunSettlement(connections, journal).settleUnknown(runs))
            warn(CommandLineTexts::problem(part));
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
    const Arguments parsed = parse(arguments, {connectionOption}, {});
    if (parsed.positional.size() != 1)
        throw UsageError {QStringLiteral("undo needs one run")};
    // The run's own connections are the ones it is put back on; named, they must be those.
    if (!parsed.connections.isEmpty()) {
        // The run may be typed in another form than the journal's, so it is brought to the
        // canonical one before the search. A run not found is not refused here; the undo below is
        // given it as typed.
        const QString id = TJournal::canonicalRunId(parsed.positional.first());
        if (const std::optional<TJournalRun> run
            = TJournalReader(TJournal::defaultPath()).find(id)) {
            QStringList recorded;
            for (const TRunPart &part : run->parts)
                recorded.append(part.connection);
            QStringList named = parsed.connections;
            named.sort();
            QStringList sorted = recorded;
            sorted.sort();
            // Sorted copies make the order of the names irrelevant, but not their number: naming A
            // twice does not match a run on A alone. The message shows both lists in their own
            // order.
            if (named != sorted)
                throw TFailure(QStringLiteral("Run %1 ran on %2, not on %3; nothing was changed.")
                                   .arg(id, recorded.join(QStringLiteral(", ")),
                                        parsed.connections.join(QStringLiteral(", "))));
        }
    }

    TConnections connections;
    TRunUndo::Result result;
    {
        // Made at the first progress report, because the total is not known earlier. The hook
        // holds a reference to it, so it is declared before the hooks, and the block ends it
        // before the results are printed.
        std::optional<TProgressBar> bar;
        TRunUndo::Hooks hooks;
        hooks.waiting = [this] { warnWaitingForTheJournal(); };
        hooks.progress = [&bar](qint64 done, qint64 total) {
            if (!bar)
                bar.emplace(total);
            bar->setValue(done);
        };
        result = TRunUndo(connections)
                     .undo(parsed.positional.first(), TJournal(), QStringLiteral("command line"),
                           hooks);
    }
    print(QString::number(result.lineCount));
    print(QStringLiteral("run ") + result.run);
    return finish(0, result.run);
}

void TCommandLine::print(const QString &line)
{
    // Nothing is tested here: a failed write leaves the stream's error mark set, and finish()
    // reads it. Each command that prints must therefore end through finish().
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
    // Flushed at once, so that a notice about waiting is seen while the wait lasts.
    std::fflush(m_err);
}

int TCommandLine::finish(int status, const QString &keptRun)
{
    // Cleared so that an error number left by an earlier call is not given as the reason. If an
    // earlier write failed but this flush succeeds, only the error mark tells, errno stays 0 and
    // the reason reads "write error". The status becomes 1 although a run may have been kept, so
    // the message names that run.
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
