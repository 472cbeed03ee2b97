#pragma once

#include "Journal.h"

#include <QString>

#include <functional>

class TSQLConnection;

// One change of the ledger in one snapshot transaction on the connection, recorded in the journal
// the session holds. Every statement of the change sees the ledger as it stood when the
// transaction began, and a line another user changed since cannot be changed (the database
// refuses with its update conflict), so the lines a change reads are exactly the lines its
// statements change. The lines and the record are on the disk before the commit; the outcome
// follows it.
class TRecordedTransaction
{
public:
    explicit TRecordedTransaction(TSQLConnection &connection)
        : m_connection(connection)
    { }

    // Runs `work`, which fills the pairs of the record's one share and writes the session's
    // lines, in one transaction, after the share's connection, database and witness are filled
    // in; commits it and
    // records it as kept. A failure rolls the transaction back, is recorded with its text and
    // travels on; a commit whose answer never came is recorded as of unknown outcome and
    // travels on with words that say the run may have been kept. The system's request that the
    // program end is such a failure (TRunInterruption). `beforeCommit` runs with the record on
    // the disk, just before the commit.
    void run(TJournalSession &session, TJournalRecord &record, const std::function<void()> &work,
             const std::function<void()> &beforeCommit = {});
    // Does all of `work` in one transaction and rolls it back; nothing is recorded.
    void dryRun(const std::function<void()> &work);

    // The database as the connection's settings name it: "Database", after "HostName" and
    // "Server Port" when they are set. Never the password.
    static QString databaseName(const TSQLConnection &connection);
    // The running transaction's number and when the database was made; in a transaction.
    static TRunWitness readWitness(TSQLConnection &connection);

private:
    TSQLConnection &m_connection;
};
