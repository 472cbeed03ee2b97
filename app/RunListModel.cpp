#include "RunListModel.h"

#include "HistoryTexts.h"
#include "TarnwickApplication.h"

namespace {

// Enough rows to fill the window; more come as the operator scrolls, or as the view, laid out,
// finds room for them.
constexpr qsizetype runsPerPage = 30;

// Rows beneath a run: its pairs, when it has more than one.
qsizetype pairRows(const TJournalRun &run)
{
    return run.pairs.size() > 1 ? run.pairs.size() : 0;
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

TRunListModel::TRunListModel(const QString &journalPath, QObject *parent)
    : QAbstractItemModel(parent)
    , m_journalPath(journalPath)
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
    QList<TJournalRun> runs = m_reader->older(count);
    settle(runs);
    return runs;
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
    return int(pairRows(m_runs[parent.row()]));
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
    const TJournalPair *pair = nullptr;
    if (index.internalId() != 0)
        pair = &shown->pairs[index.row()];
    else if (shown->pairs.size() == 1)
        pair = &shown->pairs.first();
    switch (role) {
    case Qt::DisplayRole:
        return oneLine(text(*shown, pair, index.column()));
    case Qt::ToolTipRole:
        return text(*shown, pair, index.column());
    case Qt::TextAlignmentRole:
        return index.column() == Lines ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
        return {};
    }
}

QString TRunListModel::text(const TJournalRun &run, const TJournalPair *pair, int column) const
{
    const bool pairRow = pair && run.pairs.size() > 1;
    switch (column) {
    case Id:
        return pairRow ? QString() : run.id;
    case Time:
        return pairRow ? QString() : HistoryTexts::time(run);
    case User:
        return pairRow ? QString() : run.user;
    case Database:
        return pairRow ? QString() : run.database;
    case Codes:
        return pair ? HistoryTexts::codes(*pair) : HistoryTexts::pairCount(run.pairs.size());
    case Name:
        return pair ? HistoryTexts::name(run, *pair) : QString();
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
