/*
 * Runs one query through the linked data set and copies its whole result into the caller's packet.
 * getRecords() hands over the text, then the parameter values, opens the data set and lets
 * readAll() walk it to the end.
 */
#include "DataSetProvider.h"

#include "core/Failure.h"

TDataSetProvider::TDataSetProvider(QObject *parent)
    : QObject(parent)
{ }

void TDataSetProvider::getRecords(const QString &commandText, const TParams &params,
                                  TDataPacket &packet)
{
    if (!m_dataSet)
        throw TDatabaseFailure(
            TFailure::fromComponent(objectName(), QStringLiteral("Missing DataSet property")));
    TSQLDataSet &dataSet = *m_dataSet;
    if (!commandText.isEmpty()) {
        if (!m_options.testFlag(poAllowCommandText))
            throw TDatabaseFailure(QStringLiteral("CommandText changes are not allowed"));
        dataSet.setCommandText(commandText);
    }
    dataSet.params().assignValues(params);

    // Noted before open(), since afterwards isActive() could not tell who opened it; a data set
    // that was already open is left open.
    const bool openedHere = !dataSet.isActive();
    try {
        dataSet.open();
        readAll(dataSet, packet);
        if (openedHere)
            dataSet.close();
    } catch (...) {
        if (openedHere)
            dataSet.close();
        throw;
    }
}

void TDataSetProvider::readAll(TSQLDataSet &dataSet, TDataPacket &packet)
{
    packet.fieldNames = dataSet.fieldNames();
    // Raises its conversion failure for a LocaleCode that is not hexadecimal.
    packet.localeCode = dataSet.sqlConnection()->localeCode();
    const int columns = static_cast<int>(packet.fieldNames.size());
    // The count must match the values appended per row below: TRowStore keeps no row marks and
    // finds the next row by counting values.
    packet.rows.reset(columns);
    for (; !dataSet.eof(); dataSet.next()) {
        packet.rows.beginRow();
        for (int column = 0; column < columns; ++column) {
            const TSQLDataSet::Value value = dataSet.fieldValue(column);
            packet.rows.append(value.utf8, value.isNull);
        }
    }
}
