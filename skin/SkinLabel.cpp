/*
 * Draws a label's single line of text over the skin's picture, choosing picture state and text
 * colour by whether the label is enabled.
 */
#include "SkinLabel.h"

TSkinLabel::TSkinLabel(QWidget *parent)
    : TSkinControl(parent, QStringLiteral("label"), QPalette::WindowText,
                   TSkinHeightRule::HorizontalPicture)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setFocusPolicy(Qt::NoFocus);
}

void TSkinLabel::paintSkinned(QPainter &painter, const TSkinPart &picture)
{
    picture.draw(painter, rect(),
                 isEnabled() ? TSkinPart::State::Normal : TSkinPart::State::Disabled);
    // Only the side margins are taken off, so the text can use the full height for its vertical
    // alignment.
    const QRect textArea
        = rect().marginsRemoved(QMargins(picture.margins.left(), 0, picture.margins.right(), 0));
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(textArea, int(alignment() | Qt::TextSingleLine), text());
}
