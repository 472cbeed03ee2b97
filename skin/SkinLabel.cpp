#include "SkinLabel.h"

#include "SkinData.h"

#include <QPainter>

TSkinLabel::TSkinLabel(QWidget *parent)
    : QLabel(parent)
    , m_link(QStringLiteral("label"))
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setFocusPolicy(Qt::NoFocus);
    m_link.applyFont(this, QPalette::WindowText);
}

void TSkinLabel::setSkinData(TSkinData *data)
{
    m_link.setSkinData(this, data, [this] { applySkin(); });
}

void TSkinLabel::setSkinPart(const QString &name)
{
    m_link.setPartName(name);
    applySkin();
}

void TSkinLabel::setUseSkinFont(bool on)
{
    m_link.setUseSkinFont(on);
    applySkin();
}

void TSkinLabel::applySkin()
{
    m_link.applyFont(this, QPalette::WindowText);
    const TSkinPart *part = m_link.picturePart();
    m_link.applyHeight(this, part && part->stretchesOnlyHorizontally() ? part->pictureHeight() : 0);
    update();
}

void TSkinLabel::paintEvent(QPaintEvent *event)
{
    const TSkinPart *part = m_link.picturePart();
    if (!part) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    part->draw(painter, rect(),
               isEnabled() ? TSkinPart::State::Normal : TSkinPart::State::Disabled);
    const QRect textArea
        = rect().marginsRemoved(QMargins(part->margins.left(), 0, part->margins.right(), 0));
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(textArea, int(alignment() | Qt::TextSingleLine), text());
}
