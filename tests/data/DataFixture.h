#pragma once

#include "ClientDataSet.h"
#include "DataComponents.h"
#include "DataSetProvider.h"
#include "SQLConnection.h"
#include "SQLDataSet.h"
#include "SQLQuery.h"

#include <QObject>
#include <QStringList>

#include <functional>

// The holder of the components, made before them.
struct TComponentOwner
{
    QObject window;
};

// The program's own data components (TDataComponents), owned by a stand-in for the window. The
// connection takes its settings from the lines given instead of the settings files.
class TDataFixture : public TComponentOwner, public TDataComponents
{
public:
    // "Database", user and password of a test database, and the lines after them.
    static QStringList settings(const QString &database, const QString &userName,
                                const QString &password, const QStringList &moreLines = {});

    explicit TDataFixture(const QStringList &settings);

    // Runs the query into ClientDataSet1 as the window's lookups do, with one value per
    // parameter in the order given.
    void runQuery(const QString &sql, const QList<QPair<QString, QString>> &values = {});
    // The second column of every row, walked as the window walks them.
    QStringList walkNames();
    // Executes one statement through SQLQuery1 as the window's run does.
    qint64 execute(const QStringList &lines, const QList<QPair<QString, QString>> &values);
};

// The text of the failure `action` raises; empty when it raises none.
QString failureText(const std::function<void()> &action);
