#include "SkinGauge.h"

#include "SkinData.h"

TSkinGauge::TSkinGauge(QWidget *parent)
    : TSkinControl(parent, QStringLiteral("gauge"), QPalette::WindowText,
                   TSkinHeightRule::HorizontalPicture)
{
    setTextVisible(false);
    setFocusPolicy(Qt::NoFocus);
    QProgressBar::setValue(minimum());
}

void TSkinGauge::setMinimum(int minimum)
{
    setRange(minimum, qMax(minimum, maximum()));
}

void TSkinGauge::setMaximum(int maximum)
{
    setRange(qMin(minimum(), maximum), maximum);
}

void TSkinGauge::setRange(int minimum, int maximum)
{
    const int kept = qBound(minimum, value(), qMax(minimum, maximum));
    QProgressBar::setRange(minimum, maximum);
    QProgressBar::setValue(kept);
    repaint();
}

void TSkinGauge::setValue(int value)
{
    // The base repaints by itself only when the step it shows changes.
    m_painted = false;
    QProgressBar::setValue(qBound(minimum(), value, maximum()));
    if (!m_painted)
        repaint();
}

void TSkinGauge::paintEvent(QPaintEvent *event)
{
    m_painted = true;
    TSkinControl::paintEvent(event);
}

void TSkinGauge::paintSkinned(QPainter &painter, const TSkinPart &picture)
{
    picture.draw(painter, rect());
    const QRect inner = rect().marginsRemoved(picture.margins);
    const qint64 span = qint64(maximum()) - minimum();
    if (span <= 0 || inner.isEmpty())
        return;
    const int filled = int(inner.width() * (qint64(value()) - minimum()) / span);
    if (filled <= 0)
        return;
    const QRect bar(inner.left(), inner.top(), filled, inner.height());
    if (picture.hasState(TSkinPart::State::Progress)) {
        // The bar is cut from a cell that stretches whole, so any width looks the same.
        picture.draw(painter, bar, TSkinPart::State::Progress, QMargins());
    } else {
        painter.fillRect(bar, palette().brush(QPalette::Highlight));
    }
}
