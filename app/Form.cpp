/*
 * Fits a window to its screen and centres it once. A derived constructor calls scaleToScreen after
 * its controls exist, because scaleGeometry reaches just the children present at that moment. The
 * first show then centres the frame at its scaled size.
 */
#include "Form.h"

#include "TarnwickApplication.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

TForm::TForm(QWidget *parent)
    : QWidget(parent)
{
    // The first window created is the application's main window.
    if (auto *application = qobject_cast<TApplication *>(QCoreApplication::instance());
        application && !application->mainWindow())
        application->setMainWindow(this);
}

QPoint TForm::desktopCentredPosition(const QSize &desktop, const QSize &window)
{
    return QPoint(qMax(0, (desktop.width() - window.width()) / 2),
                  qMax(0, (desktop.height() - window.height()) / 2));
}

void TForm::scaleToScreen(const QString &fontFamily, int designedPixelHeight)
{
    const qreal pixelsPerInch = screen()->logicalDotsPerInch();
    QFont scaledFont(fontFamily);
    // At 120 dots per inch, 11 designed pixels become 11 * 120 / 96 = 13.75, rounded to 14.
    scaledFont.setPixelSize(qRound(designedPixelHeight * pixelsPerInch / DesignedPixelsPerInch));
    setFont(scaledFont);

    const int textHeight = QFontMetrics(scaledFont).height();
    if (textHeight != DesignedTextHeight)
        scaleGeometry(textHeight, DesignedTextHeight);
}

void TForm::scaleGeometry(int numerator, int denominator)
{
    // Multiplying first keeps the ratio in integers: at 16 over 13, a length of 100 gives 1600 /
    // 13 = 123.
    const auto scaled = [=](int length) { return length * numerator / denominator; };
    // The search descends through nested controls; each geometry is relative to its own parent, so
    // one ratio fits them all.
    for (QWidget *control : findChildren<QWidget *>()) {
        const QRect designed = control->geometry();
        control->setGeometry(scaled(designed.x()), scaled(designed.y()), scaled(designed.width()),
                             scaled(designed.height()));
        // Laid-out controls keep the sizes their layout is told to honour.
        if (control->minimumHeight() == control->maximumHeight())
            control->setFixedHeight(scaled(control->minimumHeight()));
    }
    resize(scaled(width()), scaled(height()));
}

void TForm::showEvent(QShowEvent *event)
{
    if (!m_placed) {
        m_placed = true;
        const QSize desktop = screen()->virtualSize();
        move(desktopCentredPosition(desktop, frameGeometry().size()));
    }
    QWidget::showEvent(event);
}
