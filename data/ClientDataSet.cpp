/*
 * Holds one query's rows in memory and walks them forward. open() has the provider fill m_packet
 * and only then sets m_active, so an exception on the way leaves the set closed. field() decodes
 * the value at m_current on demand, and next() moves that position and the row number together.
 * close() keeps the query text and parameter values for the next open().
 */
#include "ClientDataSet.h"

#include "DataSetProvider.h"
#include "core/Failure.h"

TClientDataSet::TClientDataSet(QObject *parent)
    : QObject(parent)
{ }

void TClientDataSet::setCommandText(const QString &text)
{
    // Setting the same query again keeps the values its parameters already have.
    if (text == m_sql.text())
        return;
    m_sql = TSqlText(text);
    m_params = m_sql.params();
}

TDataSetProvider *TClientDataSet::findProvider() const
{
    // An empty name would match any provider.
    if (m_providerName.isEmpty() || !parent())
        return nullptr;
    return parent()->findChild<TDataSetProvider *>(m_providerName, Qt::FindDirectChildrenOnly);
}

void TClientDataSet::open()
{
    if (m_active)
        return;
    TDataSetProvider *provider = findProvider();
    if (!provider)
        throw TDatabaseFailure(TFailure::fromComponent(
            objectName(), QStringLiteral("Missing data provider or data packet")));
    provider->getRecords(m_sql.text(), m_params, m_packet);
    m_active = true;
    // first() gives a position even when there are no rows, so m_eof and field() go by the row
    // count instead.
    m_current = m_packet.rows.first();
    m_recNo = 0;
    m_eof = m_packet.rows.rowCount() == 0;
}

void TClientDataSet::close()
{
    if (!m_active)
        return;
    m_active = false;
    // Not clear(): the names are shared with the query object, and clearing a shared list
    // allocates a fresh one of the same capacity.
    m_packet.fieldNames = {};
    m_packet.localeCode = 0;
    m_packet.rows.reset(0);
    m_current = {};
    m_recNo = 0;
    m_eof = true;
}

void TClientDataSet::requireOpen() const
{
    if (!m_active)
        throw TDatabaseFailure(TFailure::fromComponent(
            objectName(), QStringLiteral("Cannot perform this operation on a closed dataset")));
}

qsizetype TClientDataSet::recordCount() const
{
    requireOpen();
    return m_packet.rows.rowCount();
}

TField TClientDataSet::field(int index) const
{
    if (index < 0 || index >= fieldCount())
        throw TDatabaseFailure(QStringLiteral("List index out of bounds (%1)").arg(index));
    // An empty result has its fields but no values.
    if (m_packet.rows.rowCount() == 0)
        return {};
    const TRowStore::Value value = m_packet.rows.value(m_current, index);
    return {QString::fromUtf8(value.utf8), value.isNull};
}

void TClientDataSet::next()
{
    requireOpen();
    // With three rows, two calls reach rows 1 and 2; the third finds 2 + 1 < 3 false and only sets
    // m_eof, as TRowStore::next() must not be asked past the last row.
    if (m_recNo + 1 < m_packet.rows.rowCount()) {
        m_current = m_packet.rows.next(m_current);
        ++m_recNo;
    } else {
        m_eof = true;
    }
}
