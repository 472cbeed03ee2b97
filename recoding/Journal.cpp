/*
 * Keeps an append-only journal of runs as JSON lines, under a lock that a session holds for its
 * whole life. Opening a session takes the lock and picks an id above the last one recorded; the
 * run's lines go to a file of their own, which appendRecord finishes before it writes the record.
 * The outcome follows through appendOutcome, or together with the record when the run failed.
 * Journal writes all pass through append, which returns once the bytes are on the disk and
 * otherwise throws TJournalFailure.
 */
#include "Journal.h"

#include "JsonWriter.h"
#include "core/Failure.h"
#include "platform/DiskSync.h"
#include "platform/UserAccount.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

// A character's place is its value, and the characters rise in ASCII order, so ids compare as text
// just as their numbers do.
constexpr char runIdDigits[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr int runIdLength = 8;
// 2025-01-01T00:00:00Z: eight characters of five bits count milliseconds from here to 2059.
constexpr qint64 runIdEpochMs = 1735689600000;

// The line break ties a match to the start of a line, so the same text inside a line is not taken
// for a record.
const QByteArray recordStart = "\n{\"run\":\"";

constexpr QFileDevice::Permissions privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// A folder needs the execute bit to be entered.
constexpr QFileDevice::Permissions privateFolder = privateFile | QFileDevice::ExeOwner;

[[noreturn]] void failWriting(const QString &path, const QString &reason)
{
    throw TJournalFailure(path, reason);
}

// The journal holds ledger content: its folder and files are their user's alone, whatever made
// them. A link or a device standing where a file should be is left as it is; writing to it
// fails on its own.
void makePrivate(const QString &path, QFileDevice::Permissions permissions)
{
    // isFile and isDir follow a link to its target, so the link itself is asked about first. A
    // path that does not exist is passed over too.
    const QFileInfo info(path);
    if (info.isSymLink() || !(info.isFile() || info.isDir()))
        return;
    if (!QFile::setPermissions(path, permissions))
        failWriting(path, QStringLiteral("it cannot be made private to its user"));
}

QString runIdFromNumber(qint64 number)
{
    // Filled from the right, five bits a character: 33 is 1 * 32 + 1 and gives "00000011".
    QString id(runIdLength, u'0');
    for (int i = runIdLength - 1; i >= 0; --i, number >>= 5)
        id[i] = QLatin1Char(runIdDigits[number & 31]);
    return id;
}

// The reverse of runIdFromNumber: "00000011" gives 1 << 5 | 1 = 33. A wrong length or a character
// outside the digits, lower case included, gives no number.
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
    // A device has no end to read back from; -1 makes the next id at least 0, which leaves the
    // choice to the clock.
    if (file.isSequential())
        return -1;
    const qint64 size = file.size();
    // Each round reads a longer tail from the end (64 KiB, 256 KiB, 1 MiB), so a record start
    // split at the edge of one tail is whole in the next.
    for (qint64 chunk = 64 * 1024;; chunk *= 4) {
        const qint64 from = std::max<qint64>(0, size - chunk);
        file.seek(from);
        QByteArray tail = file.read(size - from);
        // The first record has no line break before it; this one lets recordStart match there as
        // well.
        if (from == 0)
            tail.prepend('\n');
        // At 0 the search must stop by hand: lastIndexOf takes -1 as the last position and would
        // start over from the end.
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
    // The sign is written apart from the hours: -210 minutes gives "-03:30", and -30 gives
    // "-00:30", where an hour of 0 could not carry it.
    return now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
        + (offsetMinutes < 0 ? u'-' : u'+')
        + QStringLiteral("%1:%2")
              .arg(std::abs(offsetMinutes) / 60, 2, 10, QLatin1Char('0'))
              .arg(std::abs(offsetMinutes) % 60, 2, 10, QLatin1Char('0'));
}

// outcomeFromName reads these words back, so a changed word would turn outcomes already written
// into damaged lines.
QByteArray outcomeName(TRunOutcome outcome)
{
    switch (outcome) {
    case TRunOutcome::Kept:
        return "kept";
    case TRunOutcome::Failed:
        return "failed";
    case TRunOutcome::Unknown:
        break;
    }
    return "unknown";
}

QByteArray recordLine(const QString &run, const TJournalRecord &record)
{
    QByteArray line;
    TJsonWriter json(line);
    json.beginObject();
    // Must stay the first key, in this spelling: lastRunIdNumber finds records by how their line
    // begins.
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
    json.key("transaction");
    json.number(record.witness.transaction);
    json.key("created");
    json.string(record.witness.databaseCreated);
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
        // An undo has no single name, so the key is left out; the reader turns a missing name back
        // into none.
        if (pair.newName) {
            json.key("name");
            json.string(*pair.newName);
        }
        json.key("count");
        json.number(pair.lineCount);
        json.endObject();
    }
    json.endArray();
    json.endObject();
    return line + '\n';
}

} // namespace

TJournalFailure::TJournalFailure(const QString &path, const QString &reason)
    : TFailure(QStringLiteral("Cannot write the journal %1: %2")
                   .arg(QDir::toNativeSeparators(path), reason))
{ }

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

QString TJournal::linesPath(const QString &run) const
{
    // The absolute path puts runs/ beside the journal even when the journal's path is relative.
    return QFileInfo(m_path).absolutePath() + QStringLiteral("/runs/") + run
        + QStringLiteral(".jsonl");
}

std::unique_ptr<TJournalSession> TJournal::open(const std::function<void()> &waiting) const
{
    // The constructor is private to this friend, so make_unique could not call it.
    return std::unique_ptr<TJournalSession>(new TJournalSession(*this, waiting, m_lockWait));
}

QString TJournal::canonicalRunId(const QString &typed)
{
    // Upper case comes first, so that o, i and l are replaced too: "isd4-4gsh" becomes "1SD44GSH".
    // The length is not checked here.
    QString id = typed.trimmed().toUpper();
    id.remove(u'-');
    id.replace(u'O', u'0');
    id.replace(u'I', u'1');
    id.replace(u'L', u'1');
    return id;
}

// The order matters: the lock file needs the folder, and the last id is read under the lock, so
// that no other session can choose the same one.
TJournalSession::TJournalSession(const TJournal &journal, const std::function<void()> &waiting,
                                 std::chrono::milliseconds lockWait)
    : m_path(journal.path())
    , m_lock(journal.path() + QStringLiteral(".lock"))
    , m_file(journal.path())
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        failWriting(
            m_path,
            QStringLiteral("its folder %1 cannot be made").arg(QDir::toNativeSeparators(folder)));
    makePrivate(folder, privateFolder);
    // Tried without waiting first, so that the caller hears of a wait before it begins. Only a
    // lock held by someone else is waited for; other errors would not pass with time.
    if (!m_lock.tryLock(0)) {
        if (m_lock.error() == QLockFile::LockFailedError) {
            if (waiting)
                waiting();
            m_lock.tryLock(int(lockWait.count()));
        }
        if (m_lock.error() != QLockFile::NoError)
            failWriting(m_path,
                        m_lock.error() == QLockFile::LockFailedError
                            ? QStringLiteral("another program of yours keeps it locked (waited "
                                             "%1 s)")
                                  .arg(double(lockWait.count()) / 1000)
                            : QStringLiteral("its lock file cannot be made"));
    }
    // Asked before the open, which makes the file.
    const bool isNew = !m_file.exists();
    // Appends go to the end while the lock is held; the file is not opened in append mode,
    // which would seek on a device (/dev/full stands for a full disk in the tests).
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        failWriting(m_path, m_file.errorString());
    makePrivate(m_path, privateFile);
    // A new file's name is an entry of its folder, which has to reach the disk as well for the
    // file to be found after a power loss.
    if (isNew)
        platform::syncFolderToDisk(QFile::encodeName(folder).toStdString());

    const qint64 now = QDateTime::currentMSecsSinceEpoch() - runIdEpochMs;
    // With 1000 as the last number and a clock at 900, the new one is 1001. An empty journal gives
    // -1 + 1 = 0, so the clock decides, and a clock before the epoch cannot make the number
    // negative.
    m_run = runIdFromNumber(std::max(now, lastRunIdNumber(m_file) + 1));
    m_linesPath = journal.linesPath(m_run);
}

TRunLinesWriter &TJournalSession::lines()
{
    if (!m_lines) {
        const QString folder = QFileInfo(m_linesPath).absolutePath();
        if (!QDir().mkpath(folder))
            failWriting(m_linesPath,
                        QStringLiteral("its folder %1 cannot be made")
                            .arg(QDir::toNativeSeparators(folder)));
        makePrivate(folder, privateFolder);
        m_lines = std::make_unique<TRunLinesWriter>(m_linesPath);
    }
    return *m_lines;
}

void TJournalSession::appendRecord(const TJournalRecord &record,
                                   const std::optional<QString> &failure)
{
    QByteArray lines = recordLine(m_run, record);
    if (failure) {
        // Asks the member and not lines(), which would make a file just to discard it.
        if (m_lines)
            m_lines->discard();
        // Record and outcome go in one append, so a failed write takes both back.
        lines += outcomeLine(m_run, TRunOutcome::Failed, *failure, false);
    } else {
        // Makes the file even for a run that wrote no lines. When it throws, the record is not
        // appended, so no record stands without its lines. The local variable hides the method,
        // hence this->.
        this->lines().finish();
    }
    append(lines);
}

void TJournalSession::appendOutcome(TRunOutcome outcome, const QString &failure, bool settled)
{
    append(outcomeLine(m_run, outcome, failure, settled));
}

// The line names another run but is written under this session's lock.
void TJournalSession::appendSettledOutcome(const QString &run, TRunOutcome outcome)
{
    append(outcomeLine(run, outcome, {}, true));
}

QByteArray TJournalSession::outcomeLine(const QString &run, TRunOutcome outcome,
                                        const QString &failure, bool settled) const
{
    QByteArray line;
    TJsonWriter json(line);
    json.beginObject();
    // With outcome as the first key, the line never matches recordStart.
    json.key("outcome");
    json.string(QByteArrayView(outcomeName(outcome)));
    json.key("run");
    json.string(run);
    json.key("time");
    json.string(currentTime());
    if (!failure.isEmpty()) {
        json.key("failure");
        json.string(failure);
    }
    if (settled) {
        json.key("settled");
        json.json("true");
    }
    json.endObject();
    return line + '\n';
}

// Appends whole lines, on the disk when this returns. Nothing of them stays when that fails, so
// that the next append starts a line of its own.
void TJournalSession::append(QByteArray lines)
{
    const qint64 sizeBefore = m_file.size();
    // An earlier write may have been cut off in mid-line. The added line break leaves that piece
    // on a line of its own, where it cannot spoil the new one.
    if (sizeBefore > 0 && !m_file.isSequential()) {
        m_file.seek(sizeBefore - 1);
        if (m_file.read(1) != "\n")
            lines.prepend('\n');
    }
    // Reading the last byte moved the position.
    if (!m_file.isSequential())
        m_file.seek(sizeBefore);
    // The file is unbuffered, so a full disk shows here, and no bytes wait in a Qt buffer when the
    // sync runs.
    const bool written = m_file.write(lines) == lines.size();
    const QString reason = written ? QString() : m_file.errorString();
    if (written && platform::syncFileToDisk(m_file.handle()))
        return;
    // After a full write the failure is the sync's; errno is read at once, before the resize can
    // change it.
    const QString syncReason = written ? qt_error_string(errno) : reason;
    if (!m_file.isSequential())
        m_file.resize(sizeBefore);
    failWriting(m_path, syncReason);
}
