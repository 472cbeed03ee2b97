/*
 * Builds the small ledger the tests run against, puts it back to a known state, and starts the
 * built program as a child process. Expected and actual rows share one text form: reset() writes
 * the constant Lines into ACC_MAST, lines() reads the table back as text with SQL null as the Null
 * marker, and linesWith() derives expected rows from the same constant. create() has to succeed
 * before the other calls on the ledger. runTarnwick() hands the child this process's environment
 * as it is at that moment, so the XDG_DATA_HOME set by a JournalFolder reaches it too.
 */
#include "LedgerFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

// ACC_KIND has no unique key, which lets a test list one code twice.
const QString Schema = QStringLiteral(
    "create table ACC_KIND (ACC_NO varchar(20) not null, ACC_NAME varchar(60));"
    "create table ACC_MAST (LINE_NO integer not null primary key, ACC_NO varchar(20),"
    "                       ACC_NAME varchar(60), AMOUNT numeric(15, 2),"
    "                       REF char(2) character set octets);");

const QList<QStringList> Kinds {
    {"1101", "現金"}, {"1102", "銀行存款"}, {"1103", "零用金"}, {"2101", "短期借款"}};

} // namespace

// Stands before Lines, which copies it: statics in one file are initialised from top to bottom.
const QString LedgerFixture::Null = QStringLiteral("<null>");

// Written just as lines() reads them back: two decimals, upper-case hex. Code 1103 is on two
// lines, one with a null name, so a run from it has to deal with both kinds.
const LedgerFixture::Rows LedgerFixture::Lines {
    {"1", "1103", "零用金", "10.00", "4142"},
    {"2", "1103", LedgerFixture::Null, "20.50", "80FF"},
    {"3", "1101", "現金", "30.00", "FFFE"},
    {"4", "1102", "銀行存款", "40.00", LedgerFixture::Null},
    {"5", "2201", "其他", "-5.25", "7F80"},
};

bool LedgerFixture::create()
{
    return m_database.createForServer(m_server, Schema);
}

bool LedgerFixture::reset()
{
    QStringList script {QStringLiteral("delete from ACC_KIND"),
                        QStringLiteral("delete from ACC_MAST")};
    for (const QStringList &kind : Kinds)
        script.append(
            QStringLiteral("insert into ACC_KIND values ('%1', '%2')").arg(kind[0], kind[1]));
    for (const QStringList &line : Lines) {
        const auto text = [](const QString &value) {
            return value == Null ? QStringLiteral("null") : QLatin1Char('\'') + value + u'\'';
        };
        script.append(QStringLiteral("insert into ACC_MAST values (%1, %2, %3, %4, %5)")
                          .arg(line[0], text(line[1]), text(line[2]), line[3],
                               line[4] == Null ? QStringLiteral("null")
                                               : QStringLiteral("x'%1'").arg(line[4])));
    }
    for (const QString &statement : std::as_const(script)) {
        if (!execute(statement))
            return false;
    }
    return true;
}

LedgerFixture::Rows LedgerFixture::lines()
{
    return query("select cast(LINE_NO as varchar(11)), ACC_NO, ACC_NAME,"
                 " cast(AMOUNT as varchar(20)), REF"
                 " from ACC_MAST order by LINE_NO");
}

LedgerFixture::Rows LedgerFixture::query(FirebirdTestDatabase &database, const QString &sql)
{
    // A null QString compares equal to an empty one in Qt, so isNull() has to be asked.
    Rows rows = database.query(sql);
    for (QStringList &row : rows) {
        for (QString &value : row) {
            if (value.isNull())
                value = Null;
        }
    }
    return rows;
}

LedgerFixture::Rows LedgerFixture::linesWith(const QMap<QString, QStringList> &changed)
{
    Rows rows;
    for (const QStringList &line : Lines)
        rows.append(changed.value(line.first(), line));
    for (auto line = changed.begin(); line != changed.end(); ++line) {
        if (!std::any_of(Lines.cbegin(), Lines.cend(),
                         [&line](const QStringList &at) { return at.first() == line.key(); }))
            rows.append(line.value());
    }
    return rows;
}

bool LedgerFixture::execute(const QString &sql)
{
    return m_database.execute(sql).has_value();
}

JournalFolder::JournalFolder()
{
    // Stays set for the process after this object is gone, until the next JournalFolder replaces
    // it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_folder.path()));
}

QString JournalFolder::journalPath() const
{
    return m_folder.filePath(QStringLiteral("tarnwick/journal.jsonl"));
}

QByteArray JournalFolder::journal() const
{
    // Not when a test made it a folder or a device.
    if (!QFileInfo(journalPath()).isFile())
        return {};
    QFile file(journalPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool JournalFolder::spoil(const QString &with) const
{
    const QString path = journalPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // The link is made at path and points to with; QFile::link() fails when something is there
    // already.
    return with == QLatin1String("folder") ? QDir().mkpath(path) : QFile::link(with, path);
}

bool LedgerFixture::backUpAndRestore()
{
    // The backup is a file beside the database; a failing gbak returns before it is removed.
    const QString backup = m_database.path() + QStringLiteral(".fbk");
    const QStringList login {"-user", m_server.userName(), "-password", m_server.password()};
    for (const QStringList &gbak :
         {QStringList {"-b"} + login + QStringList {database(), backup},
          QStringList {"-rep"} + login + QStringList {backup, database()}}) {
        QProcess process;
        process.start(QStringLiteral("gbak"), gbak);
        if (!process.waitForFinished(60'000) || process.exitCode() != 0) {
            QTest::qFail(qPrintable(QStringLiteral("gbak: ") + process.readAllStandardError()),
                         __FILE__, __LINE__);
            return false;
        }
    }
    return QFile::remove(backup);
}

QString programPath()
{
    return QStringLiteral(TARNWICK_BUILD_DIR "/tarnwick");
}

QProcessEnvironment tarnwickEnvironment(const CommandEnvironment &environment)
{
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    for (auto variable = environment.variables.cbegin(); variable != environment.variables.cend();
         ++variable) {
        // Null takes the variable away, while empty text leaves it set to nothing.
        if (variable.value().isNull())
            variables.remove(variable.key());
        else
            variables.insert(variable.key(), variable.value());
    }
    return variables;
}

CommandResult runTarnwick(const QStringList &arguments, const CommandEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(tarnwickEnvironment(environment));
    if (!environment.outputFile.isEmpty())
        process.setStandardOutputFile(environment.outputFile);
    process.start(programPath(), arguments);
    CommandResult result;
    // A timeout or a crash is recorded as a test failure, and the caller gets exit code -1.
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit) {
        QTest::qFail(qPrintable(QStringLiteral("tarnwick %1 did not end: %2")
                                    .arg(arguments.join(u' '), process.errorString())),
                     __FILE__, __LINE__);
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString runOf(const CommandResult &result)
{
    // The newline put in front of the output lets the run line match even when it is the first.
    static const QRegularExpression last(QStringLiteral("\nrun ([0-9A-Z]{8})\n$"));
    const QRegularExpressionMatch match = last.match(u'\n' + result.out);
    return match.hasMatch() ? match.captured(1) : QString();
}
