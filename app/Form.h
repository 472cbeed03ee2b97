#pragma once

#include <QWidget>

// A top-level window built from a stored description: it keeps its designed proportions on
// screens of other resolutions and is centred on the desktop when first shown.
class TForm : public QWidget
{
    Q_OBJECT

public:
    explicit TForm(QWidget *parent = nullptr);

    // The designed layout assumes 96 pixels per inch and a text height of 13.
    static constexpr int DesignedPixelsPerInch = 96;
    static constexpr int DesignedTextHeight = 13;

    // Where a window of this outer size goes on a desktop of that size: centred, rounding
    // toward zero, never at a negative position.
    static QPoint desktopCentredPosition(const QSize &desktop, const QSize &window);

protected:
    // Gives the window its font, designed in pixels at 96 pixels per inch, scaled for this
    // screen; when the text height then differs from the designed one, every control's position
    // and size and the client size are scaled with it.
    void scaleToScreen(const QString &fontFamily, int designedPixelHeight);
    void showEvent(QShowEvent *event) override;

private:
    void scaleGeometry(int numerator, int denominator);

    bool m_placed = false;
};
