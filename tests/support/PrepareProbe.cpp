/*
 * Hands the databases to the probe over its standard input, reads one line of transaction numbers
 * back, and kills it. Both functions share one path, on which a phase two is optional. The answer
 * is judged only after the kill, so a wrong answer does not leave early with the probe still
 * running.
 */
#include "PrepareProbe.h"

#include "LeakCheck.h"

#include <QProcess>
#include <QTest>

#include <signal.h>

QStringList prepareThenKill(const QString &probePath, const QList<ProbeDatabase> &databases)
{
    // An empty PhaseTwo has no `reached`, so "commit" is never sent.
    return prepareThenKill(probePath, databases, {});
}

QStringList prepareThenKill(const QString &probePath, const QList<ProbeDatabase> &databases,
                            const PhaseTwo &phaseTwo)
{
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Killed, the probe runs no exit check.
    withoutLeakCheckAtExit(environment);
    probe.setProcessEnvironment(environment);
    probe.start(probePath, {});
    if (!probe.waitForStarted()) {
        QTest::qFail(qPrintable(probe.errorString()), __FILE__, __LINE__);
        return {};
    }
    for (const ProbeDatabase &database : databases)
        probe.write(
            (database.database + u'\t' + database.userName + u'\t' + database.password + u'\n')
                .toUtf8());
    probe.write("\n");
    // What the probe says comes below, also when it never says it.
    (void)QTest::qWaitFor([&] { return probe.canReadLine() || probe.state() != QProcess::Running; },
                          60'000);
    const QString answer = QString::fromUtf8(probe.readLine()).trimmed();
    // Skips the nine characters of "prepared ": "prepared 12 7" gives "12" and "7". Meaningless
    // for another answer, which is turned down below.
    const QStringList numbers = answer.mid(9).split(u' ');
    bool reached = true;
    if (phaseTwo.reached && answer.startsWith(QStringLiteral("prepared "))) {
        if (phaseTwo.before)
            phaseTwo.before();
        probe.write("commit\n");
        reached = QTest::qWaitFor(phaseTwo.reached, 60'000);
    }
    // processId() is 0 once the probe has ended, and kill() with 0 would signal the test's own
    // process group.
    if (probe.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(probe.processId()), SIGKILL);
    probe.waitForFinished();
    if (!answer.startsWith(QStringLiteral("prepared ")) || numbers.size() != databases.size()) {
        QTest::qFail(qPrintable(QStringLiteral("The probe said: %1 %2")
                                    .arg(answer, QString::fromUtf8(probe.readAllStandardError()))),
                     __FILE__, __LINE__);
        return {};
    }
    if (!reached) {
        QTest::qFail("The probe's phase two never reached the point asked for", __FILE__, __LINE__);
        return {};
    }
    return numbers;
}
