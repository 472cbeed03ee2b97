/*
 * Writes a run's ledger lines to a file, one JSON object to a line, and checks them as it reads
 * them back. Writer and reader count the lines and hash the same bytes, line breaks included, so
 * the digest from finish() can be compared with the one checkAtEnd() computes. The writer expects
 * its append() calls to be followed by finish(), or by discard() to drop the file; the reader goes
 * forward through next(). Disagreements and failed writes leave as TRunFailure.
 */
#include "RunLines.h"

#include "RunProblem.h"
#include "platform/DiskSync.h"
#include "platform/FileOutput.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

using runproblem::JournalUnwritable;
using runproblem::RecordDisagrees;

namespace {

// Written in pieces of this size, so that a long run costs neither memory nor many system calls.
constexpr qsizetype bufferSize = 64 * 1024;

// The default for the error is evaluated at the call, so a caller that relies on it must make no
// other call between the failed one and this.
[[noreturn]] void failWriting(const QString &path, JournalUnwritable::Step step, int error = errno,
                              const QString &folder = {})
{
    throw TRunFailure(JournalUnwritable {
        .path = QDir::toNativeSeparators(path),
        .step = step,
        .folder = QDir::toNativeSeparators(folder),
        .systemError = QString::fromStdString(platform::systemErrorText(error)),
    });
}

[[noreturn]] void disagree(RecordDisagrees disagreement)
{
    throw TRunFailure(std::move(disagreement));
}

} // namespace

TRunLinesWriter::TRunLinesWriter(const QString &path)
    : m_path(path)
    , m_file(path)
{
    const QString folder = QFileInfo(path).absolutePath();
    // Cleared first so that a failure that sets no errno is not reported with the code of an
    // earlier one.
    errno = 0;
    if (!QDir().mkpath(folder))
        failWriting(path, JournalUnwritable::Step::MakeFolder, errno, folder);
    errno = 0;
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        failWriting(path, JournalUnwritable::Step::Open);
    if (const int error = platform::restrictToOwner(QFile::encodeName(path).toStdString(), false)) {
        m_file.remove();
        failWriting(path, JournalUnwritable::Step::MakePrivate, error);
    }
    m_buffer.reserve(bufferSize + 1024);
}

void TRunLinesWriter::append(const TLedgerLine &line)
{
    m_buffer += line.toJson();
    m_buffer += '\n';
    ++m_lineCount;
    // Tested after the line is added, so a piece ends at a line break: 65,500 bytes plus a line of
    // 300 are written as 65,800.
    if (m_buffer.size() >= bufferSize)
        writeBuffer();
}

void TRunLinesWriter::writeBuffer()
{
    if (const int error
        = platform::writeAll(m_file.handle(), m_buffer.constData(), size_t(m_buffer.size())))
        failWriting(m_path, JournalUnwritable::Step::Write, error);
    m_hash.addData(m_buffer);
    m_buffer.clear();
}

TLinesDigest TRunLinesWriter::finish()
{
    writeBuffer();
    // The file's bytes are synced before the folder, whose entry for a new file needs a sync of
    // its own.
    if (!platform::syncFileToDisk(m_file.handle()))
        failWriting(m_path, JournalUnwritable::Step::Write);
    platform::syncFolderToDisk(QFile::encodeName(QFileInfo(m_path).absolutePath()).toStdString());
    return {m_lineCount, m_hash.result()};
}

void TRunLinesWriter::discard()
{
    m_buffer.clear();
    m_file.remove();
}

TRunLinesReader::TRunLinesReader(const QString &path, const QString &run)
    : m_file(path)
    , m_run(run)
{
    errno = 0;
    if (!m_file.open(QIODevice::ReadOnly))
        disagree({
            .run = run,
            .what = RecordDisagrees::What::LinesUnreadable,
            .path = QDir::toNativeSeparators(path),
            .systemError = QString::fromStdString(platform::systemErrorText(errno)),
        });
}

std::optional<TLedgerLine> TRunLinesReader::next()
{
    if (m_file.atEnd())
        return std::nullopt;
    ++m_lineNumber;
    const QByteArray text = m_file.readLine();
    m_hash.addData(text);
    std::optional<TLedgerLine> line;
    // A last line without its line break is taken as cut short and refused, even if its text would
    // parse.
    if (text.endsWith('\n'))
        line = TLedgerLine::fromJson(QByteArrayView(text).chopped(1));
    if (!line)
        disagree({
            .run = m_run,
            .what = RecordDisagrees::What::LineDamaged,
            .path = QDir::toNativeSeparators(m_file.fileName()),
            .line = m_lineNumber,
        });
    return line;
}

TLedgerLine TRunLinesReader::promised(qint64 count)
{
    if (std::optional<TLedgerLine> line = next())
        return *line;
    // With 5 lines promised and 3 in the file, the fourth call ends here with 5 recorded and 3
    // found, since next() does not count at the end of the file.
    disagree({
        .run = m_run,
        .what = RecordDisagrees::What::CountDiffers,
        .path = QDir::toNativeSeparators(m_file.fileName()),
        .recorded = count,
        .found = m_lineNumber,
    });
}

TLinesDigest TRunLinesReader::digest() const
{
    return {m_lineNumber, m_hash.result()};
}

void TRunLinesReader::check(const QString &path, const QString &run, qint64 count,
                            const std::optional<TLinesDigest> &digest)
{
    TRunLinesReader reader(path, run);
    while (reader.next()) { }
    reader.checkAtEnd(count, digest);
}

void TRunLinesReader::checkAtEnd(qint64 count, const std::optional<TLinesDigest> &digest)
{
    // Lines beyond those the record counts disagree with it as much as lines missing.
    while (next()) { }
    const TLinesDigest read = this->digest();
    const QString path = QDir::toNativeSeparators(m_file.fileName());
    // The count is compared first, so missing or extra lines are named as such; the digest, when
    // one is given, then catches changed bytes in the right number of lines.
    if (read.count != count)
        disagree({
            .run = m_run,
            .what = RecordDisagrees::What::CountDiffers,
            .path = path,
            .recorded = count,
            .found = read.count,
        });
    if (digest && read != *digest)
        disagree({.run = m_run, .what = RecordDisagrees::What::DigestDiffers, .path = path});
}
