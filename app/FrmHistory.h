#pragma once

#include "Form.h"
#include "data/DataComponents.h"
#include "recoding/Connections.h"
#include "recoding/Journal.h"
#include "ui_FrmHistory.h"

#include <optional>

class TCompressedStoredSkin;
class TRunLinesModel;
class TRunListModel;
class TSkinData;
class TSkinForm;
class TSkinMessage;
struct TJournalRun;

// The history window: the runs of the operator's journal, newest first, the lines of the run
// chosen, and the undo of that run, the same undo as the command line's `tarnwick undo`. Given
// connections, it lists and settles only the runs with a share on one of them, and refuses a name
// the connections file does not hold.
class TFormHistory : public TForm, private Ui::FrmHistory
{
    Q_OBJECT

public:
    explicit TFormHistory(const QStringList &connections = {}, QWidget *parent = nullptr);
    ~TFormHistory() override;

    // The program's exit status once the window has closed: 1 when it refused the connections
    // it was given.
    int exitStatus() const { return m_refused ? 1 : 0; }

    void undoButtonClick(QObject *sender);
    void closeButtonClick(QObject *sender);
    // Another run, or none, became the chosen one.
    void runListChosen(QObject *sender);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Once the window is up: the connections named are checked, then the outcomes settled.
    void begin();
    // Whether the connections file holds every connection named; when it does not, the operator
    // is told why, and the window closes.
    bool connectionsHeld();
    // Asks the database for the outcomes the journal cannot tell; every page read later is
    // settled as it comes.
    void settleOutcomes();
    void settle(QList<TJournalRun> &runs);
    // Reads the journal afresh and chooses the run again.
    void reload(const QString &chosenRun);
    void choose(const QModelIndex &index);
    void expandPairs(int first, int last);
    void showNotices();
    // The run the chosen undo undid, for the names its lines carried before.
    std::optional<TJournalRun> undoneBy(const TJournalRun &undo) const;

    template<typename Control, typename Signal>
    void bind(Control *control, Signal event, void (TFormHistory::*handler)(QObject *));

    TSkinForm *m_skinForm;
    TSkinData *m_skinData;
    TCompressedStoredSkin *m_storedSkin;
    TSkinMessage *m_skinMessage;
    // Each named connection a run of the list ran on, made when first asked.
    TConnections m_connections;
    TJournal m_journal;
    // The connections whose runs are listed; none for all runs.
    QStringList m_connectionsNamed;
    TRunListModel *m_runs = nullptr;
    TRunLinesModel *m_lines = nullptr;
    // The run and the share of it whose lines show: "RUN/0".
    QString m_shownRun;
    QString m_notSettled;
    bool m_settlementAsked = false;
    bool m_refused = false;
};

// The history window, while it exists.
extern TFormHistory *FormHistory;
