/*
 * Draws a popup menu by hand from two skin parts, with Qt's own palette standing in for a part
 * that has no picture. The constructor fixes the font and installs a proxy style, which feeds the
 * skin's item height and border into QMenu's layout. QMenu then works out where each action lies,
 * and paintEvent reads those places back through actionGeometry(), so layout and drawing agree
 * only while both rest on the same style and font.
 */
#include "SkinMenu.h"

#include "SkinFont.h"

#include <QPaintEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace {

// Menu items take the skin's item height; the frame is the popup picture's border.
class TSkinMenuStyle : public QProxyStyle
{
public:
    TSkinMenuStyle(int itemHeight, int border)
        : m_itemHeight(itemHeight)
        , m_border(border)
    { }

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        // The base style runs first because its width is kept; only the height is replaced.
        // Separators keep the height the base style gives them.
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (type == CT_MenuItem && item && item->menuItemType != QStyleOptionMenuItem::Separator)
            result.setHeight(m_itemHeight);
        return result;
    }

    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        if (metric == PM_MenuPanelWidth)
            return m_border;
        if (metric == PM_MenuHMargin || metric == PM_MenuVMargin)
            return 1;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

private:
    int m_itemHeight;
    int m_border;
};

// Room for a check mark on the left, as platform menus leave it.
constexpr int textIndent = 20;
constexpr int textRightGap = 10;
constexpr int fallbackItemHeight = 20;

} // namespace

TSkinMenu::TSkinMenu(TSkinData *data, QWidget *parent)
    : QMenu(parent)
    , m_data(data)
{
    // Font, item height and border are read once, here, while paintEvent looks the parts up again
    // on each paint.
    const TSkinPart *menu = part("menu");
    const TSkinPart *popup = part("popup");
    setFont(menu && menu->font ? *menu->font : TSkinFont::fallback());
    auto *style
        = new TSkinMenuStyle(menu ? menu->intValue(QStringLiteral("itemheight"), fallbackItemHeight)
                                  : fallbackItemHeight,
                             popup ? popup->margins.left() : 1);
    // QWidget::setStyle() does not take ownership, so the menu becomes the style's parent and
    // deletes it.
    style->setParent(this);
    setStyle(style);
}

const TSkinPart *TSkinMenu::part(const char *name) const
{
    // A part without a picture counts as absent, so its font, item height and colour are ignored
    // too. The same null comes back once the skin data is destroyed, as m_data is a QPointer.
    const TSkinPart *found = m_data ? m_data->part(QLatin1String(name)) : nullptr;
    return found && found->hasPicture() ? found : nullptr;
}

void TSkinMenu::paintEvent(QPaintEvent *event)
{
    const TSkinPart *popup = part("popup");
    const TSkinPart *menu = part("menu");
    QPainter painter(this);
    if (popup) {
        popup->draw(painter, rect());
    } else {
        painter.fillRect(rect(), palette().brush(QPalette::Window));
        painter.setPen(palette().color(QPalette::Dark));
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so both
        // shrink by one to keep the right and bottom edges inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

    const QColor textColor = menu && menu->fontColor.isValid()
        ? menu->fontColor
        : palette().color(QPalette::WindowText);
    const int mnemonics = style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, this)
        ? Qt::TextShowMnemonic
        : Qt::TextHideMnemonic;
    painter.setFont(font());
    for (QAction *action : actions()) {
        const QRect area = actionGeometry(action);
        if (!area.intersects(event->rect()) || !action->isVisible())
            continue;
        if (action->isSeparator()) {
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawLine(area.left() + 2, area.center().y(), area.right() - 2,
                             area.center().y());
            continue;
        }
        // A disabled action never counts as hot, even when it is the active one.
        const bool hot = action == activeAction() && action->isEnabled();
        if (hot && menu)
            menu->draw(painter, area, TSkinPart::State::Hot);
        else if (hot)
            painter.fillRect(area, palette().brush(QPalette::Highlight));

        QColor color = hot && !menu ? palette().color(QPalette::HighlightedText) : textColor;
        if (!action->isEnabled())
            color = palette().color(QPalette::Disabled, QPalette::WindowText);
        painter.setPen(color);
        // Text and shortcut share this strip, one from each end: an item 120 wide at x 0 gives a
        // strip 90 wide from x 20.
        const QRect textArea = area.adjusted(textIndent, 0, -textRightGap, 0);
        painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | mnemonics, action->text());
        const QString shortcut = action->shortcut().toString(QKeySequence::NativeText);
        if (!shortcut.isEmpty())
            painter.drawText(textArea, Qt::AlignRight | Qt::AlignVCenter, shortcut);
    }
}
