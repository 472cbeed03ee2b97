#include "SkinMessage.h"

#include "SkinMessageBox.h"

#include <QApplication>
#include <QPointer>

QString TSkinMessage::Texts::caption(Kind kind) const
{
    switch (kind) {
    case Warning:
        return warning;
    case Error:
        return error;
    case Information:
        return information;
    case Confirmation:
        return confirmation;
    }
    return QString();
}

TSkinMessage::TSkinMessage(QObject *parent)
    : QObject(parent)
{ }

int TSkinMessage::messageDlg(const QString &message, Kind kind, Buttons buttons, int helpContext)
{
    Q_UNUSED(helpContext);
    // The window to hand the activation back to: the active one, or, while an earlier box's
    // hand-back is still on its way, the window this component belongs to.
    QPointer<QWidget> owner = QApplication::activeWindow();
    if (!owner) {
        if (auto *ownerWidget = qobject_cast<QWidget *>(parent()))
            owner = ownerWidget->window();
    }
    const int result = TSkinMessageBox(message, kind, buttons, m_data, m_texts).exec();
    // Without a window manager nothing hands the activation back, and the caller's next step
    // is usually to put the focus into one of the owner's fields.
    if (owner && owner->isVisible() && !owner->isActiveWindow())
        owner->activateWindow();
    return result;
}
