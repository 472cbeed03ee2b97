#include "RunListModel.h"

#include "HistoryTexts.h"
#include "TarnwickApplication.h"

#include <algorithm>
#include <optional>

namespace {

// Enough rows to fill the window; more come as the operator scrolls, or as the view, laid out,
// finds room for them.
constexpr qsizetype runsPerPage = 30;

// A row beneath a run: a pair of one of its databases.
struct PairRow
{
    const TRunPart *part;
    const TJournalPair *pair;
};

// The rows beneath a run: each pair of each database, when there is more than one of them; a
// group run's databases stand beneath it even with one pair each.
QList<PairRow> pairRows(const TJournalRun &run)
{
    QList<PairRow> rows;
    for (const TRunPart &part : run.parts) {
        for (const TJournalPair &pair : part.pairs)
            rows.append({&part, &pair});
    }
    return rows.size() > 1 ? rows : QList<PairRow>();
}

// The one pair a group run made in each of its databases, when it made the same everywhere.
std::optional<TJournalPair> samePairEverywhere(const TJournalRun &run)
{
    const TJournalPair *first
        = run.parts.first().pairs.isEmpty() ? nullptr : &run.parts.first().pairs.first();
    for (const TRunPart &part : run.parts) {
        if (!first || part.pairs.size() != 1 || part.pairs.first().oldCode != first->oldCode
            || part.pairs.first().newCode != first->newCode
            || part.pairs.first().newName != first->newName)
            return std::nullopt;
    }
    return run.isGroup() ? std::optional(*first) : std::nullopt;
}

// A cell holds one line; the whole text is in the tool tip.
QString oneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text;
}

} // namespace

TRunListModel::TRunListModel(const QString &journalPath, const QStringList &connections,
                             QObject *parent)
    : QAbstractItemModel(parent)
    , m_journalPath(journalPath)
    , m_connections(connections)
    , m_reader(std::make_unique<TJournalReader>(journalPath))
{
    m_runs = readPage(runsPerPage);
}

void TRunListModel::reload()
{
    const qsizetype shown = std::max(runsPerPage, m_runs.size());
    auto reader = std::make_unique<TJournalReader>(m_journalPath);
    beginResetModel();
    m_reader = std::move(reader);
    m_settledUndos.clear();
    m_runs.clear();
    // Reset whatever happens, so that the view never holds rows the model no longer has.
    try {
        m_runs = readPage(shown);
    } catch (...) {
        endResetModel();
        throw;
    }
    endResetModel();
}

void TRunListModel::setSettlement(const std::function<void(QList<TJournalRun> &)> &settle)
{
    m_settle = settle;
    if (m_runs.isEmpty())
        return;
    this->settle(m_runs);
    emit dataChanged(index(0, 0), index(int(m_runs.size()) - 1, ColumnCount - 1));
}

QList<TJournalRun> TRunListModel::readPage(qsizetype count)
{
    QList<TJournalRun> runs;
    // Runs on other connections are passed over, however far back the next one shown is; only
    // the runs shown are settled.
    while (runs.size() < count && !m_reader->atStart()) {
        for (TJournalRun &run : m_reader->older(count - runs.size())) {
            if (shows(run))
                runs.append(std::move(run));
        }
    }
    settle(runs);
    return runs;
}

bool TRunListModel::shows(const TJournalRun &run) const
{
    return m_connections.isEmpty() || run.ranOn(m_connections);
}

void TRunListModel::settle(QList<TJournalRun> &runs)
{
    if (!m_settle)
        return;
    m_settle(runs);
    // The reader learnt of undos kept from their outcome lines; one settled now is only in
    // this list, and the run it undid may be on a page still to come.
    for (const TJournalRun &run : std::as_const(runs)) {
        if (!run.undoes.isEmpty() && run.outcome == TRunOutcome::Kept)
            m_settledUndos.insert(run.undoes, run.id);
    }
    for (TJournalRun &run : runs) {
        if (run.undoneBy.isEmpty())
            run.undoneBy = m_settledUndos.value(run.id);
    }
}

const TJournalRun *TRunListModel::run(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    const qsizetype row = index.internalId() ? qsizetype(index.internalId() - 1) : index.row();
    return row < m_runs.size() ? &m_runs[row] : nullptr;
}

qsizetype TRunListModel::partOf(const QModelIndex &index) const
{
    const TJournalRun *shown = run(index);
    if (!shown || index.internalId() == 0)
        return 0;
    const QList<PairRow> rows = pairRows(*shown);
    return index.row() < rows.size() ? rows[index.row()].part - shown->parts.constData() : 0;
}

QModelIndex TRunListModel::indexOf(const QString &runId) const
{
    for (qsizetype row = 0; row < m_runs.size(); ++row) {
        if (m_runs[row].id == runId)
            return index(int(row), 0);
    }
    return {};
}

QList<qint64> TRunListModel::damagedLines()
{
    return m_reader->damagedLines();
}

QModelIndex TRunListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return {};
    // A pair's row carries its run's row, counted from 1; a run's row carries 0.
    return createIndex(row, column, parent.isValid() ? quintptr(parent.row() + 1) : 0);
}

QModelIndex TRunListModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int TRunListModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_runs.size());
    if (parent.internalId() != 0 || parent.column() != 0)
        return 0;
    return int(pairRows(m_runs[parent.row()]).size());
}

int TRunListModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

QVariant TRunListModel::data(const QModelIndex &index, int role) const
{
    const TJournalRun *shown = run(index);
    if (!shown)
        return {};
    // A pair's own row, or the run's row when it has only the one pair.
    std::optional<PairRow> pair;
    if (index.internalId() != 0) {
        const QList<PairRow> rows = pairRows(*shown);
        if (index.row() < rows.size())
            pair = rows[index.row()];
    } else if (shown->parts.size() == 1 && shown->parts.first().pairs.size() == 1)
        pair = PairRow {&shown->parts.first(), &shown->parts.first().pairs.first()};
    const bool pairRow = index.internalId() != 0;
    switch (role) {
    case Qt::DisplayRole:
        return oneLine(text(*shown, pair ? pair->part : nullptr, pair ? pair->pair : nullptr,
                            pairRow, index.column()));
    case Qt::ToolTipRole:
        return text(*shown, pair ? pair->part : nullptr, pair ? pair->pair : nullptr, pairRow,
                    index.column());
    case Qt::TextAlignmentRole:
        return index.column() == Lines ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
        return {};
    }
}

QString TRunListModel::text(const TJournalRun &run, const TRunPart *part, const TJournalPair *pair,
                            bool pairRow, int column) const
{
    switch (column) {
    case Id:
        return pairRow ? QString() : run.id;
    case Time:
        return pairRow ? QString() : HistoryTexts::time(run);
    case User:
        return pairRow ? QString() : run.user;
    case Database:
        // A group run names its databases beneath it; a pair of a run of one database names none.
        if (run.isGroup())
            return pairRow ? HistoryTexts::database(*part)
                           : HistoryTexts::databaseCount(run.parts.size());
        return pairRow ? QString() : run.parts.first().database;
    case Codes:
        if (pair)
            return HistoryTexts::codes(*pair);
        if (const std::optional<TJournalPair> same = samePairEverywhere(run))
            return HistoryTexts::codes(*same);
        return HistoryTexts::pairCount(run.parts.first().pairs.size());
    case Name:
        if (pair)
            return HistoryTexts::name(run, *pair);
        if (const std::optional<TJournalPair> same = samePairEverywhere(run))
            return HistoryTexts::name(run, *same);
        return QString();
    case Lines:
        return QString::number(pair ? pair->lineCount : run.lineCount());
    case Outcome:
        return pairRow ? QString() : HistoryTexts::outcome(run);
    }
    return {};
}

QVariant TRunListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return HistoryTexts::RunColumns.value(section);
}

bool TRunListModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_reader->atStart();
}

void TRunListModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid())
        return;
    // The view asks from inside the toolkit's own handling of a scroll.
    TApplication::guard([this] {
        QList<TJournalRun> page = readPage(runsPerPage);
        if (page.isEmpty())
            return;
        const int first = int(m_runs.size());
        beginInsertRows({}, first, first + int(page.size()) - 1);
        m_runs.append(std::move(page));
        endInsertRows();
    });
}
