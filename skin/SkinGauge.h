#pragma once

#include "SkinControl.h"

#include <QWidget>

// A progress gauge drawn from the skin's "gauge" part. It is a widget of its own, not a progress
// bar, so no caller can get past its rules: the value is always held within the range (a maximum
// below the value brings the value down), and every change is painted at once, since the
// re-coding run moves it without returning to the event loop. Accessibility tools see a
// read-only progress bar.
class TSkinGauge : public TSkinControl<QWidget>
{
    Q_OBJECT

public:
    explicit TSkinGauge(QWidget *parent = nullptr);

    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int value() const { return m_value; }
    void setMinimum(int minimum);
    void setMaximum(int maximum);
    // A maximum below the minimum is taken as the minimum.
    void setRange(int minimum, int maximum);
    void setValue(int value);

    // Whether the share done is written over the gauge, as a percentage.
    bool isTextVisible() const { return m_textVisible; }
    void setTextVisible(bool visible);

protected:
    void paintEvent(QPaintEvent *event) override;
    void paintSkinned(QPainter &painter, const TSkinPart &picture) override;

private:
    // Takes the new state and paints it at once.
    void changeTo(int minimum, int maximum, int value);
    QString percentText() const;

    int m_minimum = 0;
    int m_maximum = 100;
    int m_value = 0;
    bool m_textVisible = false;
};
