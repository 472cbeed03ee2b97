#include "SkinMessage.h"

#include "SkinMessageBox.h"

#include <QApplication>
#include <QPointer>

TSkinMessage::TSkinMessage(QObject *parent)
    : QObject(parent)
{ }

int TSkinMessage::messageDlg(const QString &message, Kind kind, Buttons buttons, int helpContext)
{
    Q_UNUSED(helpContext);
    QPointer<QWidget> owner = QApplication::activeWindow();
    const int result = TSkinMessageBox(message, kind, buttons, m_data).exec();
    // Without a window manager nothing hands the activation back, and the caller's next step
    // is usually to put the focus into one of the owner's fields.
    if (owner && owner->isVisible() && !QApplication::activeWindow())
        owner->activateWindow();
    return result;
}
