// A group run that ends where tst_grouprun asks, as a program killed or a machine shut down
// would end it: the run engine of the program itself, over the named connections of the settings
// the test gives it, recorded in the journal its environment names.
//
//     group_run_probe STEP OLD NEW NAME CONNECTION...
//
// STEP is one of "before-prepare", "after-prepare", "after-decision": there the probe prints
// "at STEP" and kills itself. With "in-phase-two" it prints "decided" once the decision is on
// the disk and waits for a line on standard input before phase two, so that the test can break
// a participant's link first; the test kills it from then on. Any failure prints "failed: ..." and
// ends with exit code 1.
#include "data/ClientDataSet.h"
#include "recoding/Connections.h"
#include "recoding/GroupRecoding.h"
#include "recoding/Journal.h"
#include "recoding/RunProblem.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

using Step = TRecordedGroupTransaction::Step;

[[noreturn]] void fail(const QString &what)
{
    std::printf("failed: %s\n", qPrintable(what));
    std::fflush(stdout);
    std::_Exit(1);
}

void say(const char *what)
{
    std::printf("%s\n", what);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() < 6)
        fail(QStringLiteral("usage: group_run_probe STEP OLD NEW NAME CONNECTION..."));
    const QString stepName = arguments[0];
    const TRecodingPair pair {arguments[1], arguments[2], arguments[3]};
    const QStringList names = arguments.mid(4);
    const QMap<QString, Step> killedAt {{QStringLiteral("before-prepare"), Step::BeforePrepare},
                                        {QStringLiteral("after-prepare"), Step::AfterPrepare},
                                        {QStringLiteral("after-decision"), Step::AfterDecision}};
    const bool inPhaseTwo = stepName == QLatin1String("in-phase-two");
    if (!inPhaseTwo && !killedAt.contains(stepName))
        fail(QStringLiteral("unknown step ") + stepName);

    try {
        TConnections connections;
        connections.openDistinct(names);
        QList<TGroupRecoding::Database> databases;
        for (const QString &name : names)
            databases.append({connections.data(name), {pair}});
        TGroupRecoding::Hooks hooks;
        // As the command line does: the new code's rows, inside the run's transaction, make the
        // pair's passes.
        hooks.beforePair = [&](qsizetype index, const TRecodingPair &each) {
            TAccountRecoding(databases[index].data).openCodeLookup(each.newCode);
        };
        hooks.atStep = [&](Step reached) {
            if (inPhaseTwo && reached == Step::AfterDecision) {
                say("decided");
                std::string line;
                std::getline(std::cin, line);
            } else if (!inPhaseTwo && reached == killedAt.value(stepName)) {
                say(qPrintable(QStringLiteral("at ") + stepName));
                std::raise(SIGKILL);
            }
        };
        TGroupRecoding(databases).run(*TJournal().open(), QStringLiteral("probe"), hooks);
    } catch (const TRunFailure &failure) {
        fail(QStringLiteral("the run failed (%1)").arg(failure.what()));
    } catch (const std::exception &failure) {
        fail(QString::fromUtf8(failure.what()));
    }
    say("kept");
    return 0;
}
