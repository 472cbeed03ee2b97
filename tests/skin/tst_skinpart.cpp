// A skin part's nine-slice drawing, pixel for pixel: the fixed margins as they are, the rest
// stretched over the target, also where a cell of one colour is filled instead of stretched.
#include "TestMain.h"
#include "skin/SkinPart.h"

#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

// A 12 × 12 cell with a 3-pixel border of its own colours around its centre.
QImage cellPicture(bool uniformCentre, int centreAlpha)
{
    QImage picture(12, 12, QImage::Format_ARGB32);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            const bool border = x < 3 || x > 8 || y < 3 || y > 8;
            const QColor colour = border ? QColor(20 * x, 20 * y, 90)
                : uniformCentre          ? QColor(200, 190, 180, centreAlpha)
                                         : QColor(200, 20 * x, 20 * y, centreAlpha);
            picture.setPixelColor(x, y, colour);
        }
    }
    return picture;
}

// The picture drawn on a grey ground, slice by slice, as stretching every slice draws it.
QImage stretchedSliceBySlice(const QImage &picture, const QSize &size)
{
    QImage expected(size, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::gray);
    QPainter painter(&expected);
    const int sourceX[4] = {0, 3, 9, 12};
    const int targetX[4] = {0, 3, size.width() - 3, size.width()};
    const int targetY[4] = {0, 3, size.height() - 3, size.height()};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            painter.drawImage(QRect(QPoint(targetX[column], targetY[row]),
                                    QPoint(targetX[column + 1] - 1, targetY[row + 1] - 1)),
                              picture,
                              QRect(QPoint(sourceX[column], sourceX[row]),
                                    QPoint(sourceX[column + 1] - 1, sourceX[row + 1] - 1)));
        }
    }
    return expected;
}

} // namespace

class TestSkinPart : public QObject
{
    Q_OBJECT

private slots:
    void drawsEachSliceStretched_data();
    void drawsEachSliceStretched();
};

void TestSkinPart::drawsEachSliceStretched_data()
{
    QTest::addColumn<bool>("uniformCentre");
    QTest::addColumn<int>("centreAlpha");
    QTest::addColumn<QSize>("size");

    QTest::newRow("face of one colour, stretched") << true << 255 << QSize(300, 200);
    QTest::newRow("face of one colour, as large as the cell") << true << 255 << QSize(12, 12);
    QTest::newRow("face of one colour, narrower than the cell") << true << 255 << QSize(8, 40);
    QTest::newRow("translucent face of one colour") << true << 128 << QSize(300, 200);
    QTest::newRow("face of many colours") << false << 255 << QSize(300, 200);
}

void TestSkinPart::drawsEachSliceStretched()
{
    QFETCH(bool, uniformCentre);
    QFETCH(int, centreAlpha);
    QFETCH(QSize, size);

    TSkinPart part;
    part.picture = cellPicture(uniformCentre, centreAlpha);
    part.rects.insert(TSkinPart::State::Normal, part.picture.rect());
    part.margins = QMargins(3, 3, 3, 3);

    QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::gray);
    {
        QPainter painter(&drawn);
        part.draw(painter, drawn.rect());
    }
    QCOMPARE(drawn, stretchedSliceBySlice(part.picture, size));
}

TARNWICK_TEST_MAIN(TestSkinPart)
#include "tst_skinpart.moc"
