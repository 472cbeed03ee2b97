#include "SkinMessage.h"

#include "SkinMessageBox.h"

TSkinMessage::TSkinMessage(QObject *parent)
    : QObject(parent)
{ }

int TSkinMessage::messageDlg(const QString &message, Kind kind, Buttons buttons, int helpContext)
{
    Q_UNUSED(helpContext);
    TSkinMessageBox box(message, kind, buttons, m_data);
    return box.exec();
}
