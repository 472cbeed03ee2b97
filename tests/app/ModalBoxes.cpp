/*
 * Polls every 5 ms for an active modal widget, records its caption and text and sends it the
 * answer key; a timer still fires inside a box's own event loop, while the test's code is held up.
 */
#include "ModalBoxes.h"

#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

ModalBoxes::ModalBoxes()
{
    m_poll.setInterval(5);
    connect(&m_poll, &QTimer::timeout, this, &ModalBoxes::closeActiveBox);
    m_poll.start();
}

QStringList ModalBoxes::texts() const
{
    QStringList texts;
    for (const Box &box : m_seen)
        texts << box.text;
    return texts;
}

void ModalBoxes::closeActiveBox()
{
    QWidget *box = QApplication::activeModalWidget();
    if (!box || !box->isVisible() || box->property("noted").toBool())
        return;
    // Marked before the key goes out, so a box still visible at the next tick is neither recorded
    // nor answered twice.
    box->setProperty("noted", true);
    m_seen.append({box->windowTitle(), textOf(box)});
    QWidget *target = box->focusWidget() ? box->focusWidget() : box;
    QTest::keyClick(target, m_answer);
}

QString ModalBoxes::textOf(QWidget *box)
{
    if (auto *standardBox = qobject_cast<QMessageBox *>(box))
        return standardBox->text();
    // A screen reader reads the skinned box's message through its description.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(box);
    return accessible ? accessible->text(QAccessible::Description) : QString();
}
