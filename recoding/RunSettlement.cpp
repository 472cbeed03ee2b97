/*
 * Each share of a run is judged by reading its ledger lines in a short transaction that is rolled
 * back whatever the finding. The finding rests on two answers in a fixed order: the state of the
 * run's transaction, then the lines as they stand, batch by batch. Settling a whole list builds on
 * this, writing final outcomes both to the journal and into the caller's list, so that the two
 * agree.
 */
#include "RunSettlement.h"

#include "Connections.h"
#include "GroupSettlement.h"
#include "JournalReader.h"
#include "RecordedTransaction.h"
#include "RunProof.h"
#include "data/SQLConnection.h"

TRunSettlement::Finding TRunSettlement::settle(const TJournalRun &run, qsizetype part)
{
    const TRunPart &share = run.parts.at(part);
    // A share without lines would otherwise pass the loops below with nothing contradicting it and
    // come out as KeptNothing.
    if (!share.witness || share.lineCount() == 0)
        return Finding::CannotTell;
    TSQLConnection &connection = m_connections.connection(share.connection);
    connection.open();
    if (TRecordedTransaction::databaseName(connection) != share.database)
        return Finding::CannotTell;
    // The record and its lines file prove each other, or nothing can be told from them.
    try {
        TRunLinesReader::check(m_journal.linesPath(run.id, part, run.parts.size()), run.id,
                               share.lineCount(), share.lines);
    } catch (const TRunFailure &) {
        // Only a refusal about the journal's files becomes a finding; a failure of another type
        // goes on to the caller.
        return Finding::CannotTell;
    }
    // Whether the transaction has ended is asked first, then each line is read as last
    // committed: a transaction that ended before the question shows in every line. (A snapshot
    // would show the lines as of its start, before the question.)
    connection.beginTransaction(sqldriver::ReadCommitted);
    try {
        const Finding finding = settleInTransaction(connection, run, part);
        // Nothing is written in this transaction, so rolling it back loses nothing and leaves the
        // connection free for the caller's next one.
        connection.rollback();
        return finding;
    } catch (...) {
        connection.rollbackAfterFailure();
        throw;
    }
}

TRunSettlement::Finding TRunSettlement::settleInTransaction(TSQLConnection &connection,
                                                            const TJournalRun &run, qsizetype part)
{
    const TRunPart &share = run.parts.at(part);
    const TRunWitness &witness = *share.witness;
    // Transaction numbers mean something only within the database that issued them, so a database
    // created at another time ends the comparison here.
    if (TRecordedTransaction::readWitness(connection).databaseCreated != witness.databaseCreated)
        return Finding::CannotTell;
    const TTransactionState state = transactionState(connection, witness);

    const TRunProof proof(connection, run, share);
    TLineLookup lookup(connection);
    TRunLinesReader lines(m_journal.linesPath(run.id, part, run.parts.size()), run.id);
    // Stays true only while each line read so far still exists with the version the run found.
    bool allAsFound = true;
    QList<std::pair<qsizetype, TLedgerLine>> batch;
    // Whether a line of the batch shows the run kept.
    const auto kept = [&] {
        QList<QByteArray> keys;
        for (const auto &[pair, line] : std::as_const(batch))
            keys.append(line.key);
        const QList<TLineNow> now = lookup.read(keys);
        for (qsizetype i = 0; i < batch.size(); ++i) {
            const auto &[pair, line] = batch[i];
            // With a run transaction of 500 and a found version of 480, a line now at 500 with the
            // run's code and name proves the run kept; one still at 480 counts as found; one at
            // 510 proves neither and clears allAsFound, as does a line at 500 with other contents.
            if (!now[i].gone && now[i].version == witness.transaction
                && proof.carriesWhatRunWrote(pair, line, now[i].code, now[i].name))
                return true;
            if (now[i].gone || now[i].version != line.version)
                allAsFound = false;
        }
        batch.clear();
        return false;
    };
    for (qsizetype pair = 0; pair < share.pairs.size(); ++pair) {
        for (qint64 i = 0; i < share.pairs[pair].lineCount; ++i) {
            batch.append({pair, lines.promised(share.lineCount())});
            if (batch.size() == TLineLookup::BatchSize && kept())
                return Finding::Kept;
        }
    }
    // The loop reads full batches only, so the remainder is read here.
    if (!batch.isEmpty() && kept())
        return Finding::Kept;
    // Tested after the lines because one proved line settles the matter whatever the state was,
    // while unchanged lines mean nothing until the transaction has ended.
    if (state != TTransactionState::Ended)
        return Finding::CommitUnderWay;
    return allAsFound ? Finding::KeptNothing : Finding::CannotTell;
}

bool TRunSettlement::anyToSettle(const QList<TJournalRun> &runs)
{
    return std::any_of(runs.cbegin(), runs.cend(), [](const TJournalRun &run) {
        return run.outcome == TRunOutcome::Unknown && run.parts.first().witness;
    });
}

QList<runproblem::PartUnsettled> TRunSettlement::settleUnknown(QList<TJournalRun> &runs,
                                                               const std::function<void()> &waiting)
{
    std::unique_ptr<TJournalSession> session;
    // The journal is opened at the first outcome to write or group to settle and then reused, so a
    // list with nothing to record never waits for it.
    const auto journal = [&]() -> TJournalSession & {
        if (!session)
            session = m_journal.open(waiting);
        return *session;
    };
    QList<runproblem::PartUnsettled> unsettled;
    for (TJournalRun &run : runs) {
        if (run.outcome != TRunOutcome::Unknown || !run.parts.first().witness)
            continue;
        if (run.isGroup()) {
            if (auto part = TGroupSettlement(m_connections, m_journal).settle(run, journal()))
                unsettled.append(*part);
        } else {
            const Finding finding = settle(run);
            // Set for both answers, so a mark left from an earlier look is cleared once the commit
            // is no longer under way.
            run.commitUnderWay = finding == Finding::CommitUnderWay;
            if (finding != Finding::Kept && finding != Finding::KeptNothing)
                continue;
            run.outcome = finding == Finding::Kept ? TRunOutcome::Kept : TRunOutcome::Failed;
            run.settled = true;
            journal().appendSettledOutcome(run.id, run.outcome);
        }
        if (run.outcome != TRunOutcome::Kept || run.undoes.isEmpty())
            continue;
        // Only an undo just settled as kept gets here. If run B undoes run A, A is marked with B's
        // id wherever it stands in the list; if A is not in the list, nothing is marked.
        for (TJournalRun &undone : runs) {
            if (undone.id == run.undoes)
                undone.undoneBy = run.id;
        }
    }
    return unsettled;
}
