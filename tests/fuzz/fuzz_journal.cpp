// The journal's readers on arbitrary bytes: the journal itself, read back in pages and searched
// by id; a run's lines file, read one line at a time; and a ledger line built from the input,
// written and read back. Input: the journal, the lines file, a control field (its first byte
// the page size, the rest an id to find) and a ledger line (flags, version, what it restores,
// then its key, code and name), separated by zero bytes.

#include "FuzzCheck.h"

#include "core/Failure.h"
#include "recoding/JournalReader.h"
#include "recoding/JsonWriter.h"
#include "recoding/LedgerLine.h"
#include "recoding/RunLines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView runIdDigits = u"0123456789ABCDEFGHJKMNPQRSTVWXYZ";
const QString linesRun = u"1SD44GSH"_s;
// JSON numbers are doubles: integers are exact up to here, far above Firebird's transaction
// numbers (48 bits).
constexpr qint64 largestVersion = qint64(1) << 53;

const QTemporaryDir &folder()
{
    static const QTemporaryDir folder;
    FUZZ_CHECK(folder.isValid());
    return folder;
}

QString fileWith(const QString &name, const QByteArray &bytes)
{
    const QString path = folder().filePath(name);
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(bytes) == bytes.size());
    return path;
}

bool isWellFormedRunId(const QString &id)
{
    return id.size() == 8
        && std::all_of(id.cbegin(), id.cend(), [](QChar c) { return runIdDigits.contains(c); });
}

// A failure as the journal writes it, to compare two.
QByteArray failureBytes(const std::optional<TRunProblem> &failure)
{
    QByteArray bytes;
    if (failure) {
        TJsonWriter json(bytes);
        writeProblem(json, *failure);
    }
    return bytes;
}

bool sameRun(const TJournalRun &a, const TJournalRun &b)
{
    const auto sameParts = [&] {
        for (qsizetype i = 0; i < a.parts.size(); ++i) {
            if (a.parts[i].database != b.parts[i].database
                || a.parts[i].connection != b.parts[i].connection
                || a.parts[i].pairs.size() != b.parts[i].pairs.size())
                return false;
        }
        return true;
    };
    return a.id == b.id && a.time == b.time && a.undoes == b.undoes && a.outcome == b.outcome
        && failureBytes(a.failure) == failureBytes(b.failure) && a.settled == b.settled
        && a.undoneBy == b.undoneBy && a.parts.size() == b.parts.size() && sameParts()
        && a.lineCount() == b.lineCount();
}

bool sameLine(const TLedgerLine &a, const TLedgerLine &b)
{
    return a.key == b.key && a.code == b.code && a.name == b.name && a.version == b.version
        && a.restores == b.restores;
}

// The journal paged through, then read in one go and searched: the same runs each way.
void checkJournal(const QByteArray &bytes, int pageSize, const QString &typedId)
{
    const QString path = fileWith(u"journal.jsonl"_s, bytes);

    TJournalReader paged(path);
    QList<TJournalRun> runs;
    while (!paged.atStart()) {
        const QList<TJournalRun> page = paged.older(pageSize);
        FUZZ_CHECK(page.size() <= pageSize);
        FUZZ_CHECK(page.size() == pageSize || paged.atStart());
        runs += page;
    }
    for (const TJournalRun &run : std::as_const(runs))
        FUZZ_CHECK(isWellFormedRunId(run.id));

    TJournalReader whole(path);
    const QList<TJournalRun> allAtOnce = whole.older(std::numeric_limits<qsizetype>::max());
    FUZZ_CHECK(whole.atStart());
    FUZZ_CHECK(allAtOnce.size() == runs.size());
    for (qsizetype i = 0; i < runs.size(); ++i)
        FUZZ_CHECK(sameRun(allAtOnce[i], runs[i]));

    // Damaged lines by number, in order, each one that holds something.
    const QList<qint64> damaged = paged.damagedLines();
    FUZZ_CHECK(whole.damagedLines() == damaged);
    const QList<QByteArray> lines = bytes.split('\n');
    qint64 previous = 0;
    for (const qint64 line : damaged) {
        FUZZ_CHECK(line > previous && line <= lines.size());
        FUZZ_CHECK(!lines[line - 1].trimmed().isEmpty());
        previous = line;
    }

    const QString id = TJournal::canonicalRunId(typedId);
    const std::optional<TJournalRun> found = TJournalReader(path).find(id);
    FUZZ_CHECK(!found || found->id == id);
    // Where the records stand in the order of their ids, as the program writes them, a search
    // finds every run listed, as listed, and no other.
    const bool ordered = std::adjacent_find(runs.cbegin(), runs.cend(),
                                            [](const TJournalRun &newer, const TJournalRun &older) {
                                                return newer.id <= older.id;
                                            })
        == runs.cend();
    if (!ordered)
        return;
    const auto listed = std::find_if(runs.cbegin(), runs.cend(),
                                     [&id](const TJournalRun &run) { return run.id == id; });
    FUZZ_CHECK(found.has_value() == (listed != runs.cend()));
    if (found)
        FUZZ_CHECK(sameRun(*found, *listed));
    for (qsizetype i = 0; i < std::min<qsizetype>(runs.size(), 3); ++i) {
        const std::optional<TJournalRun> again = TJournalReader(path).find(runs[i].id);
        FUZZ_CHECK(again && sameRun(*again, runs[i]));
    }
}

// A lines file read to its end or to its first damaged line, which the failure names.
void checkLinesFile(const QByteArray &bytes)
{
    const QString path = fileWith(u"lines.jsonl"_s, bytes);
    TRunLinesReader reader(path, linesRun);
    qint64 read = 0;
    try {
        while (const std::optional<TLedgerLine> line = reader.next()) {
            ++read;
            const QByteArray json = line->toJson();
            FUZZ_CHECK(!json.contains('\n'));
            const std::optional<TLedgerLine> again = TLedgerLine::fromJson(json);
            FUZZ_CHECK(again && sameLine(*again, *line));
        }
        FUZZ_CHECK(read == bytes.count('\n'));
    } catch (const TRunFailure &failure) {
        FUZZ_CHECK(read < bytes.count('\n') + 1);
        const auto *damaged = std::get_if<runproblem::RecordDisagrees>(&failure.problem());
        FUZZ_CHECK(damaged && damaged->run == linesRun
                   && damaged->what == runproblem::RecordDisagrees::What::LineDamaged
                   && damaged->line == read + 1 && damaged->path == QDir::toNativeSeparators(path));
    }
}

qint64 numberFrom(QByteArrayView bytes)
{
    qint64 number = 0;
    for (const char byte : bytes)
        number = number << 8 | static_cast<std::uint8_t>(byte);
    return number % (largestVersion + 1);
}

// A line as a run writes it, made from the input, reads back equal, alone and in a lines file.
void checkWrittenLine(const QByteArray &input)
{
    if (input.size() < 15)
        return;
    const auto flags = static_cast<std::uint8_t>(input[0]);
    const QList<QByteArray> values
        = fuzzinput::fields(reinterpret_cast<const std::uint8_t *>(input.constData()) + 15,
                            size_t(input.size() - 15), 3);
    TLedgerLine line;
    // A database key is never empty.
    line.key = values[0].isEmpty() ? QByteArray(1, '\x81') : values[0];
    if (!(flags & 1))
        line.code = values[1];
    if (!(flags & 2))
        line.name = values[2];
    line.version = numberFrom(QByteArrayView(input).sliced(1, 7));
    if (flags & 4)
        line.restores = numberFrom(QByteArrayView(input).sliced(8, 7));

    const QByteArray json = line.toJson();
    FUZZ_CHECK(!json.contains('\n') && !json.contains('\r'));
    const std::optional<TLedgerLine> again = TLedgerLine::fromJson(json);
    FUZZ_CHECK(again && sameLine(*again, line));

    TRunLinesReader reader(fileWith(u"written.jsonl"_s, json + '\n'), linesRun);
    const std::optional<TLedgerLine> fromFile = reader.next();
    FUZZ_CHECK(fromFile && sameLine(*fromFile, line));
    FUZZ_CHECK(!reader.next());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QList<QByteArray> parts = fuzzinput::fields(data, size, 4);
    const QByteArray &control = parts[2];
    const int pageSize = control.isEmpty() ? 1 : 1 + static_cast<std::uint8_t>(control[0]) % 8;
    checkJournal(parts[0], pageSize, QString::fromUtf8(control.mid(1)));
    checkLinesFile(parts[1]);
    checkWrittenLine(parts[3]);
    return 0;
}
