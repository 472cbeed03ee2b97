// Whether the window has a display to go to, decided before Qt starts, and what the program
// says when it has none.
#include "platform/Display.h"

#include "EnvironmentPatch.h"
#include "TestMain.h"

#include <QProcess>
#include <QTest>

#include <vector>

// Checks the display decision twice: in process, by calling platform::windowCanBeShown with a
// made-up argument list and environment, and from outside, by starting the built program and
// reading what it prints. Both tests first clear the variables in the shared list Variables, so
// the desktop the test runs on cannot decide the result. The first patches the test's own
// environment, while the second edits a copy that only the child process gets.
class TestDisplay : public QObject
{
    Q_OBJECT

private slots:
    void windowCanBeShown_data();
    void windowCanBeShown();
    void windowWithoutDisplaySaysSoAndExits();

private:
    static const QList<QByteArray> Variables;
};

const QList<QByteArray> TestDisplay::Variables = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};

void TestDisplay::windowCanBeShown_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Variable=value; a variable not listed is unset.
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("canBeShown");

    QTest::newRow("nothing") << QStringList() << QStringList() << false;
    QTest::newRow("X11") << QStringList() << QStringList {"DISPLAY=:0"} << true;
    QTest::newRow("Wayland") << QStringList() << QStringList {"WAYLAND_DISPLAY=wayland-0"} << true;
    // Set but empty counts as no display, so asking only whether the variable is set would fail
    // this row.
    QTest::newRow("empty DISPLAY") << QStringList() << QStringList {"DISPLAY="} << false;
    QTest::newRow("platform variable")
        << QStringList() << QStringList {"QT_QPA_PLATFORM=offscreen"} << true;
    QTest::newRow("-platform") << QStringList {"-platform", "offscreen"} << QStringList() << true;
    QTest::newRow("--platform") << QStringList {"--platform", "vnc"} << QStringList() << true;
    // "-platform1" merely starts like the option; matching by prefix would fail this row.
    QTest::newRow("other arguments")
        << QStringList {"recode", "-platform1"} << QStringList() << false;
}

void TestDisplay::windowCanBeShown()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(bool, canBeShown);

    EnvironmentPatch patch;
    for (const QByteArray &variable : Variables)
        patch.unset(variable);
    // Splits at the first "=". "DISPLAY=" gives the name DISPLAY and an empty value, so the
    // variable is set to nothing rather than left unset.
    for (const QString &setting : environment) {
        const qsizetype equals = setting.indexOf(u'=');
        patch.set(setting.left(equals).toLatin1(), setting.mid(equals + 1).toLatin1());
    }
    QList<QByteArray> argumentBytes {"tarnwick"};
    for (const QString &argument : arguments)
        argumentBytes.append(argument.toLocal8Bit());
    // These pointers lead into argumentBytes, which must stay alive and unchanged until the call
    // below is over.
    std::vector<const char *> argv;
    for (const QByteArray &argument : argumentBytes)
        argv.push_back(argument.constData());

    QCOMPARE(platform::windowCanBeShown(int(argv.size()), argv.data()), canBeShown);
}

void TestDisplay::windowWithoutDisplaySaysSoAndExits()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QByteArray &variable : Variables)
        environment.remove(QString::fromLatin1(variable));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TARNWICK_BUILD_DIR "/tarnwick"), QStringList());
    // Also false when the program cannot be started, hence the process's own error text.
    QVERIFY2(program.waitForFinished(60'000), qPrintable(program.errorString()));

    const QString error = QString::fromLocal8Bit(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
    // Exactly one line, ended by its line feed, so a further message from Qt would fail the test
    // too.
    QVERIFY2(error.count(u'\n') == 1 && error.endsWith(u'\n')
                 && error.contains(QStringLiteral("tarnwick --help")),
             qPrintable(error));
}

TARNWICK_TEST_GUILESS_MAIN(TestDisplay)
#include "tst_display.moc"
