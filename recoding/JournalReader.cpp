/*
 * Walks the journal backwards through a buffer and sorts each line into an outcome, a commit
 * decision, a run's record or damage. What is read about a run before its record waits in
 * m_outcomes, m_decided and m_undoneBy under the run's id, and take() joins it to the record when
 * that line comes up. older() and find() move one shared cursor, m_buffer with m_bufferStart,
 * which only goes towards the start of the file, so a run already passed is not met again by the
 * same reader. damagedLines() reads forward on the same file but leaves that cursor alone.
 */
#include "JournalReader.h"

#include "platform/SystemError.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

constexpr qint64 chunkSize = 64 * 1024;

// No value means the name is not one the journal uses, which take() counts as damage; the name
// "unknown" is a proper outcome and must stay distinct from that.
std::optional<TRunOutcome> outcomeFromName(const QString &name)
{
    if (name == QLatin1String("kept"))
        return TRunOutcome::Kept;
    if (name == QLatin1String("failed"))
        return TRunOutcome::Failed;
    if (name == QLatin1String("unknown"))
        return TRunOutcome::Unknown;
    return std::nullopt;
}

// A share of a run as writePart() wrote it; none when it is not one.
std::optional<TRunPart> partFrom(const QJsonObject &object)
{
    const QJsonValue pairs = object[QLatin1String("pairs")];
    if (!pairs.isArray())
        return std::nullopt;
    TRunPart part;
    if (const QJsonValue connection = object[QLatin1String("connection")]; connection.isString())
        part.connection = connection.toString();
    part.database = object[QLatin1String("database")].toString();
    // A numeric transaction decides whether there is a witness at all; a missing "created" or
    // "dbuser" only leaves its string empty.
    if (const QJsonValue transaction = object[QLatin1String("transaction")]; transaction.isDouble())
        part.witness
            = TRunWitness {transaction.toInteger(), object[QLatin1String("created")].toString(),
                           object[QLatin1String("dbuser")].toString()};
    for (const QJsonValue pair : pairs.toArray()) {
        // An absent name must stay apart from an empty one: absent means each line got its own
        // name back, empty means an empty name was written.
        const QJsonValue name = pair[QLatin1String("name")];
        part.pairs.append({pair[QLatin1String("old")].toString(),
                           pair[QLatin1String("new")].toString(),
                           name.isString() ? std::optional(name.toString()) : std::nullopt,
                           pair[QLatin1String("count")].toInteger()});
    }
    if (const QJsonValue lines = object[QLatin1String("lines")]; lines.isObject()) {
        // fromHex() skips characters that are not hex digits, so the bytes are encoded again and
        // compared with the text. "9G86" would decode to 09 86, come back as "0986" and be
        // refused; lower-case digits are refused too. A missing count reads as -1, which cannot
        // pass for an empty lines file.
        const QByteArray digits = lines[QLatin1String("sha256")].toString().toLatin1();
        const QByteArray sha256 = QByteArray::fromHex(digits);
        // A damaged digest still stands for one: left empty, no lines file matches it.
        part.lines = TLinesDigest {lines[QLatin1String("count")].toInteger(-1),
                                   sha256.toHex().toUpper() == digits ? sha256 : QByteArray()};
    }
    return part;
}

// Fills only what the record itself holds; outcome, undo and decision are added by take(). One bad
// share rejects the whole group record, and an empty "databases" is rejected as well, so a
// returned run has at least one part.
std::optional<TJournalRun> runFromRecord(const QJsonObject &record)
{
    TJournalRun run;
    run.id = record[QLatin1String("run")].toString();
    if (!TJournal::isRunId(run.id))
        return std::nullopt;
    if (const QJsonValue databases = record[QLatin1String("databases")]; databases.isArray()) {
        for (const QJsonValue database : databases.toArray()) {
            std::optional<TRunPart> part = partFrom(database.toObject());
            if (!part)
                return std::nullopt;
            run.parts.append(std::move(*part));
        }
        if (run.parts.isEmpty())
            return std::nullopt;
    } else if (std::optional<TRunPart> part = partFrom(record)) {
        run.parts.append(std::move(*part));
    } else {
        return std::nullopt;
    }
    run.time = record[QLatin1String("time")].toString();
    run.from = record[QLatin1String("from")].toString();
    run.user = record[QLatin1String("user")].toString();
    run.host = record[QLatin1String("host")].toString();
    run.undoes = record[QLatin1String("undoes")].toString();
    return run;
}

// The structured problem comes first; one that readProblem() cannot read falls back to the plain
// words, if the line has them.
std::optional<TRunProblem> failureOf(const QJsonObject &outcome)
{
    if (const QJsonValue problem = outcome[QLatin1String("problem")]; problem.isObject()) {
        if (std::optional<TRunProblem> read = readProblem(problem.toObject()))
            return read;
    }
    if (const QJsonValue words = outcome[QLatin1String("failure")]; words.isString())
        return runproblem::DatabaseFailed {words.toString()};
    return std::nullopt;
}

QList<TPartSettlement> settlementOf(const QJsonObject &outcome)
{
    QList<TPartSettlement> databases;
    for (const QJsonValue database : outcome[QLatin1String("databases")].toArray()) {
        // The action starts as Unreachable, and the loop below tries the other four names, so an
        // unrecognised name also reads as Unreachable.
        TPartSettlement settled {database[QLatin1String("connection")].toString()};
        const QByteArray action = database[QLatin1String("action")].toString().toUtf8();
        for (const auto each :
             {TPartSettlement::Action::Committed, TPartSettlement::Action::RolledBack,
              TPartSettlement::Action::FoundKept, TPartSettlement::Action::FoundNothing}) {
            if (action == partSettlementName(each))
                settled.action = each;
        }
        settled.words = database[QLatin1String("words")].toString();
        databases.append(settled);
    }
    return databases;
}

// Takes the error number as an argument because the calls made while building the message could
// change errno.
[[noreturn]] void failReading(const QString &path, int error)
{
    throw TRunFailure(runproblem::JournalUnreadable {
        QDir::toNativeSeparators(path), QString::fromStdString(platform::systemErrorText(error))});
}

} // namespace

qint64 TJournalRun::lineCount() const
{
    qint64 count = 0;
    for (const TRunPart &part : parts)
        count += part.lineCount();
    return count;
}

bool TJournalRun::ranOn(const QStringList &connections) const
{
    return std::any_of(parts.cbegin(), parts.cend(), [&](const TRunPart &part) {
        return connections.contains(part.connection, Qt::CaseInsensitive);
    });
}

TJournalReader::TJournalReader(const QString &journalPath)
    : m_file(journalPath)
    , m_path(journalPath)
{
    // With no file, m_bufferStart stays 0 and the buffer empty, which is the state atStart() and
    // previousLine() take for the start of the journal.
    if (!m_file.exists())
        return;
    errno = 0;
    if (!m_file.open(QIODevice::ReadOnly))
        failReading(journalPath, errno);
    // The size is taken once, so lines appended after this are not seen by this reader's walk
    // back.
    m_bufferStart = m_file.size();
}

// m_buffer holds the bytes from m_bufferStart up to the line returned last. With "A\nB\n" read
// from offset 0, the first call returns B at offset 2 and leaves "A\n", the second returns A at
// offset 0 and empties the buffer, and the third returns none.
std::optional<std::pair<qint64, QByteArray>> TJournalReader::previousLine()
{
    // Doubling the step (64, 128, 256 KiB) keeps a very long line from costing a great many reads
    // and rescans.
    for (qint64 chunk = chunkSize;; chunk *= 2) {
        // The last line's own line break ends it; it is no empty line after it.
        const qsizetype end = m_buffer.endsWith('\n') ? m_buffer.size() - 1 : m_buffer.size();
        const qsizetype lineBreak = end > 0 ? m_buffer.lastIndexOf('\n', end - 1) : -1;
        // A line is whole only once the break before it is in the buffer or the buffer reaches the
        // start of the file; until then its beginning may still be on the disk.
        if (lineBreak >= 0 || (m_bufferStart == 0 && !m_buffer.isEmpty())) {
            const qsizetype from = lineBreak + 1;
            std::pair<qint64, QByteArray> line {m_bufferStart + from,
                                                m_buffer.sliced(from, end - from)};
            m_buffer.truncate(lineBreak >= 0 ? lineBreak + 1 : 0);
            return line;
        }
        if (m_bufferStart == 0)
            return std::nullopt;
        const qint64 from = std::max<qint64>(0, m_bufferStart - chunk);
        errno = 0;
        // The seek is needed on each read, since damagedLines() moves the file's position.
        m_file.seek(from);
        const QByteArray before = m_file.read(m_bufferStart - from);
        if (before.size() != m_bufferStart - from)
            failReading(m_path, errno);
        m_buffer.prepend(before);
        m_bufferStart = from;
    }
}

std::optional<TJournalRun> TJournalReader::take(qint64 offset, const QByteArray &line)
{
    if (line.trimmed().isEmpty())
        return std::nullopt;
    // Text that does not parse gives an empty object, which has no run id and so ends up as damage
    // further down.
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    const QString id = object[QLatin1String("run")].toString();
    // The key's presence alone makes the line an outcome, so one with a bad value is damage and is
    // never tried as a record.
    if (const QJsonValue outcome = object[QLatin1String("outcome")]; !outcome.isUndefined()) {
        const std::optional<TRunOutcome> known = outcomeFromName(outcome.toString());
        if (!known || !TJournal::isRunId(id)) {
            m_damagedOffsets.append(offset);
            return std::nullopt;
        }
        // Read back from the end, the first outcome of a run is its last word.
        if (!m_outcomes.contains(id))
            m_outcomes.insert(id,
                              {*known, failureOf(object), object[QLatin1String("settled")].toBool(),
                               settlementOf(object)});
        return std::nullopt;
    }
    if (object[QLatin1String("decision")].toString() == QLatin1String("commit")
        && TJournal::isRunId(id)) {
        m_decided.insert(id);
        return std::nullopt;
    }
    std::optional<TJournalRun> run = runFromRecord(object);
    if (!run) {
        m_damagedOffsets.append(offset);
        return std::nullopt;
    }
    // The entry is removed once used, so the table keeps only outcomes whose record has not been
    // reached.
    if (const auto seen = m_outcomes.constFind(run->id); seen != m_outcomes.cend()) {
        run->outcome = seen->outcome;
        run->failure = seen->failure;
        run->settled = seen->settled;
        run->settlement = seen->settlement;
        m_outcomes.erase(seen);
    }
    run->commitDecided = m_decided.remove(run->id);
    run->undoneBy = m_undoneBy.take(run->id);
    // Only a kept undo marks its target. For record A, its outcome, record B undoing A, and B's
    // kept outcome, the walk meets B first, stores B under A, and A picks it up when its record is
    // read.
    if (!run->undoes.isEmpty() && run->outcome == TRunOutcome::Kept)
        m_undoneBy.insert(run->undoes, run->id);
    return run;
}

// Only runs count towards the number asked for; outcomes, decisions, blank and damaged lines are
// passed over. A further call goes on with the next older runs.
QList<TJournalRun> TJournalReader::older(qsizetype count)
{
    QList<TJournalRun> runs;
    while (runs.size() < count) {
        const auto line = previousLine();
        if (!line)
            break;
        if (std::optional<TJournalRun> run = take(line->first, line->second))
            runs.append(std::move(*run));
    }
    return runs;
}

// Runs passed on the way are dropped, so looking for a newer run afterwards needs a new reader.
std::optional<TJournalRun> TJournalReader::find(const QString &id)
{
    // Whatever tells of a run (its outcomes, its undos) stands after its record, so the search
    // ends there. Records stand in the order of their ids, but a damaged one may not: a lower id
    // on the way is no sign that the run is not further back.
    while (const auto line = previousLine()) {
        if (std::optional<TJournalRun> run = take(line->first, line->second); run && run->id == id)
            return run;
    }
    return std::nullopt;
}

QList<qint64> TJournalReader::damagedLines()
{
    // The walk back collects offsets from high to low; sorted upwards, they can be matched in a
    // single forward pass.
    std::vector<qint64> offsets(m_damagedOffsets.cbegin(), m_damagedOffsets.cend());
    std::sort(offsets.begin(), offsets.end());
    QList<qint64> lines;
    if (offsets.empty())
        return lines;
    // Counted only when something is damaged: a pass over the journal up to the last of them.
    m_file.seek(0);
    qint64 lineNumber = 1;
    qint64 position = 0;
    auto next = offsets.cbegin();
    while (next != offsets.cend()) {
        const QByteArray chunk = m_file.read(chunkSize);
        if (chunk.isEmpty())
            break;
        for (qsizetype i = 0; i < chunk.size() && next != offsets.cend(); ++i, ++position) {
            while (next != offsets.cend() && *next == position) {
                lines.append(lineNumber);
                ++next;
            }
            if (chunk[i] == '\n')
                ++lineNumber;
        }
    }
    return lines;
}
