/*
 * Connects a control to its skin part and carries the part's font, text colour and height over to
 * the widget. The part is looked up afresh on each use, so a changed name or skin counts from the
 * next apply on.
 */
#include "SkinControlLink.h"

#include "SkinData.h"
#include "SkinFont.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

TSkinControlLink::TSkinControlLink(const QString &partName, QPalette::ColorRole textRole,
                                   TSkinHeightRule heightRule)
    : m_partName(partName)
    , m_textRole(textRole)
    , m_heightRule(heightRule)
{ }

void TSkinControlLink::setSkinData(QWidget *control, TSkinData *data,
                                   const std::function<void()> &applySkin)
{
    // Otherwise the control would go on following the old skin too. The control is the new
    // connection's context, so the connection ends when the control is destroyed.
    QObject::disconnect(m_connection);
    m_data = data;
    if (data)
        m_connection = QObject::connect(data, &TSkinData::skinChanged, control, applySkin);
    applySkin();
}

const TSkinPart *TSkinControlLink::part() const
{
    return m_data ? m_data->part(m_partName) : nullptr;
}

const TSkinPart *TSkinControlLink::picturePart() const
{
    const TSkinPart *found = part();
    return found && found->hasPicture() ? found : nullptr;
}

QFont TSkinControlLink::font() const
{
    const TSkinPart *found = part();
    if (m_useSkinFont && found && found->font)
        return *found->font;
    return TSkinFont::fallback();
}

QColor TSkinControlLink::fontColor(const QColor &fallback) const
{
    const TSkinPart *found = part();
    if (m_useSkinFont && found && found->font && found->fontColor.isValid())
        return found->fontColor;
    return fallback;
}

void TSkinControlLink::applyFont(QWidget *control) const
{
    control->setFont(font());
    QPalette palette = control->palette();
    // Read from the application because the control's own palette may still hold the previous
    // skin's colour.
    const QColor windowText = QApplication::palette(control).color(QPalette::WindowText);
    palette.setColor(m_textRole, fontColor(windowText));
    control->setPalette(palette);
}

void TSkinControlLink::applyHeight(QWidget *control)
{
    // Until skin data is given the control keeps whatever its form sets.
    if (!m_data || m_heightRule == TSkinHeightRule::Free)
        return;
    // Taken once, before the first resize here; later it could be a picture's height. A control
    // designed 25 high takes a 21 high picture's height and returns to 25 without one.
    if (m_designedHeight < 0)
        m_designedHeight = control->height();
    const TSkinPart *picture = picturePart();
    const bool takesPictureHeight = picture
        && (m_heightRule == TSkinHeightRule::Picture || picture->stretchesOnlyHorizontally());
    control->resize(control->width(),
                    takesPictureHeight ? picture->pictureHeight() : m_designedHeight);
}
