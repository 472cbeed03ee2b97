#include "SkinGauge.h"

#include "SkinData.h"

#include <QPainter>

TSkinGauge::TSkinGauge(QWidget *parent)
    : QProgressBar(parent)
    , m_link(QStringLiteral("gauge"))
{
    setTextVisible(false);
    setFocusPolicy(Qt::NoFocus);
    QProgressBar::setValue(minimum());
    m_link.applyFont(this, QPalette::WindowText);
}

void TSkinGauge::setSkinData(TSkinData *data)
{
    m_link.setSkinData(this, data, [this] { applySkin(); });
}

void TSkinGauge::setSkinPart(const QString &name)
{
    m_link.setPartName(name);
    applySkin();
}

void TSkinGauge::setUseSkinFont(bool on)
{
    m_link.setUseSkinFont(on);
    applySkin();
}

void TSkinGauge::applySkin()
{
    m_link.applyFont(this, QPalette::WindowText);
    const TSkinPart *part = m_link.picturePart();
    m_link.applyHeight(this, part && part->stretchesOnlyHorizontally() ? part->pictureHeight() : 0);
    update();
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
    const TSkinPart *part = m_link.picturePart();
    if (!part) {
        QProgressBar::paintEvent(event);
        return;
    }
    QPainter painter(this);
    part->draw(painter, rect());

    const QRect inner = rect().marginsRemoved(part->margins);
    const qint64 span = qint64(maximum()) - minimum();
    if (span <= 0 || inner.isEmpty())
        return;
    const int filled = int(inner.width() * (qint64(value()) - minimum()) / span);
    if (filled <= 0)
        return;
    const QRect bar(inner.left(), inner.top(), filled, inner.height());
    if (part->hasState(TSkinPart::State::Progress)) {
        // The bar is cut from a cell that stretches whole, so any width looks the same.
        part->draw(painter, bar, TSkinPart::State::Progress, QMargins());
    } else {
        painter.fillRect(bar, palette().brush(QPalette::Highlight));
    }
}
