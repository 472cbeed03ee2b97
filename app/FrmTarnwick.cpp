#include "FrmTarnwick.h"

#include "TarnwickApplication.h"
#include "data/SQLConnection.h"
#include "skin/CompressedStoredSkin.h"
#include "skin/SkinData.h"
#include "skin/SkinForm.h"
#include "skin/SkinMessage.h"

TFormTarnwick *FormTarnwick = nullptr;

TFormTarnwick::TFormTarnwick(QWidget *parent)
    : TForm(parent)
{
    setupUi(this);
    scaleToScreen(QStringLiteral("MS Sans Serif"), 11);

    bsSkinForm1 = new TSkinForm(this);
    bsSkinForm1->setObjectName(QStringLiteral("bsSkinForm1"));
    bsSkinData1 = new TSkinData(this);
    bsSkinData1->setObjectName(QStringLiteral("bsSkinData1"));
    bsCompressedStoredSkin1 = new TCompressedStoredSkin(this);
    bsCompressedStoredSkin1->setObjectName(QStringLiteral("bsCompressedStoredSkin1"));
    SQLConnection1 = new TSQLConnection(this);
    SQLConnection1->setObjectName(QStringLiteral("SQLConnection1"));
    bsSkinMessage1 = new TSkinMessage(this);
    bsSkinMessage1->setObjectName(QStringLiteral("bsSkinMessage1"));

    bsCompressedStoredSkin1->setFileName(QStringLiteral("skin.ini"));
    bsCompressedStoredSkin1->setCompressedStream(TCompressedStoredSkin::builtInStream());
    bsSkinData1->setCompressedStoredSkin(bsCompressedStoredSkin1);
    // Which database, and as whom, comes from the named connection's settings at the first query.
    SQLConnection1->setConnectionName(QStringLiteral("Halvane"));
    SQLConnection1->setLoadParamsOnConnect(true);
    SQLConnection1->setLoginPrompt(false);
    SQLConnection1->setDriverName(QStringLiteral("Firebird"));
    SQLConnection1->setLibraryName(QStringLiteral("libsqlfb.so"));
    SQLConnection1->setVendorLib(QStringLiteral("libfbclient.so.2"));
    SQLConnection1->setGetDriverFunc(QStringLiteral("getSQLDriverFIREBIRD"));

    bsSkinForm1->setSkinData(bsSkinData1);
    bsSkinMessage1->setSkinData(bsSkinData1);
    for (TSkinPanel *panel : {bsSkinPanel1, bsSkinPanel2, bsSkinPanel3})
        panel->setSkinData(bsSkinData1);
    for (TSkinLabel *label : {bsSkinLabel1, bsSkinLabel2})
        label->setSkinData(bsSkinData1);
    for (TSkinEdit *edit : {bsSkinEdit1, bsSkinEdit2, bsSkinEdit3, bsSkinEdit4})
        edit->setSkinData(bsSkinData1);
    for (TSkinButton *button : {bsSkinButton1, bsSkinButton2})
        button->setSkinData(bsSkinData1);
    bsSkinGauge1->setSkinData(bsSkinData1);

    bind(bsSkinEdit1, &TSkinEdit::exited, &TFormTarnwick::bsSkinEdit1Exit);
    bind(bsSkinEdit2, &TSkinEdit::exited, &TFormTarnwick::bsSkinEdit2Exit);
    bind(bsSkinButton1, &TSkinButton::clicked, &TFormTarnwick::bsSkinButton1Click);
    bind(bsSkinButton2, &TSkinButton::clicked, &TFormTarnwick::bsSkinButton2Click);
}

template<typename Control, typename Signal>
void TFormTarnwick::bind(Control *control, Signal event, void (TFormTarnwick::*handler)(QObject *))
{
    connect(control, event, this,
            [this, control, handler] { TApplication::guard([&] { (this->*handler)(control); }); });
}

void TFormTarnwick::bsSkinButton2Click(QObject *)
{
    close();
}

void TFormTarnwick::bsSkinEdit1Exit(QObject *) { }

void TFormTarnwick::bsSkinButton1Click(QObject *) { }

void TFormTarnwick::bsSkinEdit2Exit(QObject *) { }
