/*
 * Keeps a bounded value and paints it as a filled bar, from the skin's picture or, without one,
 * through the widget style. All the setters for range and value end in changeTo, which stores the
 * three numbers together, repaints and tells accessibility tools about a new value. Those tools
 * reach the gauge through an adapter that a factory creates on request.
 */
#include "SkinGauge.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QStyleOptionProgressBar>

namespace {

// What accessibility tools see of the gauge: a read-only progress bar with its range and value.
class TSkinGaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit TSkinGaugeAccessible(TSkinGauge *gauge)
        : QAccessibleWidget(gauge, QAccessible::ProgressBar)
    { }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The value interface is a second base class, so the cast must adjust the pointer before
        // it becomes a void pointer; without this branch tools would find no value.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Value)
            return QString::number(gauge()->value());
        return QAccessibleWidget::text(type);
    }

    QVariant currentValue() const override { return gauge()->value(); }
    // The operator watches the gauge; only the program moves it.
    void setCurrentValue(const QVariant &) override { }
    QVariant maximumValue() const override { return gauge()->maximum(); }
    QVariant minimumValue() const override { return gauge()->minimum(); }
    // One per cent of the range, as a progress bar announces.
    QVariant minimumStepSize() const override
    {
        // The difference is taken in 64 bits because a range from large negative to large positive
        // would overflow an int. A range of 0 to 250 gives 2; one shorter than 100 gives 0.
        return int((qint64(gauge()->maximum()) - gauge()->minimum()) / 100);
    }

private:
    // The cast relies on the constructor accepting nothing but a TSkinGauge.
    TSkinGauge *gauge() const { return static_cast<TSkinGauge *>(widget()); }
};

QAccessibleInterface *gaugeAccessible(const QString &className, QObject *object)
{
    // For other classes the null result lets Qt go on looking for a fitting interface.
    if (className == QLatin1String("TSkinGauge") && object->isWidgetType())
        return new TSkinGaugeAccessible(static_cast<TSkinGauge *>(object));
    return nullptr;
}

} // namespace

TSkinGauge::TSkinGauge(QWidget *parent)
    : TSkinControl(parent, QStringLiteral("gauge"), QPalette::WindowText,
                   TSkinHeightRule::HorizontalPicture)
{
    // The static initializer runs once, with the first gauge, so the factory is not installed
    // again for later ones.
    [[maybe_unused]] static const bool accessibleInstalled
        = (QAccessible::installFactory(gaugeAccessible), true);
    setFocusPolicy(Qt::NoFocus);
}

void TSkinGauge::setMinimum(int minimum)
{
    // A minimum above the maximum pulls the maximum up: on 0 to 100, setting 150 gives 150 to 150,
    // and the value becomes 150. setMaximum pushes the minimum down in the same way.
    setRange(minimum, qMax(minimum, m_maximum));
}

void TSkinGauge::setMaximum(int maximum)
{
    setRange(qMin(m_minimum, maximum), maximum);
}

void TSkinGauge::setRange(int minimum, int maximum)
{
    maximum = qMax(minimum, maximum);
    changeTo(minimum, maximum, qBound(minimum, m_value, maximum));
}

void TSkinGauge::setValue(int value)
{
    changeTo(m_minimum, m_maximum, qBound(m_minimum, value, m_maximum));
}

void TSkinGauge::setTextVisible(bool visible)
{
    m_textVisible = visible;
    update();
}

void TSkinGauge::changeTo(int minimum, int maximum, int value)
{
    // Setting the present state again costs no repaint and sends no event.
    if (minimum == m_minimum && maximum == m_maximum && value == m_value)
        return;
    const bool valueChanged = value != m_value;
    m_minimum = minimum;
    m_maximum = maximum;
    m_value = value;
    repaint();
    // A change of range alone is not announced, nor is a change while the gauge is hidden.
    if (valueChanged && isVisible()) {
        QAccessibleValueChangeEvent event(this, value);
        QAccessible::updateAccessibility(&event);
    }
}

QString TSkinGauge::percentText() const
{
    const qint64 span = qint64(m_maximum) - m_minimum;
    // Multiplying before dividing keeps the fraction until the end, and the result is cut, not
    // rounded: 2 of 3 gives 66%. An empty range counts as complete and avoids a division by zero.
    const qint64 percent = span > 0 ? (qint64(m_value) - m_minimum) * 100 / span : 100;
    return QStringLiteral("%1%").arg(percent);
}

void TSkinGauge::paintEvent(QPaintEvent *event)
{
    if (picturePart()) {
        TSkinControl::paintEvent(event);
        return;
    }
    // Without a picture it looks as the style draws a progress bar.
    QStyleOptionProgressBar option;
    option.initFrom(this);
    option.state |= QStyle::State_Horizontal;
    option.minimum = m_minimum;
    option.maximum = m_maximum;
    option.progress = m_value;
    option.textVisible = m_textVisible;
    option.text = percentText();
    option.textAlignment = Qt::AlignLeft;
    QPainter painter(this);
    style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, this);
}

void TSkinGauge::paintSkinned(QPainter &painter, const TSkinPart &picture)
{
    picture.draw(painter, rect());
    const QRect inner = rect().marginsRemoved(picture.margins);
    const qint64 span = qint64(m_maximum) - m_minimum;
    // The 64-bit span makes the whole product 64-bit. An inner width of 200 at 33 of 100 fills 66
    // pixels; at 1 of 1000 it rounds down to 0 and no bar is drawn.
    const int filled = span > 0 ? int(inner.width() * (qint64(m_value) - m_minimum) / span) : 0;
    if (filled > 0) {
        const QRect bar(inner.left(), inner.top(), filled, inner.height());
        if (picture.hasState(TSkinPart::State::Progress)) {
            // The bar is cut from a cell that stretches whole, so any width looks the same.
            picture.draw(painter, bar, TSkinPart::State::Progress, QMargins());
        } else {
            painter.fillRect(bar, palette().brush(QPalette::Highlight));
        }
    }
    if (m_textVisible) {
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        // Centred on the whole gauge, not on the filled part, so the text stays in place as the
        // bar grows.
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, percentText());
    }
}
