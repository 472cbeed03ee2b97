#pragma once

#include "SkinControlLink.h"

#include <QFrame>

class TSkinData;

// A raised panel drawn from the skin's "panel" part. A child carrying the dynamic property
// align="bottom" is kept at the bottom of the inner area across its full width, at its own height.
class TSkinPanel : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QString skinPart READ skinPart WRITE setSkinPart)
    Q_PROPERTY(bool useSkinFont READ useSkinFont WRITE setUseSkinFont)

public:
    explicit TSkinPanel(QWidget *parent = nullptr);

    TSkinData *skinData() const { return m_link.skinData(); }
    void setSkinData(TSkinData *data);
    QString skinPart() const { return m_link.partName(); }
    void setSkinPart(const QString &name);
    bool useSkinFont() const { return m_link.useSkinFont(); }
    void setUseSkinFont(bool on);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applySkin();
    void placeAlignedChildren();

    TSkinControlLink m_link;
};
