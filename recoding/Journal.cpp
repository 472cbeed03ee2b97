#include "Journal.h"

#include "JsonWriter.h"
#include "core/Failure.h"
#include "platform/DiskSync.h"
#include "platform/UserAccount.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QLockFile>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

constexpr char runIdDigits[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr int runIdLength = 8;
// 2025-01-01T00:00:00Z: eight characters of five bits count milliseconds from here to 2059.
constexpr qint64 runIdEpochMs = 1735689600000;
// How long an append waits for another program of the same user to finish its own.
constexpr int lockWaitMs = 30000;

const QByteArray recordStart = "\n{\"run\":\"";

[[noreturn]] void failWriting(const QString &path, const QString &reason)
{
    throw TFailure(QStringLiteral("Cannot write the journal %1: %2")
                       .arg(QDir::toNativeSeparators(path), reason));
}

QString runIdFromNumber(qint64 number)
{
    QString id(runIdLength, u'0');
    for (int i = runIdLength - 1; i >= 0; --i, number >>= 5)
        id[i] = QLatin1Char(runIdDigits[number & 31]);
    return id;
}

std::optional<qint64> runIdNumber(QByteArrayView id)
{
    if (id.size() != runIdLength)
        return std::nullopt;
    qint64 number = 0;
    for (const char c : id) {
        const char *digit = std::find(runIdDigits, runIdDigits + 32, c);
        if (digit == runIdDigits + 32)
            return std::nullopt;
        number = number << 5 | (digit - runIdDigits);
    }
    return number;
}

// The id of the last record: records are appended in the order of their ids, and outcome lines,
// which may follow it, never start with a run id.
qint64 lastRunIdNumber(QFile &file)
{
    if (file.isSequential())
        return -1;
    const qint64 size = file.size();
    for (qint64 chunk = 64 * 1024;; chunk *= 4) {
        const qint64 from = std::max<qint64>(0, size - chunk);
        file.seek(from);
        QByteArray tail = file.read(size - from);
        if (from == 0)
            tail.prepend('\n');
        for (qsizetype at = tail.lastIndexOf(recordStart); at >= 0;
             at = at > 0 ? tail.lastIndexOf(recordStart, at - 1) : -1) {
            // A record cut short has no id to go by; the one before it has.
            if (const auto number = runIdNumber(tail.mid(at + recordStart.size(), runIdLength)))
                return *number;
        }
        if (from == 0)
            return -1;
    }
}

// ISO 8601 in local time with its offset, "+00:00" included.
QString currentTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    const int offsetMinutes = now.offsetFromUtc() / 60;
    return now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
        + (offsetMinutes < 0 ? u'-' : u'+')
        + QStringLiteral("%1:%2")
              .arg(std::abs(offsetMinutes) / 60, 2, 10, QLatin1Char('0'))
              .arg(std::abs(offsetMinutes) % 60, 2, 10, QLatin1Char('0'));
}

// The journal open for appending, while no other program of the user appends.
class TAppendSession
{
public:
    explicit TAppendSession(const QString &path)
        : m_path(path)
        , m_lock(path + QStringLiteral(".lock"))
        , m_file(path)
    {
        const QString folder = QFileInfo(path).absolutePath();
        // The journal holds ledger lines: a folder made for it is its user's alone.
        const bool folderIsNew = !QFileInfo::exists(folder);
        if (!QDir().mkpath(folder))
            failWriting(path,
                        QStringLiteral("its folder %1 cannot be made")
                            .arg(QDir::toNativeSeparators(folder)));
        if (folderIsNew)
            QFile::setPermissions(
                folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (!m_lock.tryLock(lockWaitMs))
            failWriting(path,
                        m_lock.error() == QLockFile::LockFailedError
                            ? QStringLiteral("another program keeps it locked")
                            : QStringLiteral("its lock file cannot be made"));
        const bool isNew = !m_file.exists();
        // Appends go to the end while the lock is held; the file is not opened in append mode,
        // which would seek on a device (/dev/full stands for a full disk in the tests).
        if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
            failWriting(path, m_file.errorString());
        if (isNew)
            platform::syncFolderToDisk(QFile::encodeName(folder).toStdString());
    }

    QString nextRunId()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch() - runIdEpochMs;
        return runIdFromNumber(std::max(now, lastRunIdNumber(m_file) + 1));
    }

    // Appends whole lines, on the disk when this returns. Nothing of them stays when that fails,
    // so that the next append starts a line of its own.
    void append(QByteArray lines)
    {
        const qint64 sizeBefore = m_file.size();
        if (sizeBefore > 0 && !m_file.isSequential()) {
            m_file.seek(sizeBefore - 1);
            if (m_file.read(1) != "\n")
                lines.prepend('\n');
        }
        if (!m_file.isSequential())
            m_file.seek(sizeBefore);
        const bool written = m_file.write(lines) == lines.size();
        const QString reason = written ? QString() : m_file.errorString();
        if (written && platform::syncFileToDisk(m_file.handle()))
            return;
        const QString syncReason = written ? qt_error_string(errno) : reason;
        if (!m_file.isSequential())
            m_file.resize(sizeBefore);
        failWriting(m_path, syncReason);
    }

private:
    QString m_path;
    QLockFile m_lock;
    QFile m_file;
};

QByteArray outcomeLine(const QString &run, const std::optional<QString> &failure)
{
    QByteArray line;
    TJsonWriter json(line);
    json.beginObject();
    json.key("outcome");
    json.string(QByteArrayView(failure ? "failed" : "kept"));
    json.key("run");
    json.string(run);
    json.key("time");
    json.string(currentTime());
    if (failure) {
        json.key("failure");
        json.string(*failure);
    }
    json.endObject();
    return line + '\n';
}

QByteArray recordLine(const QString &run, const TJournalRecord &record, bool withLines)
{
    QByteArray line;
    TJsonWriter json(line);
    json.beginObject();
    json.key("run");
    json.string(run);
    json.key("time");
    json.string(currentTime());
    json.key("from");
    json.string(record.from);
    json.key("user");
    json.string(QString::fromLocal8Bit(platform::loginName()));
    json.key("host");
    json.string(QSysInfo::machineHostName());
    json.key("database");
    json.string(record.database);
    if (!record.undoes.isEmpty()) {
        json.key("undoes");
        json.string(record.undoes);
    }
    json.key("pairs");
    json.beginArray();
    for (const TJournalPair &pair : record.pairs) {
        json.beginObject();
        json.key("old");
        json.string(pair.oldCode);
        json.key("new");
        json.string(pair.newCode);
        if (pair.newName) {
            json.key("name");
            json.string(*pair.newName);
        }
        json.key("count");
        json.number(pair.lineCount);
        if (withLines && !pair.lines.isEmpty()) {
            json.key("lines");
            json.json(pair.lines);
        }
        json.endObject();
    }
    json.endArray();
    json.endObject();
    return line + '\n';
}

} // namespace

const TJournalRun *TJournalHistory::find(const QString &id) const
{
    const auto run = std::find_if(runs.cbegin(), runs.cend(),
                                  [&id](const TJournalRun &run) { return run.id() == id; });
    return run == runs.cend() ? nullptr : &*run;
}

TJournal::TJournal(const QString &path)
    : m_path(path)
{ }

QString TJournal::defaultPath()
{
#ifdef Q_OS_WIN
    const QString data = QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
#else
    // A relative XDG_DATA_HOME is not valid and is ignored, as the XDG rules say.
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || QDir::isRelativePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
#endif
    return data + QStringLiteral("/tarnwick/journal.jsonl");
}

void TJournal::prepare() const
{
    TAppendSession session(m_path);
}

QString TJournal::appendRecord(const TJournalRecord &record, const std::optional<QString> &failure)
{
    TAppendSession session(m_path);
    const QString run = session.nextRunId();
    QByteArray lines = recordLine(run, record, !failure);
    if (failure)
        lines += outcomeLine(run, failure);
    session.append(lines);
    return run;
}

void TJournal::appendOutcome(const QString &run, const std::optional<QString> &failure)
{
    TAppendSession session(m_path);
    session.append(outcomeLine(run, failure));
}

TJournalHistory TJournal::read() const
{
    TJournalHistory history;
    QFile file(m_path);
    if (!file.exists())
        return history;
    if (!file.open(QIODevice::ReadOnly))
        throw TFailure(QStringLiteral("Cannot read the journal %1: %2")
                           .arg(QDir::toNativeSeparators(m_path), file.errorString()));

    QHash<QString, qsizetype> runAt;
    for (qsizetype lineNumber = 1; !file.atEnd(); ++lineNumber) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        const QString run = object[QLatin1String("run")].toString();
        if (run.isEmpty()) {
            history.damagedLines.append(lineNumber);
        } else if (const QJsonValue outcome = object[QLatin1String("outcome")];
                   !outcome.isUndefined()) {
            if (!runAt.contains(run)) {
                history.damagedLines.append(lineNumber);
                continue;
            }
            TJournalRun &recorded = history.runs[runAt.value(run)];
            const bool kept = outcome.toString() == QLatin1String("kept");
            recorded.outcome = kept ? TJournalRun::Outcome::Kept : TJournalRun::Outcome::Failed;
            recorded.failure = object[QLatin1String("failure")].toString();
        } else {
            runAt.insert(run, history.runs.size());
            TJournalRun recorded;
            recorded.record = object;
            history.runs.append(recorded);
        }
    }
    for (qsizetype i = 0; i < history.runs.size(); ++i) {
        const TJournalRun &undo = history.runs.at(i);
        if (!undo.undoes().isEmpty() && undo.outcome == TJournalRun::Outcome::Kept
            && runAt.contains(undo.undoes()))
            history.runs[runAt.value(undo.undoes())].undoneBy = undo.id();
    }
    return history;
}

QString TJournal::canonicalRunId(const QString &typed)
{
    QString id = typed.toUpper();
    id.remove(u'-');
    id.replace(u'O', u'0');
    id.replace(u'I', u'1');
    id.replace(u'L', u'1');
    return id;
}
