/*
 * A push button drawn from a skin picture, with its own rules for focus and keys. A left press
 * must first win the focus through takeFocusForClick, and only then does Qt's own press handling
 * begin. The arrow keys move among the sibling buttons, and paintSkinned picks the picture from
 * the button's state at that moment.
 */
#include "SkinButton.h"

#include "SkinData.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

TSkinButton::TSkinButton(QWidget *parent)
    : TSkinControl(parent, QStringLiteral("button"), QPalette::ButtonText,
                   TSkinHeightRule::HorizontalPicture)
{
    // Tab reaches the button; a click gives it the focus through takeFocusForClick, not through Qt.
    setFocusPolicy(Qt::TabFocus);
    // The hot picture follows the mouse.
    setAttribute(Qt::WA_Hover);
    // Enter is handled in keyPressEvent, so the button need not be a dialog's default to answer
    // it.
    setAutoDefault(false);
    setDefault(false);
}

bool TSkinButton::takeFocusForClick()
{
    if (hasFocus())
        return true;
    // Moving the focus runs other widgets' handlers, which may open a window or even delete this
    // button.
    QPointer<TSkinButton> self(this);
    const QWidget *home = window();
    bool otherWindowTookFocus = false;
    const QMetaObject::Connection watch
        = connect(qApp, &QApplication::focusChanged, this,
                  [&otherWindowTookFocus, home](QWidget *, QWidget *now) {
                      // Focus going to no widget counts as well, as when the whole program loses
                      // it.
                      if (!now || now->window() != home)
                          otherWindowTookFocus = true;
                  });
    setFocus(Qt::MouseFocusReason);
    // The connection went with the button, its context object, so nothing is left to disconnect
    // and no member may be touched.
    if (!self)
        return false;
    // The watcher refers to a local variable and must not outlive this call.
    disconnect(watch);
    // Having the focus is not enough: another window may have taken it in between and given it
    // back.
    return hasFocus() && !otherWindowTookFocus;
}

void TSkinButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        if (!takeFocusForClick()) {
            // The press is swallowed, so the button does not go down. Only the event is touched
            // here, as the button may be gone.
            event->accept();
            return;
        }
    }
    QPushButton::mousePressEvent(event);
}

void TSkinButton::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Enter:
    case Qt::Key_Return:
        click();
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
        focusSibling(false);
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
        focusSibling(true);
        return;
    default:
        QPushButton::keyPressEvent(event);
    }
}

void TSkinButton::focusSibling(bool forward)
{
    QList<TSkinButton *> buttons;
    if (parentWidget()) {
        for (TSkinButton *button :
             parentWidget()->findChildren<TSkinButton *>(Qt::FindDirectChildrenOnly)) {
            // This button is listed even when hidden or disabled, so that indexOf below finds it.
            if (button == this || (button->isVisible() && button->isEnabled()))
                buttons.append(button);
        }
    }
    if (buttons.size() < 2)
        return;
    const qsizetype here = buttons.indexOf(this);
    // Going back adds size - 1 rather than subtracting 1, so the index never turns negative: of
    // three buttons, the first leads back to (0 + 2) % 3 = 2, the last.
    const qsizetype next = (here + (forward ? 1 : buttons.size() - 1)) % buttons.size();
    buttons.at(next)->setFocus(Qt::TabFocusReason);
}

void TSkinButton::paintSkinned(QPainter &painter, const TSkinPart &picture)
{
    TSkinPart::State state = TSkinPart::State::Normal;
    // The order decides when several hold: a pressed button under the mouse shows Down, and a
    // focused one under the mouse shows Hot.
    if (!isEnabled())
        state = TSkinPart::State::Disabled;
    else if (isDown())
        state = TSkinPart::State::Down;
    else if (underMouse())
        state = TSkinPart::State::Hot;
    else if (hasFocus())
        state = TSkinPart::State::Focused;

    picture.draw(painter, rect(), state);
    painter.setFont(font());
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    QRect textArea = rect().marginsRemoved(picture.margins);
    // The label moves one pixel right and down with the press.
    if (isDown())
        textArea.translate(1, 1);
    painter.drawText(textArea, Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextSingleLine, text());
}
