/*
 * Builds the chain of data components for tests and drives it. A query goes from ClientDataSet1
 * through the provider to SQLDataSet1 and the connection, while statements that return no rows go
 * through SQLQuery1 on the same connection. Both paths therefore share one set of connection
 * settings.
 */
#include "DataComponents.h"

#include "core/Failure.h"

QStringList TDataComponents::settings(const QString &database, const QString &userName,
                                      const QString &password, const QStringList &moreLines)
{
    return QStringList {"DriverName=Firebird", "Database=" + database, "User_Name=" + userName,
                        "Password=" + password, "SQLDialect=3"}
    + moreLines;
}

// All the components are children of `window`, which deletes them.
TDataComponents::TDataComponents(const QStringList &settings)
{
    window.setObjectName("FormTarnwick");

    SQLConnection1 = new TSQLConnection(&window);
    SQLConnection1->setObjectName("SQLConnection1");
    SQLConnection1->setConnectionName("Halvane");
    // Keeps the connection on the settings passed in, instead of loading them by connection name
    // when it opens.
    SQLConnection1->setLoadParamsOnConnect(false);
    SQLConnection1->setLoginPrompt(false);
    SQLConnection1->setDriverName("Firebird");
    SQLConnection1->setLibraryName("libsqlfb.so");
    SQLConnection1->setVendorLib("libfbclient.so.2");
    SQLConnection1->setGetDriverFunc("getSQLDriverFIREBIRD");
    SQLConnection1->setParams(settings);

    SQLDataSet1 = new TSQLDataSet(&window);
    SQLDataSet1->setObjectName("SQLDataSet1");
    SQLDataSet1->setSQLConnection(SQLConnection1);

    DataSetProvider1 = new TDataSetProvider(&window);
    DataSetProvider1->setObjectName("DataSetProvider1");
    DataSetProvider1->setDataSet(SQLDataSet1);
    // The client dataset sends its own SQL, which the provider accepts only with this option.
    DataSetProvider1->setOptions(TDataSetProvider::poAllowCommandText);

    ClientDataSet1 = new TClientDataSet(&window);
    ClientDataSet1->setObjectName("ClientDataSet1");
    // The link is by name, so it must match the provider's object name and both need the same
    // owner.
    ClientDataSet1->setProviderName("DataSetProvider1");

    SQLQuery1 = new TSQLQuery(&window);
    SQLQuery1->setObjectName("SQLQuery1");
    SQLQuery1->setSQLConnection(SQLConnection1);
}

void TDataComponents::runQuery(const QString &sql, const QList<QPair<QString, QString>> &values)
{
    // Closed first, so that the new text and values apply to a fresh opening.
    ClientDataSet1->close();
    ClientDataSet1->setCommandText(sql);
    for (const auto &[name, value] : values)
        ClientDataSet1->params().setValue(name, value);
    ClientDataSet1->open();
}

// Starts at the current row and stops past the last, so a second walk without reopening gives an
// empty list.
QStringList TDataComponents::walkNames()
{
    QStringList names;
    while (!ClientDataSet1->eof()) {
        // Fields count from 0, so this is the second column.
        names.append(ClientDataSet1->field(1).asString());
        ClientDataSet1->next();
    }
    return names;
}

qint64 TDataComponents::execute(const QStringList &lines,
                                const QList<QPair<QString, QString>> &values)
{
    SQLQuery1->close();
    // Lines are added to what is there, so the last statement has to go first.
    SQLQuery1->sql().clear();
    for (const QString &line : lines)
        SQLQuery1->sql().add(line);
    for (const auto &[name, value] : values)
        SQLQuery1->params().setValue(name, value);
    return SQLQuery1->execSql();
}

QString failureText(const std::function<void()> &action)
{
    try {
        action();
    } catch (const TFailure &failure) {
        return failure.message();
    }
    return {};
}
