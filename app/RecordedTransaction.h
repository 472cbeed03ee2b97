#pragma once

#include <QString>

#include <functional>

class TJournal;
class TSQLConnection;
struct TJournalRecord;

// One change of the ledger in one explicit transaction on the connection, recorded in the
// journal: the record is on the disk before the commit, and the outcome follows it. A journal
// that cannot be written stops the change before anything is changed, or, when it fails at the
// record, rolls it back.
class TRecordedTransaction
{
public:
    TRecordedTransaction(TSQLConnection &connection, TJournal &journal)
        : m_connection(connection)
        , m_journal(journal)
    { }

    // Runs `work`, which fills the record's pairs, in one transaction; commits it and records it
    // as kept; returns the new run's id. A failure rolls the transaction back, is recorded with
    // its text and travels on; the system's request that the program end is such a failure
    // (TRunInterruption). With `dryRun` the transaction is rolled back and nothing is recorded;
    // the id is empty then.
    QString run(TJournalRecord &record, const std::function<void()> &work, bool dryRun = false);

    // The database as the connection's settings name it: "Database", after "HostName" and
    // "Server Port" when they are set. Never the password.
    static QString databaseName(const TSQLConnection &connection);

private:
    // Records a failed run; a journal that fails too adds its reason to the failure's text.
    void recordFailure(const TJournalRecord &record, const QString &run, const QString &failure);

    TSQLConnection &m_connection;
    TJournal &m_journal;
};
