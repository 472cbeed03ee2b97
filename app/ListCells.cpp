/*
 * Sizes and paints list cells as single lines of text. Both sizeHint and paint work on a copy of
 * the view's option filled by initStyleOption, so the elision chosen there reaches the drawing.
 * The style supplies the height, background and margin.
 */
#include "ListCells.h"

#include <QApplication>
#include <QPainter>

namespace {

QStyle *styleOf(const QStyleOptionViewItem &option)
{
    // An option may come without a widget; the application's style then stands in.
    return option.widget ? option.widget->style() : QApplication::style();
}

} // namespace

TListCells::TListCells(QObject *parent, int middleElidedColumn)
    : QStyledItemDelegate(parent)
    , m_middleElidedColumn(middleElidedColumn)
{ }

QSize TListCells::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem line = option;
    initStyleOption(&line, index);
    // A digit and a Chinese character: the Chinese face stands taller than the list's own.
    line.text = QStringLiteral("0科");
    // Only the height is measured; the width of 0 says nothing about the room the text needs.
    return {0,
            styleOf(option)
                ->sizeFromContents(QStyle::CT_ItemViewItem, &line, QSize(), option.widget)
                .height()};
}

void TListCells::paint(QPainter *painter, const QStyleOptionViewItem &option,
                       const QModelIndex &index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    QStyle *style = styleOf(option);
    // The style draws the cell's background, the chosen row's colour and the focus; the text
    // comes after, at the style's margin.
    const QString text = cell.text;
    // Emptied only after the copy above, or the style would draw the text too, under drawText's.
    cell.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, option.widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    // With a style margin of 2, margin is 3, and a cell 100 wide leaves 94 for the text, the width
    // it is elided to.
    const QRect area = cell.rect.adjusted(margin, 0, -margin, 0);
    painter->setPen(cell.palette.color(
        cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(cell.font);
    painter->drawText(area, int(cell.displayAlignment) | Qt::TextSingleLine,
                      cell.fontMetrics.elidedText(text, cell.textElideMode, area.width()));
}

void TListCells::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The default of -1 matches no valid index, so no column changes then.
    if (index.column() == m_middleElidedColumn)
        option->textElideMode = Qt::ElideMiddle;
}
