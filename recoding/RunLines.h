#pragma once

#include "LedgerLine.h"

#include <QCryptographicHash>
#include <QFile>
#include <QString>

#include <optional>

// What a run's record promises about its lines file: how many lines it holds, and the SHA-256
// of its bytes, taken as they were written.
struct TLinesDigest
{
    qint64 count = 0;
    QByteArray sha256;

    bool operator==(const TLinesDigest &) const = default;
};

// The lines a run changed, in a file of the run's own beside the journal, one TLedgerLine a
// line, written as the run reads them and read back one at a time, so that a run of any size
// holds none of them in memory.
class TRunLinesWriter
{
public:
    // Makes the file (readable by its user alone), empty. Raises TRunFailure with the reason.
    explicit TRunLinesWriter(const QString &path);

    const QString &path() const { return m_path; }
    qint64 lineCount() const { return m_lineCount; }

    void append(const TLedgerLine &line);
    // Puts every line on the disk and gives what the record promises of them; raises
    // TRunFailure with the reason when it cannot.
    TLinesDigest finish();
    // Removes the file: its run kept nothing.
    void discard();

private:
    void writeBuffer();

    QString m_path;
    QFile m_file;
    QByteArray m_buffer;
    QCryptographicHash m_hash {QCryptographicHash::Sha256};
    qint64 m_lineCount = 0;
};

// Reads a run's lines file back, one line at a time, taking its digest as it goes. A file that
// cannot be read or a damaged line raise TRunFailure (runproblem::RecordDisagrees) naming the
// run.
class TRunLinesReader
{
public:
    TRunLinesReader(const QString &path, const QString &run);

    // The next line; none at the end.
    std::optional<TLedgerLine> next();
    // The next of the `count` lines the record promises; raises the disagreement when the file
    // ends before.
    TLedgerLine promised(qint64 count);
    // What the lines read so far amount to; the file's whole once next() has given none.
    TLinesDigest digest() const;

    // Reads the file to its end and raises the disagreement when it is not what the record
    // promises: `count` lines, and, when the record has one, the digest.
    static void check(const QString &path, const QString &run, qint64 count,
                      const std::optional<TLinesDigest> &digest);
    // The same for what a reader has read to its end.
    void checkAtEnd(qint64 count, const std::optional<TLinesDigest> &digest);

private:
    QFile m_file;
    QString m_run;
    QCryptographicHash m_hash {QCryptographicHash::Sha256};
    qint64 m_lineNumber = 0;
};
