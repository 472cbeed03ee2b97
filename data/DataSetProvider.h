#pragma once

#include "DataPacket.h"
#include "SQLDataSet.h"
#include "SqlParams.h"

#include <QObject>
#include <QPointer>

// The provider of the read channel (the window's `DataSetProvider1`): answers a request for rows
// by running the request's query through its `DataSet` and replying with every row at once.
//
// Its DataSet is never left open: when the provider opened it, it closes it before the reply
// leaves, also on failure, so the database cursor and its transaction end within the request.
// The query stays prepared for the next request with the same text.
class TDataSetProvider : public QObject
{
    Q_OBJECT

public:
    enum Option {
        // A request may carry its own query text.
        poAllowCommandText = 0x1,
    };
    Q_DECLARE_FLAGS(ProviderOptions, Option)

    explicit TDataSetProvider(QObject *parent = nullptr);

    void setDataSet(TSQLDataSet *dataSet) { m_dataSet = dataSet; }
    void setOptions(ProviderOptions options) { m_options = options; }

    // Runs `commandText` (or, when it is empty, the DataSet's own text) with the values of
    // `params` and puts the columns, the connection's locale identifier and every row into
    // `packet`, whatever it held; there is no paging. Raises "CommandText changes are not
    // allowed" for a text without poAllowCommandText; every failure of the DataSet passes on
    // unchanged.
    void getRecords(const QString &commandText, const TParams &params, TDataPacket &packet);

private:
    void readAll(TSQLDataSet &dataSet, TDataPacket &packet);

    QPointer<TSQLDataSet> m_dataSet;
    ProviderOptions m_options;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TDataSetProvider::ProviderOptions)
