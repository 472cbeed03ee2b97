#pragma once

#include "SkinControl.h"

#include <QFrame>

// A raised panel drawn from the skin's "panel" part. A child carrying the dynamic property
// align="bottom" is kept at the bottom of the inner area across its full width, at its own height.
class TSkinPanel : public TSkinControl<QFrame>
{
    Q_OBJECT

public:
    explicit TSkinPanel(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintSkinned(QPainter &painter, const TSkinPart &picture) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeAlignedChildren();
};
