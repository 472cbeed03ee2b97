#include "Journal.h"

#include "JsonWriter.h"
#include "RunInterruption.h"
#include "platform/DiskSync.h"
#include "platform/FileOutput.h"
#include "platform/SystemError.h"
#include "platform/UserAccount.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

using runproblem::JournalUnwritable;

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

// How often a run waiting for the journal looks whether it is free.
constexpr std::chrono::milliseconds lockLookInterval(100);

QString systemError(int error)
{
    return QString::fromStdString(platform::systemErrorText(error));
}

std::string nativePath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

[[noreturn]] void failWriting(JournalUnwritable failure)
{
    throw TRunFailure(std::move(failure));
}

// The journal holds ledger content: its folder and files are their user's alone, whatever made
// them. A link or a device standing where a file should be is left as it is; writing to it
// fails on its own. What is private already is not touched, so a journal on a disk mounted
// read-only is refused for what it is.
void makePrivate(const QString &path, QFileDevice::Permissions permissions)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !(info.isFile() || info.isDir()))
        return;
    constexpr QFileDevice::Permissions everyone = privateFolder | QFileDevice::ReadGroup
        | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
        | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if ((info.permissions() & everyone) == permissions)
        return;
    if (const int error = platform::restrictToOwner(nativePath(path), info.isDir()))
        failWriting({
            .path = QDir::toNativeSeparators(path),
            .step = JournalUnwritable::Step::MakePrivate,
            .systemError = systemError(error),
        });
}

// The folder of `file` (the journal, or a run's lines file), made private to its user.
void makeFolder(const QString &file, const QString &folder)
{
    errno = 0;
    if (!QDir().mkpath(folder))
        failWriting({
            .path = QDir::toNativeSeparators(file),
            .step = JournalUnwritable::Step::MakeFolder,
            .folder = QDir::toNativeSeparators(folder),
            .systemError = systemError(errno),
        });
    makePrivate(folder, privateFolder);
}

// The journal held by another program of the user's, as its lock file names that program.
JournalUnwritable lockedBy(const QString &journal, const QLockFile &lock, qint64 waitedMs)
{
    JournalUnwritable locked {
        .path = journal, .step = JournalUnwritable::Step::Locked, .waitedMs = waitedMs};
    if (!lock.getLockInfo(&locked.holderProcess, &locked.holderHost, &locked.holder))
        locked.holderProcess = 0;
    return locked;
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

} // namespace

QByteArray partSettlementName(TPartSettlement::Action action)
{
    switch (action) {
    case TPartSettlement::Action::Committed:
        return "committed";
    case TPartSettlement::Action::RolledBack:
        return "rolled back";
    case TPartSettlement::Action::FoundKept:
        return "found kept";
    case TPartSettlement::Action::FoundNothing:
        return "found nothing";
    case TPartSettlement::Action::Unreachable:
        break;
    }
    return "unreachable";
}

namespace {

// A share's keys, written into the object begun last: the record itself for a run of one
// database, a member of "databases" for a group run.
void writePart(TJsonWriter &json, const TRunPart &part)
{
    if (part.connection != DefaultConnection) {
        json.key("connection");
        json.string(part.connection);
    }
    json.key("database");
    json.string(part.database);
    const TRunWitness witness = part.witness.value_or(TRunWitness());
    json.key("transaction");
    json.number(witness.transaction);
    json.key("created");
    json.string(witness.databaseCreated);
    json.key("dbuser");
    json.string(witness.user);
    json.key("pairs");
    json.beginArray();
    for (const TJournalPair &pair : part.pairs) {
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
        json.endObject();
    }
    json.endArray();
    if (part.lines) {
        json.key("lines");
        json.beginObject();
        json.key("count");
        json.number(part.lines->count);
        json.key("sha256");
        json.hexString(part.lines->sha256);
        json.endObject();
    }
}

QByteArray recordLine(const QString &run, const TJournalRecord &record)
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
    if (!record.undoes.isEmpty()) {
        json.key("undoes");
        json.string(record.undoes);
    }
    if (record.parts.size() == 1) {
        writePart(json, record.parts.first());
    } else {
        json.key("databases");
        json.beginArray();
        for (const TRunPart &part : record.parts) {
            json.beginObject();
            writePart(json, part);
            json.endObject();
        }
        json.endArray();
    }
    json.endObject();
    return line + '\n';
}

} // namespace

qint64 TRunPart::lineCount() const
{
    qint64 count = 0;
    for (const TJournalPair &pair : pairs)
        count += pair.lineCount;
    return count;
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

QString TJournal::linesPath(const QString &run, qsizetype part, qsizetype parts) const
{
    const QString share = parts > 1 ? QStringLiteral("-%1").arg(part + 1) : QString();
    return QFileInfo(m_path).absolutePath() + QStringLiteral("/runs/") + run + share
        + QStringLiteral(".jsonl");
}

std::unique_ptr<TJournalSession> TJournal::open(const std::function<void()> &waiting) const
{
    return std::unique_ptr<TJournalSession>(
        new TJournalSession(*this, waiting ? waiting : m_waiting, m_lockWait));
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

bool TJournal::isRunId(QStringView id)
{
    // Anything beyond Latin-1 becomes "?", which is no digit.
    return runIdNumber(id.toLatin1()).has_value();
}

TJournalSession::TJournalSession(const TJournal &journal, const std::function<void()> &waiting,
                                 std::chrono::milliseconds lockWait)
    : m_journal(journal)
    , m_path(journal.path())
    , m_lock(journal.path() + QStringLiteral(".lock"))
    , m_file(journal.path())
{
    const QString path = QDir::toNativeSeparators(m_path);
    const QString folder = QFileInfo(m_path).absolutePath();
    makeFolder(m_path, folder);
    // Looked at again and again rather than waited for in one call, so that the system's request
    // that the program end stops the wait at once.
    TRunInterruption::check();
    const auto giveUpAt = std::chrono::steady_clock::now() + lockWait;
    bool toldWaiting = false;
    while (!m_lock.tryLock(0) && m_lock.error() == QLockFile::LockFailedError) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            giveUpAt - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero())
            failWriting(lockedBy(path, m_lock, lockWait.count()));
        if (!std::exchange(toldWaiting, true) && waiting)
            waiting();
        TRunInterruption::pause(std::min(left, lockLookInterval));
    }
    // The lock keeps the system's reason to itself: a file made beside it tells the same, and
    // never stands where another program's lock could.
    if (m_lock.error() != QLockFile::NoError)
        failWriting({
            .path = path,
            .step = JournalUnwritable::Step::MakeLock,
            .systemError = systemError(
                platform::fileMakingError(nativePath(m_lock.fileName() + QStringLiteral(".why")))),
        });
    const bool isNew = !m_file.exists();
    // Appends go to the end while the lock is held; the file is not opened in append mode,
    // which would seek on a device (/dev/full stands for a full disk in the tests).
    errno = 0;
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        failWriting({
            .path = path,
            .step = JournalUnwritable::Step::Open,
            .systemError = systemError(errno),
        });
    makePrivate(m_path, privateFile);
    if (isNew)
        platform::syncFolderToDisk(QFile::encodeName(folder).toStdString());

    const qint64 now = QDateTime::currentMSecsSinceEpoch() - runIdEpochMs;
    m_run = runIdFromNumber(std::max(now, lastRunIdNumber(m_file) + 1));
}

TJournalSession::~TJournalSession()
{
    if (!m_recorded)
        discardLines();
}

TRunLinesWriter &TJournalSession::lines(qsizetype part, qsizetype parts)
{
    std::unique_ptr<TRunLinesWriter> &lines = m_lines[part];
    if (!lines) {
        const QString path = m_journal.linesPath(m_run, part, parts);
        makeFolder(path, QFileInfo(path).absolutePath());
        lines = std::make_unique<TRunLinesWriter>(path);
    }
    return *lines;
}

void TJournalSession::appendRecord(TJournalRecord &record,
                                   const std::optional<TRunProblem> &failure)
{
    if (failure) {
        discardLines();
        append(recordLine(m_run, record) + outcomeLine(m_run, TRunOutcome::Failed, failure, false));
        m_recorded = true;
        return;
    }
    for (qsizetype part = 0; part < record.parts.size(); ++part)
        record.parts[part].lines = lines(part, record.parts.size()).finish();
    // Failing, no record promises these lines: the session lets them go.
    append(recordLine(m_run, record));
    m_recorded = true;
}

void TJournalSession::discardLines()
{
    for (auto &[part, lines] : m_lines)
        lines->discard();
    m_lines.clear();
}

void TJournalSession::appendOutcome(TRunOutcome outcome, const std::optional<TRunProblem> &failure)
{
    append(outcomeLine(m_run, outcome, failure, false));
}

void TJournalSession::appendSettledOutcome(const QString &run, TRunOutcome outcome)
{
    append(outcomeLine(run, outcome, std::nullopt, true));
}

void TJournalSession::appendDecision()
{
    QByteArray line;
    TJsonWriter json(line);
    json.beginObject();
    json.key("decision");
    json.string(QByteArrayView("commit"));
    json.key("run");
    json.string(m_run);
    json.key("time");
    json.string(currentTime());
    json.endObject();
    append(line + '\n');
}

void TJournalSession::appendGroupSettlement(const QString &run, TRunOutcome outcome,
                                            const QList<TPartSettlement> &databases)
{
    append(outcomeLine(run, outcome, std::nullopt, outcome != TRunOutcome::Unknown,
                       [&](TJsonWriter &json) {
                           json.key("databases");
                           json.beginArray();
                           for (const TPartSettlement &database : databases) {
                               json.beginObject();
                               json.key("connection");
                               json.string(database.connection);
                               json.key("action");
                               json.string(QByteArrayView(partSettlementName(database.action)));
                               if (!database.words.isEmpty()) {
                                   json.key("words");
                                   json.string(database.words);
                               }
                               json.endObject();
                           }
                           json.endArray();
                       }));
}

QByteArray TJournalSession::outcomeLine(const QString &run, TRunOutcome outcome,
                                        const std::optional<TRunProblem> &failure, bool settled,
                                        const std::function<void(TJsonWriter &)> &more) const
{
    QByteArray line;
    TJsonWriter json(line);
    json.beginObject();
    json.key("outcome");
    json.string(QByteArrayView(outcomeName(outcome)));
    json.key("run");
    json.string(run);
    json.key("time");
    json.string(currentTime());
    // The database's own words as they are; a problem of the engine's as data.
    if (const auto *database
        = failure ? std::get_if<runproblem::DatabaseFailed>(&*failure) : nullptr) {
        json.key("failure");
        json.string(database->words);
    } else if (failure) {
        json.key("problem");
        writeProblem(json, *failure);
    }
    if (settled) {
        json.key("settled");
        json.json("true");
    }
    if (more)
        more(json);
    json.endObject();
    return line + '\n';
}

// Appends whole lines, on the disk when this returns. Nothing of them stays when that fails, so
// that the next append starts a line of its own.
void TJournalSession::append(QByteArray lines)
{
    const qint64 sizeBefore = m_file.size();
    if (sizeBefore > 0 && !m_file.isSequential()) {
        m_file.seek(sizeBefore - 1);
        if (m_file.read(1) != "\n")
            lines.prepend('\n');
    }
    if (!m_file.isSequential())
        m_file.seek(sizeBefore);
    int error = platform::writeAll(m_file.handle(), lines.constData(), size_t(lines.size()));
    if (!error && !platform::syncFileToDisk(m_file.handle()))
        error = errno;
    if (!error)
        return;
    if (!m_file.isSequential())
        m_file.resize(sizeBefore);
    failWriting({
        .path = QDir::toNativeSeparators(m_path),
        .step = JournalUnwritable::Step::Write,
        .systemError = systemError(error),
    });
}
