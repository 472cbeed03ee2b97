#include "RunLinesModel.h"

#include "HistoryTexts.h"
#include "TarnwickApplication.h"

namespace {

// A screenful and more; the rest comes as the operator scrolls.
constexpr qsizetype linesPerPage = 50;

} // namespace

TRunLinesModel::TRunLinesModel(QObject *parent)
    : QAbstractTableModel(parent)
{ }

void TRunLinesModel::show(const TJournalRun &run, qsizetype part, const QString &linesPath,
                          const std::optional<TJournalRun> &undone)
{
    clear();
    // A failed run kept nothing, and its lines file may be gone.
    if (run.outcome == TRunOutcome::Failed || run.parts.at(part).lineCount() == 0)
        return;
    beginResetModel();
    m_run = run;
    m_part = part;
    m_undone = undone;
    m_pair = 0;
    m_leftInPair = run.parts.at(part).pairs.value(0).lineCount;
    try {
        m_reader = std::make_unique<TRunLinesReader>(linesPath, run.id);
        m_atEnd = false;
        m_rows = readPage();
    } catch (...) {
        m_reader.reset();
        m_atEnd = true;
        m_rows.clear();
        endResetModel();
        throw;
    }
    endResetModel();
}

void TRunLinesModel::clear()
{
    beginResetModel();
    m_reader.reset();
    m_atEnd = true;
    m_rows.clear();
    endResetModel();
}

QList<TRunLinesModel::Row> TRunLinesModel::readPage()
{
    QList<Row> rows;
    while (rows.size() < linesPerPage) {
        const std::optional<TLedgerLine> line = m_reader->next();
        if (!line) {
            m_atEnd = true;
            break;
        }
        rows.append(rowOf(*line));
    }
    return rows;
}

qsizetype TRunLinesModel::pairOf(const TLedgerLine &line)
{
    const QList<TJournalPair> &pairs = m_run.parts[m_part].pairs;
    while (m_leftInPair == 0 && m_pair + 1 < pairs.size())
        m_leftInPair = pairs[++m_pair].lineCount;
    --m_leftInPair;
    if (m_run.undoes.isEmpty())
        return m_pair;
    // An undo puts its lines back in the order it could, not always pair after pair: a line
    // belongs to the pair whose code it took back.
    for (qsizetype pair = 0; pair < pairs.size(); ++pair) {
        if (line.code == pairs[pair].newCode.toUtf8())
            return pair;
    }
    return m_pair;
}

TRunLinesModel::Row TRunLinesModel::rowOf(const TLedgerLine &line)
{
    const qsizetype at = pairOf(line);
    const TJournalPair &pair = m_run.parts[m_part].pairs[at];
    const QString key = QString::fromLatin1(line.key.toHex().toUpper());
    if (m_run.undoes.isEmpty()) {
        return {key, TLedgerLine::shown(line.code), TLedgerLine::shown(line.name), pair.newCode,
                pair.newName.value_or(QString())};
    }
    // What an undo's line carried before is what the undone run wrote: the undo's old code, and
    // the name of the undone run's pair.
    const QList<TJournalPair> *undonePairs
        = m_undone && m_part < m_undone->parts.size() ? &m_undone->parts[m_part].pairs : nullptr;
    const QString undoneName = undonePairs && at < undonePairs->size()
        ? undonePairs->at(at).newName.value_or(QString())
        : QString();
    return {key, pair.oldCode, undoneName, TLedgerLine::shown(line.code),
            TLedgerLine::shown(line.name)};
}

int TRunLinesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TRunLinesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TRunLinesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const Row &row = m_rows[index.row()];
    switch (index.column()) {
    case Key:
        return row.key;
    case CodeBefore:
        return row.codeBefore;
    case NameBefore:
        return row.nameBefore;
    case CodeWritten:
        return row.codeWritten;
    case NameWritten:
        return row.nameWritten;
    }
    return {};
}

QVariant TRunLinesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return HistoryTexts::LineColumns.value(section);
}

bool TRunLinesModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_atEnd;
}

void TRunLinesModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || m_atEnd)
        return;
    // The view asks from inside the toolkit's own handling of a scroll.
    TApplication::guard([this] {
        QList<Row> page = readPage();
        if (page.isEmpty())
            return;
        const int first = int(m_rows.size());
        beginInsertRows({}, first, first + int(page.size()) - 1);
        m_rows.append(std::move(page));
        endInsertRows();
    });
}
