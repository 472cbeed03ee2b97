#pragma once

#include "JournalReader.h"
#include "data/SQLDataSet.h"

#include <QByteArray>
#include <QList>

#include <optional>

class TSQLConnection;

// What proves, on the database itself, that a ledger line holds what a recorded run left there:
// its key, the version of it that the run's own transaction wrote (RDB$RECORD_VERSION), and the
// code and name the run wrote there, byte for byte. Two runs of two histories of one database
// file (a file put back from an older copy of itself) may share a transaction number; what they
// wrote tells them apart unless it is the same.
//
//     const TRunProof proof(connection, run);
//     if (line.version == run.witness->transaction && proof.carriesWhatRunWrote(pair, code, name))
//         ...
class TRunProof
{
public:
    // Asks the database what the run's statements wrote into each pair's lines of its share
    // there: its new code and name as the columns hold them. An undo wrote back each line's own
    // code and name, which its lines file holds.
    TRunProof(TSQLConnection &connection, const TJournalRun &run, const TRunPart &part);

    bool carriesWhatRunWrote(qsizetype pair, const TLedgerLine &line,
                             const std::optional<QByteArray> &code,
                             const std::optional<QByteArray> &name) const;

private:
    struct Written
    {
        std::optional<QByteArray> code;
        std::optional<QByteArray> name;
    };

    bool m_undo = false;
    QList<Written> m_written;
};

// What a ledger line holds now, read by its key.
struct TLineNow
{
    bool gone = true;
    qint64 version = 0;
    std::optional<QByteArray> code;
    std::optional<QByteArray> name;
};

// Reads lines by their keys, a batch of them a call to the database, prepared once for all.
class TLineLookup
{
public:
    static constexpr qsizetype BatchSize = 32;

    explicit TLineLookup(TSQLConnection &connection);

    // What each line holds now, in the order of the keys; at most BatchSize of them.
    QList<TLineNow> read(const QList<QByteArray> &keys);

private:
    TSQLDataSet m_query;
};

// Whether the database shows a transaction to have ended. Firebird shows a user who is not its
// administrator the attachments of that same user in its monitoring tables, every transaction
// of theirs among them; a transaction older than the oldest active one has ended whoever ran
// it.
enum class TTransactionState { Running, Ended, CannotTell };

// Asks in the connection's running transaction, which must be one of the caller's own: the
// monitoring tables hold still for as long as the transaction that reads them.
TTransactionState transactionState(TSQLConnection &connection, const TRunWitness &witness);
