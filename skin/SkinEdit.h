#pragma once

#include "SkinControl.h"

#include <QLineEdit>

// A single-line edit drawn in the skin's "edit" picture.
class TSkinEdit : public TSkinControl<QLineEdit>
{
    Q_OBJECT

public:
    explicit TSkinEdit(QWidget *parent = nullptr);

signals:
    // The focus went from this edit to another control of the same window; not when another
    // window, a message box or a menu takes the focus, nor when the window closes.
    void exited();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void paintSkinned(QPainter &painter, const TSkinPart &picture) override;

    // The picture draws the box: the line edit draws only the text, inside the picture's margins.
    void applySkin() override;

private:
    bool m_entered = false;
};
