#pragma once

#include "DataPacket.h"
#include "SqlParams.h"

#include <QObject>
#include <QString>

#include <utility>

class TDataSetProvider;

// One value of the current row of a TClientDataSet.
class TField
{
public:
    TField() = default;
    TField(QString text, bool isNull)
        : m_text(std::move(text))
        , m_isNull(isNull)
    { }

    // A null reads as empty text, the same as an empty value.
    QString asString() const { return m_text; }
    bool isNull() const { return m_isNull; }

private:
    QString m_text;
    bool m_isNull = true;
};

// The result set of the read channel (the window's `ClientDataSet1`): the rows of the last query,
// all held in memory, walked forward with an exact row count.
//
//     ClientDataSet1->close();
//     ClientDataSet1->setCommandText(
//             "select ACC_NO, ACC_NAME from ACC_KIND where ACC_NO = :ACC_NO");
//     ClientDataSet1->params().setValue("ACC_NO", code);
//     ClientDataSet1->open();
//     if (ClientDataSet1->recordCount() > 0)
//         name = ClientDataSet1->field(1).asString();
//     while (!ClientDataSet1->eof()) {
//         ...
//         ClientDataSet1->next();
//     }
//
// Opening asks the provider named ProviderName, a direct child of this object's owner, for every
// row in one request; the database is not touched again until the next open. Closing sends
// nothing to the database.
class TClientDataSet : public QObject
{
    Q_OBJECT

public:
    explicit TClientDataSet(QObject *parent = nullptr);

    void setProviderName(const QString &name) { m_providerName = name; }

    QString commandText() const { return m_sql.text(); }
    // A text other than the one held takes the parameters afresh from it, none with a value.
    void setCommandText(const QString &text);
    TParams &params() { return m_params; }

    // Looks the provider up by name (at every open) and takes every row of the query from it:
    // the current row is the first, and eof() is set exactly when there is no row. Does nothing
    // while open. On failure the result set stays closed.
    void open();
    // Drops the rows held; nothing reaches the database. Closing a closed set does nothing.
    void close();
    bool isActive() const { return m_active; }

    // The number of rows held. Raises "Cannot perform this operation on a closed dataset" after
    // the object's name while closed, as next() does.
    qsizetype recordCount() const;
    int fieldCount() const { return m_active ? m_packet.rows.columnCount() : 0; }
    // The value of column `index` (from 0) in the current row; "List index out of bounds (%d)"
    // beyond the query's columns, and for every index while closed (there are no fields then).
    TField field(int index) const;
    // True while there is no current row left to walk; also while closed.
    bool eof() const { return m_eof; }
    // From the last row the position stays there and eof() becomes set.
    void next();

    // The locale identifier the rows came with (the connection's "LocaleCode"); 0 while closed.
    qint32 localeCode() const { return m_packet.localeCode; }

private:
    TDataSetProvider *findProvider() const;
    void requireOpen() const;

    QString m_providerName;
    TSqlText m_sql;
    TParams m_params;

    bool m_active = false;
    TDataPacket m_packet;
    // The current row and its number from 0.
    TRowStore::Position m_current;
    qsizetype m_recNo = 0;
    bool m_eof = true;
};
