/*
 * Makes a database file in a temporary folder by feeding a script to isql-fb, then works on it in
 * two ways: whole scripts go through runIsql() again, single statements through
 * runThroughBareClient(), which attaches and detaches for each one. database() and password()
 * switch between embedded use and the server, so both ways follow what createForServer() stored.
 * One of the two create functions has to succeed before the others have a file to open.
 */
#include "FirebirdTestDatabase.h"

#include "BareClient.h"

#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

// qFail() records the failure but does not leave the test function, so callers return a failure
// value of their own after it. The place it reports is in this function, not in the test.
void failTest(const QString &message)
{
    QTest::qFail(qPrintable(message), __FILE__, __LINE__);
}

// Runs one statement through the bare client, in an attachment of its own; false (the test
// failed, in Firebird's words) when the client cannot be loaded or Firebird refuses, unless
// `refusal` takes Firebird's words instead.
bool runThroughBareClient(const QString &database, const QString &userName, const QString &password,
                          const QString &sql, const QStringList &parameters,
                          bareclient::TextRun *run, QString *refusal = nullptr)
{
    using namespace bareclient;
    // Loaded on the first call and kept for the life of the process; a load that failed is not
    // tried again.
    static IMaster *const master = loadClient();
    if (!master) {
        failTest(QStringLiteral("The Firebird client libfbclient.so.2 could not be loaded"));
        return false;
    }
    // Null and empty differ here: QString() binds SQL null, while an empty string that is not null
    // binds a text of length zero.
    std::vector<TextValue> values;
    for (const QString &parameter : parameters)
        values.push_back(parameter.isNull() ? TextValue() : TextValue(parameter.toStdString()));
    ThrowStatusWrapper status(master->getStatus());
    IAttachment *attachment = nullptr;
    bool succeeded = true;
    try {
        attachment
            = attach(master, status, database.toUtf8().constData(), userName.toUtf8().constData(),
                     password.isEmpty() ? nullptr : password.toUtf8().constData());
        *run = runAsText(status, attachment, sql.toStdString(), values);
        // A detach that succeeds gives up the handle. If it throws, or the statement before it
        // did, the catch releases the handle instead; if attach() threw, the pointer is still
        // null. A failed detach makes the result false although the statement ran.
        attachment->detach(&status);
    } catch (const FbException &failure) {
        const QString words = QString::fromStdString(failureText(master, failure));
        if (refusal)
            *refusal = words;
        else
            failTest(QStringLiteral("%1: %2").arg(sql, words));
        if (attachment)
            attachment->release();
        succeeded = false;
    }
    status.dispose();
    return succeeded;
}

// Makes an SQL string literal by doubling the quotes inside: it's becomes 'it''s'.
QString sqlText(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''"))
        + QLatin1Char('\'');
}

} // namespace

// The terminator is ^ around the trigger, since the semicolon inside its body would otherwise end
// the statement too early for isql.
const QString FirebirdTestDatabase::LogEveryTransaction = QStringLiteral(R"(
create table TX_LOG (TX bigint);
commit;
set term ^;
create trigger T_TX_START on transaction start as
begin
  insert into TX_LOG values (current_transaction);
end^
set term ;^
)");

FirebirdTestDatabase::FirebirdTestDatabase() = default;

QString FirebirdTestDatabase::path() const
{
    return m_folder.filePath(QStringLiteral("test.fdb"));
}

QString FirebirdTestDatabase::database() const
{
    return m_serverDatabase.isEmpty() ? path() : m_serverDatabase;
}

QString FirebirdTestDatabase::password() const
{
    return m_serverPassword;
}

bool FirebirdTestDatabase::create(const QString &script, const QString &charSet)
{
    if (!m_folder.isValid()) {
        failTest(QStringLiteral("No temporary folder: ") + m_folder.errorString());
        return false;
    }
    // All three values go in with one arg() call, so a %1 or %2 inside the path or the script
    // stays as it is instead of being filled by a later call. The database name is empty because
    // the script's first statement creates the file and connects to it.
    return runIsql(QStringLiteral("create database %1 default character set %2;\n%3\n")
                       .arg(sqlText(path()), charSet, script),
                   QString());
}

bool FirebirdTestDatabase::createForServer(const FirebirdTestServer &server, const QString &script,
                                           const QString &charSet)
{
    // Made embedded while no server can have it: the file does not exist before.
    if (!create(script, charSet))
        return false;
    // Set only once the file exists, because create() relies on an empty password to run isql
    // embedded. When create() fails, the object goes on describing embedded use.
    m_serverDatabase = server.attachString(path());
    m_serverPassword = server.password();
    return true;
}

bool FirebirdTestDatabase::runScript(const QString &script)
{
    return runIsql(script, database());
}

std::optional<qint64> FirebirdTestDatabase::execute(const QString &sql,
                                                    const QStringList &parameters)
{
    bareclient::TextRun run;
    if (!runThroughBareClient(database(), userName(), password(), sql, parameters, &run))
        return std::nullopt;
    // Zero affected rows is a success, and differs from nullopt.
    return qint64(run.rowsAffected);
}

QList<QStringList> FirebirdTestDatabase::query(const QString &sql, const QStringList &parameters)
{
    bareclient::TextRun run;
    // A refused query and a query without rows both give an empty list; only the refused one fails
    // the test.
    if (!runThroughBareClient(database(), userName(), password(), sql, parameters, &run))
        return {};
    QList<QStringList> rows;
    for (const bareclient::TextRow &values : run.rows) {
        QStringList row;
        for (const bareclient::TextValue &value : values)
            row.append(value ? QString::fromStdString(*value) : QString());
        rows.append(row);
    }
    return rows;
}

QString FirebirdTestDatabase::queryFailure(const QString &sql)
{
    bareclient::TextRun run;
    QString refusal;
    // Passing refusal keeps a refused query from failing the test. A client library that cannot be
    // loaded still fails it, and the result is then empty, as for a query that ran.
    runThroughBareClient(database(), userName(), password(), sql, {}, &run, &refusal);
    return refusal;
}

QString FirebirdTestDatabase::limboReport()
{
    QProcess gfix;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ISC_USER"), userName());
    // For an embedded file, a password inherited from the test's own environment is taken out.
    if (m_serverPassword.isEmpty())
        environment.remove(QStringLiteral("ISC_PASSWORD"));
    else
        environment.insert(QStringLiteral("ISC_PASSWORD"), m_serverPassword);
    gfix.setProcessEnvironment(environment);
    gfix.setProcessChannelMode(QProcess::MergedChannels);
    // Nothing to answer: asked what to do with a transaction, gfix reads the end of its input.
    gfix.setStandardInputFile(QProcess::nullDevice());
    gfix.start(QStringLiteral("gfix"), {QStringLiteral("-list"), database()});
    const bool finished = gfix.waitForFinished(120'000);
    const QString output = QString::fromUtf8(gfix.readAll());
    // The exit code is not looked at: when gfix ends normally with an error, its message is
    // returned as the report, since both channels are merged.
    if (!finished || gfix.exitStatus() != QProcess::NormalExit) {
        failTest(QStringLiteral("gfix failed (%1): %2").arg(gfix.errorString(), output));
        return {};
    }
    return output;
}

bool FirebirdTestDatabase::runIsql(const QString &script, const QString &database)
{
    // Each run overwrites the same file. The commit goes on a line of its own, so that a script
    // ending in a "--" comment does not swallow it.
    QFile file(m_folder.filePath(QStringLiteral("script.sql")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write((script + QStringLiteral("\ncommit;\n")).toUtf8()) < 0) {
        failTest(QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString()));
        return false;
    }
    // Closing writes out what is still buffered, before isql reads the file.
    file.close();

    QProcess isql;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ISC_USER"), userName());
    // Through the server only, and never on the command line, where any process may read it.
    if (m_serverPassword.isEmpty())
        environment.remove(QStringLiteral("ISC_PASSWORD"));
    else
        environment.insert(QStringLiteral("ISC_PASSWORD"), m_serverPassword);
    // Under the C locale isql stores every character outside ASCII as nothing.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    isql.setProcessEnvironment(environment);
    isql.setProcessChannelMode(QProcess::MergedChannels);
    // With -b isql stops at the first error and ends with a non-zero code, which the check below
    // relies on. -ch UTF8 matches the encoding the script was written in.
    QStringList arguments {QStringLiteral("-q"),   QStringLiteral("-b"), QStringLiteral("-ch"),
                           QStringLiteral("UTF8"), QStringLiteral("-i"), file.fileName()};
    if (!database.isEmpty())
        arguments.append(database);
    isql.start(QStringLiteral("isql-fb"), arguments);
    const bool finished = isql.waitForFinished(120'000);
    const QString output = QString::fromUtf8(isql.readAll());
    if (!finished || isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0) {
        failTest(QStringLiteral("isql-fb failed (%1): %2").arg(isql.errorString(), output));
        return false;
    }
    return true;
}
