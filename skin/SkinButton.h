#pragma once

#include "SkinControl.h"

#include <QPushButton>

// A push button drawn from the skin's "button" part. It is never a default button. A mouse
// press first moves the focus to it, so the leave handler of the field being left runs before
// the click; if that handler keeps the focus or opens a box, the press is dropped.
class TSkinButton : public TSkinControl<QPushButton>
{
    Q_OBJECT

public:
    explicit TSkinButton(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintSkinned(QPainter &painter, const TSkinPart &picture) override;

private:
    // Takes the focus as a click does; false when it did not stay here.
    bool takeFocusForClick();
    void focusSibling(bool forward);
};
