#include "SkinMenu.h"

#include "SkinData.h"
#include "SkinFont.h"

TSkinMenu::TSkinMenu(TSkinData *data, QWidget *parent)
    : QMenu(parent)
    , m_data(data)
{
    const TSkinPart *menu = data ? data->part(QStringLiteral("menu")) : nullptr;
    setFont(menu && menu->font ? *menu->font : TSkinFont::fallback());
}

void TSkinMenu::paintEvent(QPaintEvent *event)
{
    QMenu::paintEvent(event);
}
