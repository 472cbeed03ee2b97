#pragma once

#include "SkinControl.h"

#include <QLabel>

// A label whose text is drawn inside the skin's "label" picture. It never takes the focus.
class TSkinLabel : public TSkinControl<QLabel>
{
    Q_OBJECT

public:
    explicit TSkinLabel(QWidget *parent = nullptr);

protected:
    void paintSkinned(QPainter &painter, const TSkinPart &picture) override;
};
