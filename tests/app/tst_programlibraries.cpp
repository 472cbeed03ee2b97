// The libraries the program loads, as the system's loader reports them (LD_DEBUG): the command
// line loads nothing of Qt Gui or Widgets, whatever its command, while the main window and the
// history window come from the same program, through the windows' library beside it.
#include "LedgerFixture.h"
#include "OperatorWindow.h"
#include "TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QStringList guiLibraries {"libQt6Gui.so.6", "libQt6Widgets.so.6"};
const QString windowsLibrary = QStringLiteral("libtarnwick-windows.so");

// Where the loader writes what it loads, one file a process, and what those files name.
class LoaderReport
{
public:
    QMap<QString, QString> variables() const
    {
        return {{"LD_DEBUG", "files"}, {"LD_DEBUG_OUTPUT", m_folder.filePath("loaded")}};
    }

    // The file names of every library loaded, by the program and by any process it started.
    QSet<QString> loaded() const
    {
        static const QRegularExpression file(QStringLiteral("\\bfile=(\\S+)"));
        QSet<QString> names;
        for (const QFileInfo &report : QDir(m_folder.path()).entryInfoList(QDir::Files)) {
            QFile text(report.filePath());
            if (!text.open(QIODevice::ReadOnly))
                continue;
            for (const QRegularExpressionMatch &match :
                 file.globalMatch(QString::fromLocal8Bit(text.readAll())))
                names.insert(QFileInfo(match.captured(1)).fileName());
        }
        return names;
    }

private:
    QTemporaryDir m_folder;
};

} // namespace

class TestProgramLibraries : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void commandLineLoadsNoGuiLibrary_data();
    void commandLineLoadsNoGuiLibrary();
    void windowsComeFromTheirLibrary_data();
    void windowsComeFromTheirLibrary();
    void windowsLibraryThatCannotBeLoaded_data();
    void windowsLibraryThatCannotBeLoaded();

private:
    QTemporaryDir m_settings;
    LedgerFixture m_ledger;
    JournalFolder m_journal;
    QString m_run;
};

void TestProgramLibraries::initTestCase()
{
    QVERIFY(m_settings.isValid());
    QVERIFY(m_ledger.create());
    QVERIFY(m_ledger.reset());
    settingsfiles::useFolder(m_settings.path());
    settingsfiles::writeConnections(
        m_settings.path(),
        settingsfiles::halvane(m_ledger.database(), "SYSDBA", m_ledger.password()));
}

// In this order, so that history and undo find the run.
void TestProgramLibraries::commandLineLoadsNoGuiLibrary_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("dry run") << QStringList {"recode", "1103", "1101", "--dry-run"};
    QTest::newRow("recode") << QStringList {"recode", "1103", "1101"};
    QTest::newRow("history") << QStringList {"history"};
    QTest::newRow("undo") << QStringList {"undo"};
    QTest::newRow("help") << QStringList {"--help"};
    QTest::newRow("version") << QStringList {"--version"};
    QTest::newRow("unknown command") << QStringList {"recoded"};
}

void TestProgramLibraries::commandLineLoadsNoGuiLibrary()
{
    QFETCH(QStringList, arguments);
    if (arguments == QStringList {"undo"}) {
        QVERIFY2(!m_run.isEmpty(), "the recode row made no run");
        arguments.append(m_run);
    }
    const LoaderReport report;
    // A platform named, as at a desktop's terminal: the command line needs none, and takes none.
    CommandEnvironment environment {report.variables(), {}};
    environment.variables.insert("QT_QPA_PLATFORM", "offscreen");
    const CommandResult result = runTarnwick(arguments, environment);
    QVERIFY2(result.exitCode == (arguments.first() == "recoded" ? 2 : 0), qPrintable(result.err));
    if (arguments.first() == "recode" && !arguments.contains("--dry-run"))
        m_run = result.out.section(u'\n', -2, -2).section(u' ', 1);

    const QSet<QString> loaded = report.loaded();
    QVERIFY2(loaded.contains("libQt6Core.so.6"), "the loader reported nothing");
    for (const QString &library : guiLibraries + QStringList {windowsLibrary})
        QVERIFY2(!loaded.contains(library), qPrintable(library + " was loaded"));
}

void TestProgramLibraries::windowsComeFromTheirLibrary_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("main window") << QStringList {};
    QTest::newRow("history window") << QStringList {"history", "--window"};
}

void TestProgramLibraries::windowsComeFromTheirLibrary()
{
    QFETCH(QStringList, arguments);
    const LoaderReport report;
    CommandEnvironment environment {report.variables(), {}};
    environment.variables.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess window;
    window.setProcessEnvironment(tarnwickEnvironment(environment));
    window.start(programPath(), arguments);
    QVERIFY(window.waitForStarted());
    // The window is up once Qt's offscreen platform is loaded.
    QTRY_VERIFY_WITH_TIMEOUT(report.loaded().contains("libqoffscreen.so"), 60'000);
    window.terminate();
    QVERIFY(window.waitForFinished(60'000));
    QCOMPARE(window.exitStatus(), QProcess::NormalExit);
    QCOMPARE(window.exitCode(), 0);

    const QSet<QString> loaded = report.loaded();
    for (const QString &library : guiLibraries + QStringList {windowsLibrary})
        QVERIFY2(loaded.contains(library), qPrintable(library + " was not loaded"));
}

// The program copied to a folder of its own, with its windows' library missing or damaged: the
// window says why it cannot open, and the command line works as before.
void TestProgramLibraries::windowsLibraryThatCannotBeLoaded_data()
{
    QTest::addColumn<QByteArray>("library");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing") << QByteArray() << "cannot open shared object file";
    QTest::newRow("damaged") << QByteArray(256, 'x') << "invalid ELF header";
}

void TestProgramLibraries::windowsLibraryThatCannotBeLoaded()
{
    QFETCH(QByteArray, library);
    QFETCH(QString, reason);

    QTemporaryDir folder;
    const QString program = folder.filePath("tarnwick");
    QVERIFY(QFile::copy(programPath(), program));
    QVERIFY(QFile::copy(QFileInfo(programPath()).dir().filePath("libsqlfb.so"),
                        folder.filePath("libsqlfb.so")));
    if (!library.isNull()) {
        QFile damaged(folder.filePath(windowsLibrary));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        QCOMPARE(damaged.write(library), library.size());
    }

    QProcess window;
    CommandEnvironment offscreen {{{"QT_QPA_PLATFORM", "offscreen"}}, {}};
    window.setProcessEnvironment(tarnwickEnvironment(offscreen));
    window.start(program, {});
    QVERIFY(window.waitForFinished(60'000));
    QCOMPARE(window.exitCode(), 1);
    const QString said = QString::fromLocal8Bit(window.readAllStandardError());
    QVERIFY2(said.startsWith("tarnwick: the windows cannot be opened: ")
                 && said.contains(windowsLibrary) && said.contains(reason),
             qPrintable(said));

    QProcess version;
    version.setProcessEnvironment(tarnwickEnvironment(offscreen));
    version.start(program, {"--version"});
    QVERIFY(version.waitForFinished(60'000));
    QCOMPARE(version.exitCode(), 0);
    QCOMPARE(version.readAllStandardOutput(), QByteArray("tarnwick 1.0\n"));
}

TARNWICK_TEST_GUILESS_MAIN(TestProgramLibraries)
#include "tst_programlibraries.moc"
