#include "CommandLine.h"

#include "ProgressBar.h"
#include "core/Failure.h"
#include "core/FailureText.h"
#include "data/ClientDataSet.h"
#include "recoding/AccountRecoding.h"
#include "recoding/Journal.h"
#include "recoding/MappingFile.h"
#include "recoding/RunUndo.h"

#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QSet>

#include <optional>

namespace {

const char usage[] = "usage: tarnwick                     open the window\n"
                     "       tarnwick recode OLD NEW [--name NAME] [--dry-run]\n"
                     "       tarnwick recode --mapping FILE [--dry-run]\n"
                     "       tarnwick history [--limit N]\n"
                     "       tarnwick undo RUN\n"
                     "       tarnwick --help | --version\n";

const char help[] = "\n"
                    "recode    moves the ledger lines under OLD to NEW, which must be listed in\n"
                    "          ACC_KIND, with its listed name or NAME; with --mapping, every\n"
                    "          old,new[,name] line of FILE in one transaction, all or none.\n"
                    "          --dry-run checks everything and changes nothing.\n"
                    "history   the runs of the journal, oldest first.\n"
                    "undo      puts back exactly the lines run RUN changed.\n"
                    "\n"
                    "The database is the named connection Halvane of the settings files, as for\n"
                    "the window. Every run is recorded in the journal.\n";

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

QString outcomeText(const TJournalRun &run)
{
    QString text;
    if (!run.undoes().isEmpty())
        text = QStringLiteral("undo of %1, ").arg(run.undoes());
    switch (run.outcome) {
    case TJournalRun::Outcome::Kept:
        text += QStringLiteral("kept");
        break;
    case TJournalRun::Outcome::Failed:
        text += QStringLiteral("failed: ") + run.failure;
        break;
    case TJournalRun::Outcome::Unknown:
        text += QStringLiteral("outcome unknown");
        break;
    }
    if (!run.undoneBy.isEmpty())
        text += QStringLiteral(", undone by ") + run.undoneBy;
    return text;
}

} // namespace

int TCommandLine::run(const QStringList &arguments)
{
    try {
        const QString command = arguments.value(0);
        const QStringList rest = arguments.mid(1);
        if (command == QLatin1String("--help") && rest.isEmpty()) {
            std::fputs(usage, m_out);
            std::fputs(help, m_out);
            return 0;
        }
        if (command == QLatin1String("--version") && rest.isEmpty()) {
            print(QStringLiteral("tarnwick " TARNWICK_VERSION));
            return 0;
        }
        if (command == QLatin1String("recode"))
            return recode(rest);
        if (command == QLatin1String("history"))
            return history(rest);
        if (command == QLatin1String("undo"))
            return undo(rest);
        throw UsageError {QStringLiteral("unknown command ") + command};
    } catch (const UsageError &error) {
        warn(QStringLiteral("tarnwick: ") + error.problem);
        std::fputs(usage, m_err);
        return 2;
    } catch (const TFailure &failure) {
        warn(FailureText::boxText(failure.message()));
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
    // Every pair is checked before anything changes; the name defaults to the listed one.
    QList<TRecodingPair> pairs;
    QStringList refusals;
    qint64 passes = 0;
    for (const TMappingFile::Entry &entry : std::as_const(entries)) {
        const QString where = mapping.isEmpty()
            ? QString()
            : QStringLiteral("%1:%2: ").arg(QDir::toNativeSeparators(mapping)).arg(entry.line);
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
    for (const QString &refusal : std::as_const(refusals))
        warn(refusal);
    if (!refusals.isEmpty())
        return 1;

    TJournal journal;
    TAccountRecoding::Result result;
    {
        TProgressBar bar(passes);
        qint64 passesBegun = 0;
        // The new code is looked up again inside the run's transaction, which walks its rows.
        const auto lookUpNewCode = [&](const TRecodingPair &pair) {
            recoding.openCodeLookup(pair.newCode);
            if (data.ClientDataSet1->recordCount() == 0)
                throw TFailure(TAccountRecoding::NewCodeMissing);
        };
        result = recoding.run(pairs, journal, QStringLiteral("command line"),
                              {lookUpNewCode, [&] { bar.setValue(++passesBegun); }}, dryRun);
    }
    for (qsizetype i = 0; i < pairs.size(); ++i)
        print(field(pairs[i].oldCode) + u'\t' + field(pairs[i].newCode) + u'\t'
              + QString::number(result.lineCounts.value(i)));
    print(dryRun ? QStringLiteral("dry run: nothing changed")
                 : QStringLiteral("run ") + result.run);
    return 0;
}

int TCommandLine::history(const QStringList &arguments)
{
    const QString limitOption = QStringLiteral("--limit");
    const Arguments parsed = parse(arguments, {limitOption}, {});
    if (!parsed.positional.isEmpty())
        throw UsageError {QStringLiteral("history takes no codes")};
    qsizetype limit = -1;
    if (parsed.values.contains(limitOption)) {
        bool ok = false;
        limit = parsed.values.value(limitOption).toLongLong(&ok);
        if (!ok || limit < 1)
            throw UsageError {QStringLiteral("--limit needs a whole number above 0")};
    }

    const TJournal journal;
    const TJournalHistory history = journal.read();
    if (!history.damagedLines.isEmpty()) {
        QStringList lines;
        for (const qsizetype line : history.damagedLines)
            lines.append(QString::number(line));
        warn(QStringLiteral("The journal %1 has lines that are no record, left out: %2")
                 .arg(QDir::toNativeSeparators(journal.path()), lines.join(QStringLiteral(", "))));
    }
    const qsizetype first = limit < 0 ? 0 : std::max<qsizetype>(0, history.runs.size() - limit);
    for (const TJournalRun &run : history.runs.mid(first)) {
        const QString common = QStringList {run.id(), run.record[QLatin1String("time")].toString(),
                                            field(run.record[QLatin1String("user")].toString()),
                                            field(run.record[QLatin1String("database")].toString())}
                                   .join(u'\t');
        const QString outcome = field(outcomeText(run));
        for (const QJsonValue pair : run.record[QLatin1String("pairs")].toArray())
            print(QStringList {common, field(pair[QLatin1String("old")].toString()),
                               field(pair[QLatin1String("new")].toString()),
                               QString::number(pair[QLatin1String("count")].toInteger()), outcome}
                      .join(u'\t'));
    }
    return 0;
}

int TCommandLine::undo(const QStringList &arguments)
{
    const Arguments parsed = parse(arguments, {}, {});
    if (parsed.positional.size() != 1)
        throw UsageError {QStringLiteral("undo needs one run")};

    QObject owner;
    const TDataComponents data = TDataComponents::create(&owner);
    TJournal journal;
    TRunUndo::Result result;
    {
        std::optional<TProgressBar> bar;
        result = TRunUndo(data).undo(parsed.positional.first(), journal,
                                     [&bar](qint64 done, qint64 total) {
                                         if (!bar)
                                             bar.emplace(total);
                                         bar->setValue(done);
                                     });
    }
    print(QString::number(result.lineCount));
    print(QStringLiteral("run ") + result.run);
    return 0;
}

void TCommandLine::print(const QString &line)
{
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out);
}

void TCommandLine::warn(const QString &line)
{
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_err);
}
