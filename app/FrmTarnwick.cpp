#include "FrmTarnwick.h"

#include "TarnwickApplication.h"
#include "data/ClientDataSet.h"
#include "data/DataComponents.h"
#include "recoding/AccountRecoding.h"
#include "recoding/Journal.h"
#include "skin/CompressedStoredSkin.h"
#include "skin/SkinData.h"
#include "skin/SkinForm.h"
#include "skin/SkinMessage.h"

#include <QApplication>

TFormTarnwick *FormTarnwick = nullptr;

namespace {

const QString RecodingDone = QStringLiteral("處理完成..!");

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
    lookUpCode(bsSkinEdit1, bsSkinEdit3, TAccountRecoding::OldCodeMissing);
}

void TFormTarnwick::bsSkinEdit2Exit(QObject *)
{
    lookUpCode(bsSkinEdit2, bsSkinEdit4, TAccountRecoding::NewCodeMissing);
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
    TAccountRecoding(dataComponents()).openCodeLookup(codeField->text());
    if (ClientDataSet1->recordCount() > 0) {
        nameField->setText(ClientDataSet1->field(1).asString());
        return;
    }
    bsSkinMessage1->messageDlg(notFoundWarning, TSkinMessage::Warning, TSkinMessage::Ok, 0);
    codeField->clear();
    nameField->clear();
    codeField->setFocus();
}

void TFormTarnwick::recodeAccount()
{
    if (TAccountRecoding::isBlank(bsSkinEdit2->text())) {
        bsSkinMessage1->messageDlg(TAccountRecoding::NewCodeBlank, TSkinMessage::Warning,
                                   TSkinMessage::Ok, 0);
        return;
    }
    TAccountRecoding recoding(dataComponents());
    recoding.openCodeLookup(bsSkinEdit2->text());
    if (ClientDataSet1->recordCount() == 0) {
        bsSkinMessage1->messageDlg(TAccountRecoding::NewCodeMissing, TSkinMessage::Warning,
                                   TSkinMessage::Ok, 0);
        bsSkinEdit2->clear();
        bsSkinEdit1->setFocus();
        return;
    }

    // One transaction, recorded in the journal: a code statement that fails must not leave the
    // old code's rows under the new name, and a mistaken run can be undone from the record. The
    // journal is held before the run shows as begun: waiting for another run of the operator's
    // shows as a wait, with no row of the ledger held meanwhile, and a journal that cannot be
    // held leaves the gauge as it was.
    const std::unique_ptr<TJournalSession> session = openJournal();
    bsSkinGauge1->setMaximum(ClientDataSet1->recordCount());
    bsSkinGauge1->setValue(0);
    TAccountRecoding::Hooks hooks;
    hooks.beforePass = [this] { bsSkinGauge1->setValue(bsSkinGauge1->value() + 1); };
    recoding.run({{bsSkinEdit1->text(), bsSkinEdit2->text(), bsSkinEdit4->text()}}, *session,
                 QStringLiteral("window"), hooks);
}

std::unique_ptr<TJournalSession> TFormTarnwick::openJournal()
{
    // The wait cursor stays only while another program holds the journal.
    struct WaitCursor
    {
        bool shown = false;
        ~WaitCursor()
        {
            if (shown)
                QApplication::restoreOverrideCursor();
        }
    } waitCursor;
    return TJournal().open([&waitCursor] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        waitCursor.shown = true;
    });
}

TDataComponents TFormTarnwick::dataComponents() const
{
    return {SQLConnection1, SQLDataSet1, DataSetProvider1, ClientDataSet1, SQLQuery1};
}
