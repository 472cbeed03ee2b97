#pragma once

#include <QStyledItemDelegate>

// The cells of the history window's lists, drawn for a quick first frame: each row as high as a
// line of the list's text, found without laying out the text of every column (the view asks for
// a row's height before anything shows), and each cell's text drawn in one call (the style's own
// item drawing lays it out twice). Where a column holds a database's path too long for it, the
// middle of the path gives way, keeping the file name in sight.
class TListCells : public QStyledItemDelegate
{
public:
    explicit TListCells(QObject *parent, int middleElidedColumn = -1);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    int m_middleElidedColumn;
};
