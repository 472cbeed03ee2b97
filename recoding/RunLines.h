#pragma once

#include "LedgerLine.h"

#include <QFile>
#include <QString>

#include <optional>

// The lines a run changed, in a file of the run's own beside the journal, one TLedgerLine a
// line, written as the run reads them and read back one at a time, so that a run of any size
// holds none of them in memory.
class TRunLinesWriter
{
public:
    // Makes the file (readable by its user alone), empty. Raises TFailure with the reason.
    explicit TRunLinesWriter(const QString &path);

    const QString &path() const { return m_path; }
    qint64 lineCount() const { return m_lineCount; }

    void append(const TLedgerLine &line);
    // Puts every line on the disk; raises TFailure with the reason when it cannot.
    void finish();
    // Removes the file: its run kept nothing.
    void discard();

private:
    void writeBuffer();

    QString m_path;
    QFile m_file;
    QByteArray m_buffer;
    qint64 m_lineCount = 0;
};

class TRunLinesReader
{
public:
    // Raises TFailure naming the run when the file cannot be read.
    TRunLinesReader(const QString &path, const QString &run);

    // The next line; none at the end. Raises TFailure naming the run when a line is damaged.
    std::optional<TLedgerLine> next();

private:
    QFile m_file;
    QString m_run;
    qint64 m_lineNumber = 0;
};
