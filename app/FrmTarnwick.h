#pragma once

#include "Form.h"
#include "ui_FrmTarnwick.h"

class TCompressedStoredSkin;
class TSkinData;
class TSkinForm;
class TSkinMessage;
class TSQLConnection;

// The one window of the program: re-codes an account from its old code to its new code.
class TFormTarnwick : public TForm, private Ui::FrmTarnwick
{
    Q_OBJECT

public:
    explicit TFormTarnwick(QWidget *parent = nullptr);

    void bsSkinButton2Click(QObject *sender);
    void bsSkinEdit1Exit(QObject *sender);
    void bsSkinButton1Click(QObject *sender);
    void bsSkinEdit2Exit(QObject *sender);

private:
    template<typename Control, typename Signal>
    void bind(Control *control, Signal event, void (TFormTarnwick::*handler)(QObject *));

    // The controls come from the stored description; these are the components it cannot hold.
    TSkinForm *bsSkinForm1;
    TSkinData *bsSkinData1;
    TCompressedStoredSkin *bsCompressedStoredSkin1;
    TSQLConnection *SQLConnection1;
    TSkinMessage *bsSkinMessage1;
};

// The program's one window, while it exists.
extern TFormTarnwick *FormTarnwick;
