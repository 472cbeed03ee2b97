#include "SkinEdit.h"

#include "SkinData.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

#include <limits>

TSkinEdit::TSkinEdit(QWidget *parent)
    : TSkinControl(parent, QStringLiteral("edit"), QPalette::Text, TSkinHeightRule::Picture)
{
    setMaxLength(std::numeric_limits<int>::max());
}

void TSkinEdit::applySkin()
{
    TSkinControl::applySkin();
    const TSkinPart *part = picturePart();
    // The picture draws the box; the line edit draws only the text over it.
    setFrame(!part);
    QPalette palette = this->palette();
    palette.setBrush(QPalette::Base,
                     part ? QBrush(Qt::transparent)
                          : QApplication::palette(this).brush(QPalette::Base));
    setPalette(palette);
    if (part)
        setTextMargins(part->margins.left(), 0, part->margins.right(), 0);
    else
        setTextMargins(0, 0, 0, 0);
}

void TSkinEdit::focusInEvent(QFocusEvent *event)
{
    m_entered = true;
    QLineEdit::focusInEvent(event);
}

void TSkinEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason
        || reason == Qt::MenuBarFocusReason)
        return;
    // Qt makes the next widget the focus widget before the old one hears of it. If the
    // previous edit's leave handler takes the focus back at that moment, this edit loses a
    // focus it never received, and has not been left.
    const bool wasEntered = m_entered;
    m_entered = false;
    const QWidget *next = QApplication::focusWidget();
    if (wasEntered && next && next != this && next->window() == window())
        emit exited();
}

void TSkinEdit::keyPressEvent(QKeyEvent *event)
{
    // There is no default or cancel button behind an edit: these keys do nothing.
    switch (event->key()) {
    case Qt::Key_Enter:
    case Qt::Key_Return:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void TSkinEdit::paintEvent(QPaintEvent *event)
{
    // The line edit's text goes over the picture.
    if (picturePart())
        TSkinControl::paintEvent(event);
    QLineEdit::paintEvent(event);
}

void TSkinEdit::paintSkinned(QPainter &painter, const TSkinPart &picture)
{
    TSkinPart::State state = TSkinPart::State::Normal;
    if (!isEnabled())
        state = TSkinPart::State::Disabled;
    else if (hasFocus())
        state = TSkinPart::State::Focused;
    picture.draw(painter, rect(), state);
}
