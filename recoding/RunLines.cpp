#include "RunLines.h"

#include "Journal.h"
#include "platform/DiskSync.h"
#include "platform/FileOutput.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace {

// Written in pieces of this size, so that a long run costs neither memory nor many system calls.
constexpr qsizetype bufferSize = 64 * 1024;

[[noreturn]] void failWriting(const QString &path, const QString &reason, int systemError = 0)
{
    throw TJournalFailure(path, reason, systemError);
}

[[noreturn]] void failIncomplete(const QString &run, const QString &reason)
{
    throw TFailure(
        QStringLiteral("The journal's record of run %1 is incomplete (%2); it cannot be undone.")
            .arg(run, reason));
}

} // namespace

TRunLinesWriter::TRunLinesWriter(const QString &path)
    : m_path(path)
    , m_file(path)
{
    const QString folder = QFileInfo(path).absolutePath();
    errno = 0;
    if (!QDir().mkpath(folder))
        failWriting(
            path,
            QStringLiteral("its folder %1 cannot be made").arg(QDir::toNativeSeparators(folder)),
            errno);
    errno = 0;
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        failWriting(path, errno ? QString() : m_file.errorString(), errno);
    if (const int error = platform::restrictToOwner(QFile::encodeName(path).toStdString(), false)) {
        m_file.remove();
        failWriting(path, QStringLiteral("it cannot be made private to its user"), error);
    }
    m_buffer.reserve(bufferSize + 1024);
}

void TRunLinesWriter::append(const TLedgerLine &line)
{
    m_buffer += line.toJson();
    m_buffer += '\n';
    ++m_lineCount;
    if (m_buffer.size() >= bufferSize)
        writeBuffer();
}

void TRunLinesWriter::writeBuffer()
{
    if (const int error
        = platform::writeAll(m_file.handle(), m_buffer.constData(), size_t(m_buffer.size())))
        failWriting(m_path, {}, error);
    m_buffer.clear();
}

void TRunLinesWriter::finish()
{
    writeBuffer();
    if (!platform::syncFileToDisk(m_file.handle()))
        failWriting(m_path, {}, errno);
    platform::syncFolderToDisk(QFile::encodeName(QFileInfo(m_path).absolutePath()).toStdString());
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
    if (!m_file.open(QIODevice::ReadOnly))
        failIncomplete(
            run,
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), m_file.errorString()));
}

std::optional<TLedgerLine> TRunLinesReader::next()
{
    if (m_file.atEnd())
        return std::nullopt;
    ++m_lineNumber;
    const QByteArray text = m_file.readLine();
    std::optional<TLedgerLine> line;
    if (text.endsWith('\n'))
        line = TLedgerLine::fromJson(QByteArrayView(text).chopped(1));
    if (!line)
        failIncomplete(m_run,
                       QStringLiteral("line %1 of %2 is damaged")
                           .arg(m_lineNumber)
                           .arg(QDir::toNativeSeparators(m_file.fileName())));
    return line;
}
