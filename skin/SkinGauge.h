#pragma once

#include "SkinControl.h"

#include <QProgressBar>

// A progress gauge drawn from the skin's "gauge" part, without text. The value is always held
// in range, and every change is painted at once: the re-coding run moves it without returning
// to the event loop.
class TSkinGauge : public TSkinControl<QProgressBar>
{
    Q_OBJECT
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int value READ value WRITE setValue)

public:
    explicit TSkinGauge(QWidget *parent = nullptr);

public slots:
    // These hide QProgressBar's own, which reset the value when it falls out of range.
    void setMinimum(int minimum);
    void setMaximum(int maximum);
    void setRange(int minimum, int maximum);
    void setValue(int value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void paintSkinned(QPainter &painter, const TSkinPart &picture) override;

private:
    bool m_painted = false;
};
