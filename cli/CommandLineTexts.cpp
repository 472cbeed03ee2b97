/*
 * Turns what the engine reports, a problem, a failure or a journal entry, into English text;
 * nothing here prints or changes state. The wording of a problem is chosen by visiting the
 * TRunProblem variant with Words, which calls the helpers above it for journal, record and ledger
 * line details. The failure() overloads narrow an exception down to such a problem and add the
 * journal's own trouble when there is some. The outcome() overloads build a run's status from its
 * flags, and reuse problem() for a recorded failure.
 */
#include "CommandLineTexts.h"

#include "data/NamedConnections.h"
#include "platform/TerminationSignals.h"
#include "recoding/JournalReader.h"
#include "recoding/LedgerLine.h"

#include <QStringList>

namespace CommandLineTexts {

namespace {

using namespace runproblem;

// The system's words after what it refused, when it said anything.
QString because(const QString &what, const QString &systemError)
{
    // Without system words the colon is dropped too, so the text never ends in a dangling ": ".
    return systemError.isEmpty() ? what : what + QStringLiteral(": ") + systemError;
}

// Gives only the reason, without a final full stop; the JournalUnwritable wording puts the
// journal's path in front of it.
QString journalStep(const JournalUnwritable &journal)
{
    switch (journal.step) {
    case JournalUnwritable::Step::MakeFolder:
        return because(QStringLiteral("its folder %1 cannot be made").arg(journal.folder),
                       journal.systemError);
    case JournalUnwritable::Step::Locked:
        // A holderProcess of 0 means the holder is not known, and only the wait is told: 1500 ms
        // gives "(waited 1.5 s)". With process 412 on host "desk" and an empty holder it reads "(a
        // program, process 412 on desk; waited 1.5 s)". The division is done in double because
        // whole numbers would lose the half second.
        return QStringLiteral("another program of yours keeps it locked (%1waited %2 s)")
            .arg(journal.holderProcess
                     ? QStringLiteral("%1, process %2 on %3; ")
                           .arg(journal.holder.isEmpty() ? QStringLiteral("a program")
                                                         : journal.holder)
                           .arg(journal.holderProcess)
                           .arg(journal.holderHost)
                     : QString())
            .arg(double(journal.waitedMs) / 1000);
    case JournalUnwritable::Step::MakeLock:
        return because(QStringLiteral("its lock file cannot be made"), journal.systemError);
    case JournalUnwritable::Step::MakePrivate:
        return because(QStringLiteral("it cannot be made private to its user"),
                       journal.systemError);
    // These two steps add no words of their own: they leave the switch, and the system's words
    // alone are the reason.
    case JournalUnwritable::Step::Open:
    case JournalUnwritable::Step::Write:
        break;
    }
    // This text follows "Cannot write the journal ...: ", so an empty system error needs a
    // substitute here, unlike in because(), where the step itself is already told.
    return journal.systemError.isEmpty() ? QStringLiteral("Unknown error") : journal.systemError;
}

// Returns a fragment that the RecordDisagrees wording sets in parentheses, hence the small first
// letter and no full stop.
QString disagreement(const RecordDisagrees &record)
{
    switch (record.what) {
    case RecordDisagrees::What::LinesUnreadable:
        return QStringLiteral("%1: %2").arg(record.path, record.systemError);
    case RecordDisagrees::What::LineDamaged:
        return QStringLiteral("line %1 of %2 is damaged").arg(record.line).arg(record.path);
    case RecordDisagrees::What::CountDiffers:
        return QStringLiteral("the record counts %1 lines, its lines file %2 holds %3")
            .arg(record.recorded)
            .arg(record.path)
            .arg(record.found);
    case RecordDisagrees::What::DigestDiffers:
        return QStringLiteral("its lines file %1 is not the one the record's digest was taken of")
            .arg(record.path);
    case RecordDisagrees::What::DigestMissing:
        // Handled after the switch, so that each path through the function returns a text.
        break;
    }
    return QStringLiteral("the record holds no digest of its lines");
}

QString lineInTheWay(const LineInTheWay &line, qint64 runTransaction)
{
    // The key is raw bytes, so it is shown as two hex digits a byte: the bytes 00 1F read "key
    // 001F".
    const QString key = QStringLiteral("key ") + QString::fromLatin1(line.key.toHex().toUpper());
    // For a line that is gone there are no present values to show, so the comparison below is left
    // out.
    if (line.gone)
        return key + QStringLiteral(": no longer there");
    // The stored codes and names go in last and in a single arg() call. That call fills its
    // markers in one pass, so a value such as "%7" in the data is not mistaken for a place marker;
    // the arguments before it are hex digits and numbers, which cannot contain one.
    return QStringLiteral("%1: changed since the run, by transaction %2 (the run's was %3); it "
                          "carries %4 %5, where the run wrote %6 %7")
        .arg(key)
        .arg(line.writtenBy)
        .arg(runTransaction)
        .arg(TLedgerLine::shown(line.code), TLedgerLine::shown(line.name), line.wroteCode,
             line.wroteName);
}

// The visitor for std::visit, with one overload for each kind of problem. There is no catch-all
// overload, so a kind added to TRunProblem that converts to none of these types stops the build
// until it gets its wording here.
struct Words
{
    QString operator()(const DatabaseFailed &failed) const { return failed.words; }
    QString operator()(const Stopped &stopped) const
    {
        return QStringLiteral("The run was stopped because the program was asked to end (%1). "
                              "Nothing was changed.")
            .arg(QString::fromStdString(platform::TerminationSignals::signalName(stopped.signal)));
    }
    QString operator()(const MayHaveBeenKept &kept) const
    {
        // The arg() call binds to the literal before the texts are joined, so percent signs in the
        // database's own words are left as they are.
        return kept.words
            + QStringLiteral("\r\nRun %1 may have been kept: the link to the database was lost "
                             "while it committed. The journal shows its outcome as unknown "
                             "until history or undo can ask the database.")
                  .arg(kept.run);
    }
    QString operator()(const KeptUnrecorded &kept) const
    {
        return QStringLiteral("Run %1 was kept, but the journal could not take its outcome, so "
                              "it shows it as unknown.")
            .arg(kept.run);
    }
    QString operator()(const JournalUnwritable &journal) const
    {
        return QStringLiteral("Cannot write the journal %1: %2")
            .arg(journal.path, journalStep(journal));
    }
    QString operator()(const JournalUnreadable &journal) const
    {
        return QStringLiteral("Cannot read the journal %1: %2")
            .arg(journal.path,
                 journal.systemError.isEmpty() ? QStringLiteral("Unknown error")
                                               : journal.systemError);
    }
    QString operator()(const NoSuchRun &none) const
    {
        return QStringLiteral("There is no run %1 in the journal %2.").arg(none.run, none.journal);
    }
    QString operator()(const IsAnUndo &undo) const
    {
        return QStringLiteral("Run %1 is the undo of run %2; it cannot be undone itself.")
            .arg(undo.run, undo.undoes);
    }
    QString operator()(const KeptNothing &nothing) const
    {
        // Both wordings say that nothing was kept; settled tells whether the database is named as
        // the source of that.
        return nothing.settled
            ? QStringLiteral("Run %1 kept nothing, as the database shows; there is nothing to "
                             "undo.")
                  .arg(nothing.run)
            : QStringLiteral("Run %1 failed and kept nothing; there is nothing to undo.")
                  .arg(nothing.run);
    }
    QString operator()(const UndoneAlready &undone) const
    {
        return QStringLiteral("Run %1 has been undone already, by run %2.")
            .arg(undone.run, undone.undoneBy);
    }
    QString operator()(const NoWitness &old) const
    {
        return QStringLiteral("Run %1 was recorded before the journal kept what proves a run's "
                              "lines; it cannot be undone.")
            .arg(old.run);
    }
    QString operator()(const OtherDatabase &other) const
    {
        return QStringLiteral("Run %1 changed the database %2, but the connection %3 names %4 "
                              "now; nothing was changed.")
            .arg(other.run, other.recorded, other.connection, other.current);
    }
    QString operator()(const DatabaseReplaced &replaced) const
    {
        return QStringLiteral("Run %1 changed the database %2 as it was made at %3, but the "
                              "database there now was made at %4 (restored from a backup, or "
                              "replaced): no line can be proved to be the run's, so nothing was "
                              "changed.")
            .arg(replaced.run, replaced.database, replaced.createdThen, replaced.createdNow);
    }
    QString operator()(const CommitUnderWay &underWay) const
    {
        return QStringLiteral("Run %1 cannot be undone yet: the database shows that its "
                              "transaction %2 has not ended, so its commit may still be under "
                              "way on the server. Nothing was changed; try again once it has "
                              "ended.")
            .arg(underWay.run)
            .arg(underWay.transaction);
    }
    QString operator()(const RecordDisagrees &record) const
    {
        return QStringLiteral("The journal's record of run %1 and its lines file disagree (%2); "
                              "it cannot be undone, and nothing was changed.")
            .arg(record.run, disagreement(record));
    }
    QString operator()(const LinesInTheWay &lines) const
    {
        QString text = QStringLiteral("Run %1 cannot be undone: %2 of its %3 lines are no longer "
                                      "as it left them, so nothing was changed:")
                           .arg(lines.run)
                           .arg(lines.count)
                           .arg(lines.total);
        // The list may name fewer lines than count says. With count 12 and 10 named, ten lines are
        // listed and the text ends in "... and 2 more"; with all of them named that ending is left
        // out.
        for (const LineInTheWay &line : lines.named)
            text += u'\n' + lineInTheWay(line, lines.runTransaction);
        if (lines.count > lines.named.size())
            text += QStringLiteral("\n... and %1 more").arg(lines.count - lines.named.size());
        // Put in front only once the text is complete, so the name leads the whole message and is
        // never searched for place markers. An empty connection adds nothing, not even the colon.
        if (!lines.connection.isEmpty())
            text.insert(0, lines.connection + QStringLiteral(": "));
        return text;
    }
    QString operator()(const SameDatabase &same) const
    {
        return QStringLiteral("The connections %1 and %2 both reach the database %3; nothing "
                              "was changed.")
            .arg(same.first, same.second, same.database);
    }
    QString operator()(const PartFailed &part) const
    {
        return QStringLiteral("%1: %2\r\nNothing was changed in any of the databases.")
            .arg(part.connection, part.words);
    }
    QString operator()(const PartUnsettled &part) const
    {
        // The third marker follows the second without a space because the optional words bring
        // their own: " (timed out)" or nothing. The kept flag picks what is still due on that
        // database, a commit or a rollback, and both readings run on into "until it can be
        // reached."
        return QStringLiteral("Run %1 is not settled in the database of %2%3: %4 until it can "
                              "be reached.")
            .arg(part.run, part.connection,
                 part.words.isEmpty() ? QString() : QStringLiteral(" (") + part.words + u')',
                 part.kept ? QStringLiteral("the run was kept, and its transaction there waits "
                                            "in limbo to be committed")
                           : QStringLiteral("its transaction there may wait in limbo to be "
                                            "rolled back"));
    }
};

} // namespace

QString problem(const TRunProblem &problem)
{
    return std::visit(Words(), problem);
}

QString failure(const TRunFailure &failure)
{
    // This wording comes first in either case; what the journal could not record is only ever
    // added after it.
    const QString text = problem(failure.problem());
    const std::optional<JournalUnwritable> &journal = failure.notRecorded();
    if (!journal)
        return text;
    // Kept, and the journal's words say why it shows otherwise.
    if (std::holds_alternative<KeptUnrecorded>(failure.problem()))
        return text + u' ' + problem(*journal);
    // For other problems the journal's trouble is a separate matter from the failure itself, so it
    // starts a line of its own.
    return text + QStringLiteral("\r\n") + problem(*journal);
}

QString failure(const std::exception &failure)
{
    // The parameter hides the functions named failure, so the call below has to be qualified. The
    // pointer's type then selects the TRunFailure overload, which keeps the call from coming back
    // here.
    if (const auto *run = dynamic_cast<const TRunFailure *>(&failure))
        return CommandLineTexts::failure(*run);
    // Tested before the general case because the names the file does hold are at hand here; an
    // empty list reads "none".
    if (const auto *unknown = dynamic_cast<const TUnknownConnection *>(&failure))
        return QStringLiteral("The connections file %1 holds no connection %2; it holds: %3.")
            .arg(unknown->filePath(), unknown->name(),
                 unknown->names().isEmpty() ? QStringLiteral("none")
                                            : unknown->names().join(QStringLiteral(", ")));
    // Whatever matched neither type is first turned into a TRunProblem by problemOf(), so it gets
    // its words from the same visitor.
    return problem(problemOf(failure));
}

QString outcome(const TJournalRun &run)
{
    QString text;
    if (!run.undoes.isEmpty())
        text = QStringLiteral("undo of %1, ").arg(run.undoes);
    // Worded before the switch because both Failed and Unknown may use it; it stays empty when the
    // run has no failure recorded.
    const QString failure = run.failure ? problem(*run.failure) : QString();
    switch (run.outcome) {
    case TRunOutcome::Kept:
        text
            += run.settled ? QStringLiteral("kept, as the database shows") : QStringLiteral("kept");
        break;
    case TRunOutcome::Failed:
        // Once the outcome is settled, the database's answer takes the place of the recorded
        // failure, which is then not shown.
        text += run.settled ? QStringLiteral("failed: kept nothing, as the database shows")
                            : QStringLiteral("failed: ") + failure;
        break;
    case TRunOutcome::Unknown:
        // Up to two additions follow in a fixed order, first the commit still under way, then the
        // failure after a colon.
        text += QStringLiteral("outcome unknown");
        if (run.commitUnderWay)
            text += QStringLiteral(", its commit may still be under way on the server");
        if (!failure.isEmpty())
            text += QStringLiteral(": ") + failure;
        break;
    }
    // Comes after the outcome whatever it was, as in "kept, undone by 9", while the "undo of" part
    // above comes before it.
    if (!run.undoneBy.isEmpty())
        text += QStringLiteral(", undone by ") + run.undoneBy;
    return text;
}

// The part is an index from 0 into run.parts and must be within it for a group. For a run that is
// not a group it is not looked at, and the text is that of the other overload.
QString outcome(const TJournalRun &run, qsizetype part)
{
    const QString text = outcome(run);
    if (!run.isGroup())
        return text;
    const QString connection = run.parts.at(part).connection;
    // Settlement entries are matched by connection name, not by position, so their order and
    // number need not follow run.parts.
    for (const TPartSettlement &settled : run.settlement) {
        if (settled.connection != connection)
            continue;
        switch (settled.action) {
        case TPartSettlement::Action::Committed:
            return text + QStringLiteral(" (%1: committed from limbo)").arg(connection);
        case TPartSettlement::Action::RolledBack:
            return text + QStringLiteral(" (%1: rolled back from limbo)").arg(connection);
        case TPartSettlement::Action::FoundKept:
        case TPartSettlement::Action::FoundNothing:
            // This leaves only the switch: the search goes on, and a later entry for the same
            // connection can still supply the words. If none does, the plain ending below is used.
            break;
        case TPartSettlement::Action::Unreachable:
            return text
                + QStringLiteral(" (%1: not reached%2)")
                      .arg(connection,
                           settled.words.isEmpty() ? QString()
                                                   : QStringLiteral(": ") + settled.words);
        }
    }
    // Reached when no settlement entry for this connection had anything to add, for example "kept
    // (Second company)".
    return text + QStringLiteral(" (%1)").arg(connection);
}

} // namespace CommandLineTexts
