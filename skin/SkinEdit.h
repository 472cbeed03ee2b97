#pragma once

#include "SkinControlLink.h"

#include <QLineEdit>

class TSkinData;

// A single-line edit drawn in the skin's "edit" picture.
class TSkinEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString skinPart READ skinPart WRITE setSkinPart)
    Q_PROPERTY(bool useSkinFont READ useSkinFont WRITE setUseSkinFont)

public:
    explicit TSkinEdit(QWidget *parent = nullptr);

    TSkinData *skinData() const { return m_link.skinData(); }
    void setSkinData(TSkinData *data);
    QString skinPart() const { return m_link.partName(); }
    void setSkinPart(const QString &name);
    bool useSkinFont() const { return m_link.useSkinFont(); }
    void setUseSkinFont(bool on);

signals:
    // The focus went from this edit to another control of the same window; not when another
    // window, a message box or a menu takes the focus, nor when the window closes.
    void exited();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applySkin();

    TSkinControlLink m_link;
    bool m_entered = false;
};
