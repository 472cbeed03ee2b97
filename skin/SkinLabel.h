#pragma once

#include "SkinControlLink.h"

#include <QLabel>

class TSkinData;

// A label whose text is drawn inside the skin's "label" picture. It never takes the focus.
class TSkinLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString skinPart READ skinPart WRITE setSkinPart)
    Q_PROPERTY(bool useSkinFont READ useSkinFont WRITE setUseSkinFont)

public:
    explicit TSkinLabel(QWidget *parent = nullptr);

    TSkinData *skinData() const { return m_link.skinData(); }
    void setSkinData(TSkinData *data);
    QString skinPart() const { return m_link.partName(); }
    void setSkinPart(const QString &name);
    bool useSkinFont() const { return m_link.useSkinFont(); }
    void setUseSkinFont(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applySkin();

    TSkinControlLink m_link;
};
