#include "SkinControlLink.h"

#include "SkinData.h"
#include "SkinFont.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

TSkinControlLink::TSkinControlLink(const QString &partName)
    : m_partName(partName)
{ }

void TSkinControlLink::setSkinData(QWidget *control, TSkinData *data,
                                   const std::function<void()> &applySkin)
{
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

void TSkinControlLink::applyFont(QWidget *control, int textRole) const
{
    control->setFont(font());
    QPalette palette = control->palette();
    const QColor windowText = QApplication::palette(control).color(QPalette::WindowText);
    palette.setColor(QPalette::ColorRole(textRole), fontColor(windowText));
    control->setPalette(palette);
}

void TSkinControlLink::applyHeight(QWidget *control, int skinnedHeight)
{
    // Until skin data is given the control keeps whatever its form sets.
    if (!m_data)
        return;
    if (m_designedHeight < 0)
        m_designedHeight = control->height();
    control->resize(control->width(), skinnedHeight > 0 ? skinnedHeight : m_designedHeight);
}
