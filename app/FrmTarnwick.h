#pragma once

#include "Form.h"
#include "data/DataComponents.h"
#include "ui_FrmTarnwick.h"

#include <memory>

class TCompressedStoredSkin;
class TJournalSession;
class TSkinData;
class TSkinForm;
class TSkinMessage;
class TClientDataSet;
class TDataSetProvider;
class TSQLConnection;
class TSQLDataSet;
class TSQLQuery;

// The one window of the program: re-codes an account from its old code to its new code.
class TFormTarnwick : public TForm, private Ui::FrmTarnwick
{
    Q_OBJECT

public:
    explicit TFormTarnwick(QWidget *parent = nullptr);
    ~TFormTarnwick() override;

    void bsSkinButton2Click(QObject *sender);
    void bsSkinEdit1Exit(QObject *sender);
    void bsSkinButton1Click(QObject *sender);
    void bsSkinEdit2Exit(QObject *sender);

private:
    // Looks the code of a field up in the account kinds and shows its name, or warns, clears
    // the pair and puts the focus back into the code field.
    void lookUpCode(TSkinEdit *codeField, TSkinEdit *nameField, const QString &notFoundWarning);
    // The run behind the confirm button; a refused run returns after its warning.
    void recodeAccount();
    // The journal held for a run, with the wait cursor up while it waits for it.
    static std::unique_ptr<TJournalSession> openJournal();
    // The five data components, for the run shared with the command line.
    TDataComponents dataComponents() const;

    // A component owned by the window, named so it can be looked up among the window's children.
    template<typename Component> Component *createComponent(const char *name);
    template<typename Control, typename Signal>
    void bind(Control *control, Signal event, void (TFormTarnwick::*handler)(QObject *));

    // The controls come from the stored description; these are the components it cannot hold.
    TSkinForm *bsSkinForm1;
    TSkinData *bsSkinData1;
    TCompressedStoredSkin *bsCompressedStoredSkin1;
    TSQLConnection *SQLConnection1;
    TSQLDataSet *SQLDataSet1;
    TDataSetProvider *DataSetProvider1;
    TClientDataSet *ClientDataSet1;
    TSQLQuery *SQLQuery1;
    TSkinMessage *bsSkinMessage1;
};

// The program's one window, while it exists.
extern TFormTarnwick *FormTarnwick;
