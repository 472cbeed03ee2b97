#pragma once

#include <QHash>
#include <QImage>
#include <QLabel>
#include <QWidget>

// How wide a widget draws its text, read from its picture: the span of the columns in which a
// pixel differs from the background (the picture's commonest colour). A text taken for markup
// draws narrower than the same text shown as typed, since its tags are not drawn.
inline int drawnTextWidth(QWidget *widget)
{
    const QImage picture = widget->grab().toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y)];
    }
    QRgb background = 0;
    int most = -1;
    for (auto colour = counts.cbegin(); colour != counts.cend(); ++colour) {
        if (colour.value() > most) {
            most = colour.value();
            background = colour.key();
        }
    }
    int left = -1;
    int right = -1;
    for (int x = 0; x < picture.width(); ++x) {
        for (int y = 0; y < picture.height(); ++y) {
            if (picture.pixel(x, y) != background) {
                if (left < 0)
                    left = x;
                right = x;
                break;
            }
        }
    }
    return left < 0 ? 0 : right - left + 1;
}

// The same measure of the text drawn as typed, in the font of the widget that shows it: a label
// of Qt's own told that its text is plain.
inline int plainTextWidth(const QString &text, const QWidget *shownIn)
{
    QLabel label;
    label.setTextFormat(Qt::PlainText);
    label.setFont(shownIn->font());
    label.setText(text);
    label.resize(label.sizeHint());
    return drawnTextWidth(&label);
}
