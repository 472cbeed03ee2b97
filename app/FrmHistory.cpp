#include "FrmHistory.h"

#include "HistoryTexts.h"
#include "ListCells.h"
#include "RunLinesModel.h"
#include "RunListModel.h"
#include "RunTexts.h"
#include "TarnwickApplication.h"
#include "core/Failure.h"
#include "core/FailureText.h"
#include "data/NamedConnections.h"
#include "recoding/JournalReader.h"
#include "recoding/RunSettlement.h"
#include "recoding/RunUndo.h"
#include "skin/CompressedStoredSkin.h"
#include "skin/SkinData.h"
#include "skin/SkinForm.h"
#include "skin/SkinMessage.h"

#include <QApplication>
#include <QHeaderView>
#include <QScopeGuard>
#include <QTextDocument>

TFormHistory *FormHistory = nullptr;

namespace {

// The gauge counts in thousandths, so that an undo of any size moves it at most that often.
constexpr int gaugeSteps = 1000;

// Designed widths of the columns; the last one takes the rest.
const QList<int> runColumnWidths {80, 130, 60, 200, 110, 100, 40};
const QList<int> lineColumnWidths {140, 90, 150, 90};

// A run the journal says can be undone; the undo itself proves it against the database.
bool undoable(const TJournalRun &run)
{
    return run.undoes.isEmpty() && run.undoneBy.isEmpty() && run.outcome != TRunOutcome::Failed;
}

// A tooltip takes its text for markup when its first line holds a tag, and has no plain mode:
// the words it repeats (a file's name, the database's) go in escaped, so that they show as they
// came, and a screen reader reads them as they came.
void setPlainToolTip(QWidget *widget, const QString &text)
{
    widget->setToolTip(text.isEmpty() ? QString() : Qt::convertFromPlainText(text));
    widget->setAccessibleDescription(text);
}

void setColumnWidths(QTreeView *view, const QList<int> &widths)
{
    int column = 0;
    for (const int width : widths)
        view->header()->resizeSection(column++, width);
}

// A name the connections file does not hold is refused as opening its connection would refuse
// it, and without reaching any database.
void refuseUnknownConnections(const QStringList &names)
{
    if (names.isEmpty())
        return;
    const QStringList held = namedconnections::names();
    for (const QString &name : names) {
        if (!held.contains(name, Qt::CaseInsensitive))
            throw TUnknownConnection(namedconnections::filePath(), name, held);
    }
}

} // namespace

TFormHistory::TFormHistory(const QStringList &connections, QWidget *parent)
    : TForm(parent)
    , m_connectionsNamed(connections)
{
    m_skinForm = new TSkinForm(this);
    m_skinData = new TSkinData(this);
    m_storedSkin = new TCompressedStoredSkin(this);
    setupUi(this);
    scaleToScreen(QStringLiteral("MS Sans Serif"), 11);
    m_skinMessage = new TSkinMessage(this);

    m_storedSkin->setFileName(QStringLiteral("skin.ini"));
    m_storedSkin->setCompressedStream(TCompressedStoredSkin::builtInStream());
    m_skinData->setCompressedStoredSkin(m_storedSkin);
    m_skinForm->setSkinData(m_skinData);
    m_skinMessage->setSkinData(m_skinData);
    m_skinMessage->setTexts(HistoryTexts::boxTexts());
    for (TSkinPanel *panel : {noticePanel, listPanel, buttonPanel})
        panel->setSkinData(m_skinData);
    for (TSkinLabel *label : {noticeLabel, linesLabel})
        label->setSkinData(m_skinData);
    for (TSkinTreeView *list : {runList, lineList})
        list->setSkinData(m_skinData);
    for (TSkinButton *button : {undoButton, closeButton})
        button->setSkinData(m_skinData);
    undoGauge->setSkinData(m_skinData);

    setWindowTitle(HistoryTexts::caption(m_connectionsNamed));
    undoButton->setText(HistoryTexts::UndoButton);
    closeButton->setText(HistoryTexts::CloseButton);

    m_runs = new TRunListModel(m_journal.path(), m_connectionsNamed, this);
    m_lines = new TRunLinesModel(this);
    for (TSkinTreeView *list : {runList, lineList}) {
        list->setUniformRowHeights(true);
        list->setAllColumnsShowFocus(true);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setRootIsDecorated(false);
        list->setItemsExpandable(false);
        list->header()->setSectionsMovable(false);
    }
    runList->setModel(m_runs);
    runList->setItemDelegate(new TListCells(runList, TRunListModel::Database));
    lineList->setModel(m_lines);
    lineList->setItemDelegate(new TListCells(lineList));
    setColumnWidths(runList, runColumnWidths);
    setColumnWidths(lineList, lineColumnWidths);
    // A run's pairs stand open beneath it.
    connect(m_runs, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &parent, int first, int last) {
                if (!parent.isValid())
                    expandPairs(first, last);
                showNotices();
            });
    connect(m_runs, &QAbstractItemModel::modelReset, this, [this] {
        expandPairs(0, m_runs->rowCount() - 1);
        showNotices();
    });
    expandPairs(0, m_runs->rowCount() - 1);

    bind(runList->selectionModel(), &QItemSelectionModel::currentChanged,
         &TFormHistory::runListChosen);
    bind(undoButton, &TSkinButton::clicked, &TFormHistory::undoButtonClick);
    bind(closeButton, &TSkinButton::clicked, &TFormHistory::closeButtonClick);

    undoGauge->setValue(0);
    showNotices();
    // The newest run is chosen, its lines showing.
    choose(m_runs->index(0, 0));
    runList->setFocus();
}

TFormHistory::~TFormHistory()
{
    // Taking the models down moves the current row, which is no operator's choice.
    runList->selectionModel()->disconnect(this);
}

template<typename Control, typename Signal>
void TFormHistory::bind(Control *control, Signal event, void (TFormHistory::*handler)(QObject *))
{
    connect(control, event, this,
            [this, control, handler] { TApplication::guard([&] { (this->*handler)(control); }); });
}

void TFormHistory::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    if (m_settlementAsked)
        return;
    m_settlementAsked = true;
    // After the first frame: asking the database may take a while, and a refusal's box needs
    // the window up.
    QMetaObject::invokeMethod(
        this, [this] { TApplication::guard([this] { begin(); }); }, Qt::QueuedConnection);
}

void TFormHistory::begin()
{
    if (connectionsHeld())
        settleOutcomes();
}

bool TFormHistory::connectionsHeld()
{
    try {
        refuseUnknownConnections(m_connectionsNamed);
        return true;
    } catch (const TUnknownConnection &unknown) {
        m_refused = true;
        m_skinMessage->messageDlg(HistoryTexts::unknownConnection(unknown), TSkinMessage::Warning,
                                  TSkinMessage::Ok, 0);
    } catch (const TFailure &) {
        // The connections file cannot be read: the error box says why, as for any failure of the
        // system's, before the window goes.
        m_refused = true;
        static_cast<TApplication *>(QCoreApplication::instance())
            ->handleException(std::current_exception());
    }
    close();
    return false;
}

void TFormHistory::settleOutcomes()
{
    m_runs->setSettlement([this](QList<TJournalRun> &runs) { settle(runs); });
    // What the chosen run's outcome now says may make it undoable.
    choose(runList->currentIndex());
}

void TFormHistory::settle(QList<TJournalRun> &runs)
{
    if (!TRunSettlement::anyToSettle(runs))
        return;
    // Asking the database, and waiting for the journal to record what it says, may take seconds.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    // The list goes on without the database: it says that it could not ask.
    try {
        QStringList unsettled;
        for (const runproblem::PartUnsettled &part :
             TRunSettlement(m_connections, m_journal).settleUnknown(runs))
            unsettled.append(RunTexts::problem(part));
        m_notSettled = unsettled.join(QStringLiteral("；"));
    } catch (const TFailure &failure) {
        m_notSettled = HistoryTexts::notSettled(FailureText::boxText(RunTexts::failure(failure)));
    }
    showNotices();
}

void TFormHistory::showNotices()
{
    QStringList notices;
    if (m_runs->rowCount() == 0)
        notices.append(HistoryTexts::noRuns(m_connectionsNamed));
    if (const QList<qint64> damaged = m_runs->damagedLines(); !damaged.isEmpty())
        notices.append(HistoryTexts::damagedLines(damaged));
    if (!m_notSettled.isEmpty())
        notices.append(m_notSettled);
    const QString text = notices.join(QStringLiteral("；"));
    setPlainToolTip(noticeLabel, text);
    noticeLabel->setText(QString(text).replace(QLatin1String("\r\n"), QLatin1String(" ")));
    noticeLabel->setVisible(!notices.isEmpty());
}

void TFormHistory::expandPairs(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        const QModelIndex run = m_runs->index(row, 0);
        if (m_runs->rowCount(run) > 0)
            runList->expand(run);
    }
}

void TFormHistory::closeButtonClick(QObject *)
{
    close();
}

void TFormHistory::runListChosen(QObject *)
{
    choose(runList->currentIndex());
}

void TFormHistory::choose(const QModelIndex &index)
{
    if (index.isValid() && runList->currentIndex() != index) {
        // Comes back here through the binding.
        runList->setCurrentIndex(index);
        return;
    }
    const TJournalRun *run = m_runs->run(index);
    undoButton->setEnabled(run && undoable(*run));
    if (!run) {
        m_shownRun.clear();
        linesLabel->clear();
        m_lines->clear();
        return;
    }
    // A group run's pair shows the lines of its database; any other row those of the run's
    // first share.
    const qsizetype part = m_runs->partOf(index);
    linesLabel->setText(HistoryTexts::linesOf(*run, part));
    setPlainToolTip(linesLabel, {});
    // A pair's row shows the lines of its run, which are showing already.
    const QString shown = run->id + u'/' + QString::number(part);
    if (shown == m_shownRun)
        return;
    m_shownRun = shown;
    // A lines file that cannot be read is told where the lines would show; the list goes on.
    try {
        m_lines->show(*run, part, m_journal.linesPath(run->id, part, run->parts.size()),
                      undoneBy(*run));
    } catch (const TFailure &failure) {
        const QString reason = RunTexts::failure(failure);
        linesLabel->setText(HistoryTexts::linesUnreadable(*run, FailureText::boxText(reason)));
        setPlainToolTip(linesLabel, reason);
    }
}

std::optional<TJournalRun> TFormHistory::undoneBy(const TJournalRun &undo) const
{
    if (undo.undoes.isEmpty())
        return std::nullopt;
    if (const TJournalRun *shown = m_runs->run(m_runs->indexOf(undo.undoes)))
        return *shown;
    return TJournalReader(m_journal.path()).find(undo.undoes);
}

void TFormHistory::reload(const QString &chosenRun)
{
    m_shownRun.clear();
    m_runs->reload();
    const QModelIndex chosen = m_runs->indexOf(chosenRun);
    choose(chosen.isValid() ? chosen : m_runs->index(0, 0));
}

void TFormHistory::undoButtonClick(QObject *)
{
    const TJournalRun *chosen = m_runs->run(runList->currentIndex());
    if (!chosen)
        return;
    const TJournalRun run = *chosen;
    if (m_skinMessage->messageDlg(HistoryTexts::undoQuestion(run), TSkinMessage::Confirmation,
                                  TSkinMessage::Yes | TSkinMessage::No, 0)
        != TSkinMessage::YesResult)
        return;

    // The wait cursor shows while another program of the operator holds the journal, and
    // stays until the undo is over.
    struct WaitCursor
    {
        bool shown = false;
        ~WaitCursor()
        {
            if (shown)
                QApplication::restoreOverrideCursor();
        }
    } waitCursor;
    TRunUndo::Hooks hooks;
    hooks.waiting = [&waitCursor] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        waitCursor.shown = true;
    };
    undoGauge->setRange(0, gaugeSteps);
    undoGauge->setValue(0);
    hooks.progress = [this](qint64 done, qint64 total) {
        undoGauge->setValue(int(done * gaugeSteps / std::max<qint64>(total, 1)));
    };

    // The journal has the undo's record whatever became of it, so the list is read again on
    // every way out, and an undo that changed nothing leaves the gauge empty. What the database
    // or the disk refused goes to the error box, as the main window's failures do; what the undo
    // itself refuses is told in the window's own box.
    const auto changedNothing = [this, &run] {
        undoGauge->setValue(0);
        reload(run.id);
    };
    try {
        TRunUndo(m_connections).undo(run.id, m_journal, QStringLiteral("window"), hooks);
    } catch (const TRunFailure &refusal) {
        changedNothing();
        if (RunTexts::isFailureOfTheSystem(refusal))
            throw;
        m_skinMessage->messageDlg(RunTexts::failure(refusal), TSkinMessage::Warning,
                                  TSkinMessage::Ok, 0);
        return;
    } catch (const TFailure &) {
        changedNothing();
        throw;
    }
    reload(run.id);
    m_skinMessage->messageDlg(HistoryTexts::UndoDone, TSkinMessage::Information, TSkinMessage::Ok,
                              0);
}
