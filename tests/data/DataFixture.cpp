/*
 * Runs queries and statements through the program's own components, fed with settings given by the
 * test. runQuery() opens a result that walkNames() then reads to its end, and execute() works
 * apart from them through SQLQuery1.
 */
#include "DataFixture.h"

#include "core/Failure.h"

QStringList TDataFixture::settings(const QString &database, const QString &userName,
                                   const QString &password, const QStringList &moreLines)
{
    return QStringList {"DriverName=Firebird", "Database=" + database, "User_Name=" + userName,
                        "Password=" + password, "SQLDialect=3"}
    + moreLines;
}

// TComponentOwner is the first base, so `window` is already built when create() takes its address.
// Swapping the bases would hand over an object not yet constructed.
TDataFixture::TDataFixture(const QStringList &settings)
    : TDataComponents(TDataComponents::create(&window))
{
    window.setObjectName("FormTarnwick");
    // Turned off before anything opens the connection, or the settings files would be read in
    // place of these lines.
    SQLConnection1->setLoadParamsOnConnect(false);
    SQLConnection1->setParams(settings);
}

void TDataFixture::runQuery(const QString &sql, const QList<QPair<QString, QString>> &values)
{
    ClientDataSet1->close();
    ClientDataSet1->setCommandText(sql);
    for (const auto &[name, value] : values)
        ClientDataSet1->params().setValue(name, value);
    ClientDataSet1->open();
}

// Reads on from the current row, so it needs a result freshly opened by runQuery().
QStringList TDataFixture::walkNames()
{
    QStringList names;
    while (!ClientDataSet1->eof()) {
        names.append(ClientDataSet1->field(1).asString());
        ClientDataSet1->next();
    }
    return names;
}

qint64 TDataFixture::execute(const QStringList &lines, const QList<QPair<QString, QString>> &values)
{
    SQLQuery1->close();
    SQLQuery1->sql().clear();
    for (const QString &line : lines)
        SQLQuery1->sql().add(line);
    for (const auto &[name, value] : values)
        SQLQuery1->params().setValue(name, value);
    return SQLQuery1->execSql();
}

// An empty result also stands for a failure with an empty message.
QString failureText(const std::function<void()> &action)
{
    try {
        action();
    } catch (const TFailure &failure) {
        return failure.message();
    }
    return {};
}
