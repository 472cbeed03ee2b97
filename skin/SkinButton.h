#pragma once

#include "SkinControlLink.h"

#include <QPushButton>

class TSkinData;

// A push button drawn from the skin's "button" part. It is never a default button. A mouse
// press first moves the focus to it, so the leave handler of the field being left runs before
// the click; if that handler keeps the focus or opens a box, the press is dropped.
class TSkinButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(QString skinPart READ skinPart WRITE setSkinPart)
    Q_PROPERTY(bool useSkinFont READ useSkinFont WRITE setUseSkinFont)

public:
    explicit TSkinButton(QWidget *parent = nullptr);

    TSkinData *skinData() const { return m_link.skinData(); }
    void setSkinData(TSkinData *data);
    QString skinPart() const { return m_link.partName(); }
    void setSkinPart(const QString &name);
    bool useSkinFont() const { return m_link.useSkinFont(); }
    void setUseSkinFont(bool on);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applySkin();
    // Takes the focus as a click does; false when it did not stay here.
    bool takeFocusForClick();
    void focusSibling(bool forward);

    TSkinControlLink m_link;
};
