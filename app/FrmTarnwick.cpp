#include "FrmTarnwick.h"

#include "TarnwickApplication.h"
#include "core/Failure.h"
#include "data/ClientDataSet.h"
#include "data/DataComponents.h"
#include "data/SQLConnection.h"
#include "data/SQLQuery.h"
#include "skin/CompressedStoredSkin.h"
#include "skin/SkinData.h"
#include "skin/SkinForm.h"
#include "skin/SkinMessage.h"

#include <algorithm>

TFormTarnwick *FormTarnwick = nullptr;

namespace {

// Every value is a bound parameter: what the operator types never becomes statement text.
const QString CodeLookupQuery
    = QStringLiteral("select ACC_NO, ACC_NAME from ACC_KIND where ACC_NO = :ACC_NO");
const QString NameStatement
    = QStringLiteral("update ACC_MAST set ACC_NAME = :VALUE where ACC_NO = :OLD_ACC_NO");
const QString CodeStatement
    = QStringLiteral("update ACC_MAST set ACC_NO = :VALUE where ACC_NO = :OLD_ACC_NO");

const QString OldCodeMissing = QStringLiteral("原科目代號不存在目前資料中..!");
const QString NewCodeMissing = QStringLiteral("替代科目代號不存在於目前資料中..!");
const QString NewCodeBlank = QStringLiteral("新代號不可為空白..!");
const QString RecodingDone = QStringLiteral("處理完成..!");

// Blank means nothing but spaces and control characters; a full-width space is not blank.
bool isBlank(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= u' '; });
}

} // namespace

TFormTarnwick::TFormTarnwick(QWidget *parent)
    : TForm(parent)
{
    // The components in the order the window declares them; the controls come from its stored
    // description.
    bsSkinForm1 = createComponent<TSkinForm>("bsSkinForm1");
    bsSkinData1 = createComponent<TSkinData>("bsSkinData1");
    bsCompressedStoredSkin1 = createComponent<TCompressedStoredSkin>("bsCompressedStoredSkin1");
    setupUi(this);
    scaleToScreen(QStringLiteral("MS Sans Serif"), 11);
    const TDataComponents data = TDataComponents::create(this);
    SQLConnection1 = data.SQLConnection1;
    SQLDataSet1 = data.SQLDataSet1;
    DataSetProvider1 = data.DataSetProvider1;
    ClientDataSet1 = data.ClientDataSet1;
    SQLQuery1 = data.SQLQuery1;
    bsSkinMessage1 = createComponent<TSkinMessage>("bsSkinMessage1");

    bsCompressedStoredSkin1->setFileName(QStringLiteral("skin.ini"));
    bsCompressedStoredSkin1->setCompressedStream(TCompressedStoredSkin::builtInStream());
    bsSkinData1->setCompressedStoredSkin(bsCompressedStoredSkin1);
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

TFormTarnwick::~TFormTarnwick()
{
    // Destroying the controls moves the focus among them, which is no operator leaving a field.
    for (QObject *control :
         std::initializer_list<QObject *> {bsSkinEdit1, bsSkinEdit2, bsSkinButton1, bsSkinButton2})
        control->disconnect(this);
}

template<typename Component> Component *TFormTarnwick::createComponent(const char *name)
{
    auto *component = new Component(this);
    component->setObjectName(QLatin1String(name));
    return component;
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

void TFormTarnwick::bsSkinEdit1Exit(QObject *)
{
    lookUpCode(bsSkinEdit1, bsSkinEdit3, OldCodeMissing);
}

void TFormTarnwick::bsSkinEdit2Exit(QObject *)
{
    lookUpCode(bsSkinEdit2, bsSkinEdit4, NewCodeMissing);
}

void TFormTarnwick::bsSkinButton1Click(QObject *)
{
    // However the run ends, the operator hears that it is over before anything else. A run
    // refused after its warning ends here, with nothing more to report.
    try {
        recodeAccount();
    } catch (...) {
        bsSkinMessage1->messageDlg(RecodingDone, TSkinMessage::Information, TSkinMessage::Ok, 0);
        throw;
    }
    bsSkinMessage1->messageDlg(RecodingDone, TSkinMessage::Information, TSkinMessage::Ok, 0);
}

void TFormTarnwick::lookUpCode(TSkinEdit *codeField, TSkinEdit *nameField,
                               const QString &notFoundWarning)
{
    if (codeField->text().isEmpty())
        return;
    openCodeLookup(codeField->text());
    if (ClientDataSet1->recordCount() > 0) {
        nameField->setText(ClientDataSet1->field(1).asString());
        return;
    }
    bsSkinMessage1->messageDlg(notFoundWarning, TSkinMessage::Warning, TSkinMessage::Ok, 0);
    codeField->clear();
    nameField->clear();
    codeField->setFocus();
}

void TFormTarnwick::openCodeLookup(const QString &code)
{
    ClientDataSet1->close();
    ClientDataSet1->setCommandText(CodeLookupQuery);
    ClientDataSet1->params().setValue(QStringLiteral("ACC_NO"), code);
    ClientDataSet1->open();
}

void TFormTarnwick::recodeAccount()
{
    if (isBlank(bsSkinEdit2->text())) {
        bsSkinMessage1->messageDlg(NewCodeBlank, TSkinMessage::Warning, TSkinMessage::Ok, 0);
        return;
    }
    openCodeLookup(bsSkinEdit2->text());
    if (ClientDataSet1->recordCount() == 0) {
        bsSkinMessage1->messageDlg(NewCodeMissing, TSkinMessage::Warning, TSkinMessage::Ok, 0);
        bsSkinEdit2->clear();
        bsSkinEdit1->setFocus();
        return;
    }

    bsSkinGauge1->setMaximum(ClientDataSet1->recordCount());
    bsSkinGauge1->setValue(0);
    // The passes commit together or not at all: a code statement that fails must not leave the
    // old code's rows under the new name.
    SQLConnection1->beginTransaction();
    try {
        // One pass per ACC_KIND row of the new code, each running both statements with the same
        // values: the later passes change nothing. This is how the run is meant to work, and the
        // gauge counts these passes, so it is kept as it is.
        while (!ClientDataSet1->eof()) {
            bsSkinGauge1->setValue(bsSkinGauge1->value() + 1);
            executeStatement(NameStatement, bsSkinEdit4->text(), bsSkinEdit1->text());
            executeStatement(CodeStatement, bsSkinEdit2->text(), bsSkinEdit1->text());
            ClientDataSet1->next();
        }
        SQLConnection1->commit();
    } catch (...) {
        // A refused commit leaves the transaction open as well; it must end here, or every later
        // lookup and run would find it still there.
        SQLConnection1->rollbackAfterFailure();
        throw;
    }
}

void TFormTarnwick::executeStatement(const QString &statement, const QString &value,
                                     const QString &oldCode)
{
    SQLQuery1->close();
    SQLQuery1->sql().clear();
    SQLQuery1->sql().add(statement);
    SQLQuery1->params().setValue(QStringLiteral("VALUE"), value);
    SQLQuery1->params().setValue(QStringLiteral("OLD_ACC_NO"), oldCode);
    SQLQuery1->execSql();
}
