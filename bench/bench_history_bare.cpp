// The yardstick for the history window's first frame: a plain Qt Widgets window with two tree
// views holding the same columns as the history window's lists, the first page of runs (read
// from the end of the same journal, with Qt's own JSON reader) and the newest run's lines from
// its lines file, a label and two buttons, painted once; it reports at its first frame as
// bench_window does.
//
//     bench_history_bare
//
// The journal is the one the program reads: $XDG_DATA_HOME/tarnwick/journal.jsonl.
#include "WindowBench.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTreeView>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// As many runs as the history window reads for its first page.
constexpr int runsPerPage = 30;
// The step of the backward reading in newestRuns(); its size changes how many reads are needed,
// not which runs are found.
constexpr qint64 chunkBytes = 64 * 1024;

// The newest records of the journal, newest first, each with its outcome line's outcome.
QList<QJsonObject> newestRuns(const QString &path, QHash<QString, QString> &outcomes)
{
    // Fills `outcomes` by run number as it goes and leaves matching the two to the caller. A
    // journal that cannot be opened gives an empty list, which main() shows as a window without
    // rows.
    QList<QJsonObject> runs;
    QFile journal(path);
    if (!journal.open(QIODevice::ReadOnly))
        return runs;
    QByteArray tail;
    qint64 end = journal.size();
    // Stops at 30 runs or at the start of the file, whichever comes first. A journal of 153600
    // bytes with few runs is read from 88064, then from 22528, then from 0.
    while (end > 0 && runs.size() < runsPerPage) {
        const qint64 start = std::max<qint64>(0, end - chunkBytes);
        journal.seek(start);
        // The older bytes go in front, so `tail` stays one unbroken piece of the file up to its
        // end, and a line or a multi-byte character cut between two chunks is joined again before
        // it is parsed.
        tail = journal.read(end - start) + tail;
        end = start;
        // Each pass parses the whole of `tail` again from its newest line; without clearing, the
        // runs of the pass before would be listed twice.
        runs.clear();
        outcomes.clear();
        QList<QByteArray> lines = tail.split('\n');
        // A line cut by the chunk's start is read whole with the next chunk.
        if (start > 0)
            lines.removeFirst();
        // Backwards, an outcome line that follows its run's record is met before it, so the
        // outcomes of the runs taken are already in the hash when the 30th ends the loop. The
        // empty piece after a final line break parses to an empty object and is passed over.
        for (auto line = lines.crbegin(); line != lines.crend() && runs.size() < runsPerPage;
             ++line) {
            const QJsonObject object = QJsonDocument::fromJson(*line).object();
            if (object.contains(QLatin1String("outcome")))
                outcomes.insert(object.value(QLatin1String("run")).toString(),
                                object.value(QLatin1String("outcome")).toString());
            else if (object.contains(QLatin1String("pairs")))
                runs.append(object);
        }
    }
    return runs;
}

// A run without an outcome line arrives here as an empty string and gets the last text, as does
// any outcome other than the two named.
QString outcomeText(const QString &outcome)
{
    if (outcome == QLatin1String("kept"))
        return QStringLiteral("已完成");
    if (outcome == QLatin1String("failed"))
        return QStringLiteral("失敗");
    return QStringLiteral("結果不明");
}

QStandardItemModel *runModel(const QList<QJsonObject> &runs,
                             const QHash<QString, QString> &outcomes, QObject *parent)
{
    // The parent owns the model, and the model owns the items appended to it. The order of the
    // labels must match the order of the items in appendRow() below.
    auto *model = new QStandardItemModel(0, 8, parent);
    model->setHorizontalHeaderLabels({QStringLiteral("編號"), QStringLiteral("時間"),
                                      QStringLiteral("使用者"), QStringLiteral("資料庫"),
                                      QStringLiteral("原科目 → 新科目"), QStringLiteral("名稱"),
                                      QStringLiteral("筆數"), QStringLiteral("結果")});
    for (const QJsonObject &run : runs) {
        const QString id = run.value(QLatin1String("run")).toString();
        const QString time = run.value(QLatin1String("time")).toString();
        // Only the first pair of a run is shown, however many it holds.
        const QJsonObject pair = run.value(QLatin1String("pairs")).toArray().first().toObject();
        auto *count
            = new QStandardItem(QString::number(pair.value(QLatin1String("count")).toInteger()));
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The time is cut by position: characters 0 to 9 are the date and 11 to 18 the time of
        // day. The separator at 10 becomes a space, and whatever follows the seconds is dropped.
        model->appendRow(
            {new QStandardItem(id), new QStandardItem(time.left(10) + u' ' + time.mid(11, 8)),
             new QStandardItem(run.value(QLatin1String("user")).toString()),
             new QStandardItem(run.value(QLatin1String("database")).toString()),
             new QStandardItem(pair.value(QLatin1String("old")).toString() + QStringLiteral(" → ")
                               + pair.value(QLatin1String("new")).toString()),
             new QStandardItem(pair.value(QLatin1String("name")).toString()), count,
             new QStandardItem(outcomeText(outcomes.value(id)))});
    }
    return model;
}

// The lines file supplies the key and the old code and name; the new code and name come from
// `pair` and are the same in every row. A file that cannot be opened leaves the headers alone.
QStandardItemModel *lineModel(const QString &linesPath, const QJsonObject &pair, QObject *parent)
{
    auto *model = new QStandardItemModel(0, 5, parent);
    model->setHorizontalHeaderLabels({QStringLiteral("鍵值"), QStringLiteral("原科目"),
                                      QStringLiteral("原名稱"), QStringLiteral("新科目"),
                                      QStringLiteral("新名稱")});
    QFile lines(linesPath);
    if (!lines.open(QIODevice::ReadOnly))
        return model;
    // Line by line, so that a long file costs no more than its first 30 lines.
    for (int row = 0; row < runsPerPage && !lines.atEnd(); ++row) {
        const QJsonObject line = QJsonDocument::fromJson(lines.readLine()).object();
        model->appendRow({new QStandardItem(line.value(QLatin1String("key")).toString()),
                          new QStandardItem(line.value(QLatin1String("code")).toString()),
                          new QStandardItem(line.value(QLatin1String("name")).toString()),
                          new QStandardItem(pair.value(QLatin1String("new")).toString()),
                          new QStandardItem(pair.value(QLatin1String("name")).toString())});
    }
    return model;
}

QTreeView *listOf(QStandardItemModel *model, const QList<int> &widths)
{
    auto *view = new QTreeView;
    // Lets the view measure one row and use its height for all, instead of measuring each.
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setRootIsDecorated(false);
    // Before the widths are set, because the header has no sections to resize until the view has a
    // model.
    view->setModel(model);
    // Both callers give one width fewer than there are columns; the last column takes the
    // remaining space, as a tree view's header does by default.
    for (int column = 0; column < widths.size(); ++column)
        view->header()->resizeSection(column, widths[column]);
    return view;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QString folder
        = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/tarnwick/";

    // Declared after the application object, so it is destroyed before it, together with the
    // models and widgets it owns.
    QWidget window;
    window.setWindowTitle(QStringLiteral("處理紀錄"));
    window.resize(900, 540);
    QHash<QString, QString> outcomes;
    const QList<QJsonObject> runs = newestRuns(folder + "journal.jsonl", outcomes);
    auto *layout = new QVBoxLayout(&window);
    QTreeView *runList
        = listOf(runModel(runs, outcomes, &window), {80, 130, 60, 200, 110, 100, 40});
    layout->addWidget(runList, 3);
    QString newest;
    QJsonObject newestPair;
    if (!runs.isEmpty()) {
        newest = runs.first().value(QLatin1String("run")).toString();
        newestPair = runs.first().value(QLatin1String("pairs")).toArray().first().toObject();
    }
    layout->addWidget(new QLabel(QStringLiteral("處理 %1 的明細").arg(newest)));
    QTreeView *lineList = listOf(
        lineModel(folder + "runs/" + newest + ".jsonl", newestPair, &window), {140, 90, 150, 90});
    layout->addWidget(lineList, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(new QPushButton(QStringLiteral("復原")));
    buttons->addWidget(new QPushButton(QStringLiteral("離開")));
    layout->addLayout(buttons);
    // With no runs the index is invalid and no row becomes current.
    runList->setCurrentIndex(runList->model()->index(0, 0));
    runList->setFocus();

    // Made after the application object, on which it installs its event filter, and before show(),
    // so that the first paint cannot be missed. The time it prints runs from the start of the
    // process, so reading the journal and filling the lists count in it.
    bench::FirstFrame firstFrame([] {
        bench::printTimeSinceStart("to_first_frame");
        QCoreApplication::exit(EXIT_SUCCESS);
    });
    window.show();
    window.activateWindow();
    return application.exec();
}
