#pragma once

#include "SkinControlLink.h"

#include <QProgressBar>

class TSkinData;

// A progress gauge drawn from the skin's "gauge" part, without text. The value is always held
// in range, and every change is painted at once: the re-coding run moves it without returning
// to the event loop.
class TSkinGauge : public QProgressBar
{
    Q_OBJECT
    Q_PROPERTY(QString skinPart READ skinPart WRITE setSkinPart)
    Q_PROPERTY(bool useSkinFont READ useSkinFont WRITE setUseSkinFont)
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int value READ value WRITE setValue)

public:
    explicit TSkinGauge(QWidget *parent = nullptr);

    TSkinData *skinData() const { return m_link.skinData(); }
    void setSkinData(TSkinData *data);
    QString skinPart() const { return m_link.partName(); }
    void setSkinPart(const QString &name);
    bool useSkinFont() const { return m_link.useSkinFont(); }
    void setUseSkinFont(bool on);

public slots:
    // These hide QProgressBar's own, which reset the value when it falls out of range.
    void setMinimum(int minimum);
    void setMaximum(int maximum);
    void setRange(int minimum, int maximum);
    void setValue(int value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applySkin();

    TSkinControlLink m_link;
    bool m_painted = false;
};
