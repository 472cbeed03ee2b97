// Draws the program's own skin and writes it as the stored skin file. Change a colour or a size
// below, then build the target regenerate-skin to rewrite resources/skin/tarnwick.skin.

#include "core/Failure.h"
#include "skin/SkinArchive.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

namespace {

// A calm slate palette for a back office.
namespace colors {
const QColor captionTop(0x4a, 0x6b, 0x91);
const QColor captionBottom(0x33, 0x4f, 0x6e);
const QColor inactiveCaptionTop(0xa3, 0xb0, 0xbf);
const QColor inactiveCaptionBottom(0x8c, 0x9b, 0xad);
const QColor captionText(0xff, 0xff, 0xff);
const QColor inactiveCaptionText(0xee, 0xf1, 0xf5);
const QColor frameOuter(0x24, 0x36, 0x4c);
// Equal to captionBottom, as inactiveFrameBody is to inactiveCaptionBottom, so the caption
// gradient ends in the colour of the frame's sides. Change such a pair together, or a step shows
// where the caption meets the sides.
const QColor frameBody(0x33, 0x4f, 0x6e);
const QColor inactiveFrameBody(0x8c, 0x9b, 0xad);
const QColor frameInner(0x5d, 0x7a, 0x9b);
const QColor closeHot(0xc2, 0x4a, 0x3e);
// Besides panels and the menu bar this is canvas()'s default fill, the client area in the frame
// picture and the base of the background tile, so those stay in step.
const QColor face(0xe9, 0xed, 0xf2);
const QColor faceLight(0xff, 0xff, 0xff);
const QColor faceShadow(0xa7, 0xb3, 0xc2);
const QColor labelFace(0xdc, 0xe3, 0xeb);
const QColor labelBorder(0xb6, 0xc1, 0xce);
const QColor controlBorder(0x8e, 0x9c, 0xae);
const QColor focusBorder(0x3d, 0x6f, 0xa6);
const QColor hotBorder(0x5a, 0x86, 0xb8);
const QColor buttonTop(0xfb, 0xfc, 0xfd);
const QColor buttonBottom(0xdb, 0xe2, 0xea);
const QColor buttonDownTop(0xc9, 0xd2, 0xdd);
const QColor buttonDownBottom(0xe2, 0xe7, 0xed);
const QColor disabledFace(0xee, 0xf0, 0xf2);
const QColor disabledBorder(0xc3, 0xc9, 0xd1);
const QColor editFace(0xff, 0xff, 0xff);
const QColor gaugeTrack(0xf3, 0xf5, 0xf8);
const QColor gaugeTop(0x5b, 0x8b, 0xc0);
const QColor gaugeBottom(0x3a, 0x66, 0x98);
const QColor text(0x1f, 0x2d, 0x3d);
const QColor menuFace(0xfa, 0xfb, 0xfc);
const QColor menuHotTop(0xd9, 0xe6, 0xf4);
const QColor menuHotBottom(0xc4, 0xd7, 0xec);
const QColor hintFace(0xfd, 0xfa, 0xe9);
const QColor hintBorder(0xb3, 0xa7, 0x6d);
} // namespace colors

// The frame: 30 pixels of caption bar above the client area, 4 on every other side.
constexpr int frameTop = 30;
constexpr int frameSide = 4;
// The bar without the frame's top edge: 30 - 4 = 26 pixels.
constexpr int captionBarHeight = frameTop - frameSide;
const QSize captionButton(20, 18);
// Centres a button in the bar: (26 - 18) / 2 = 4 pixels above it and 4 below.
constexpr int captionButtonTop = (captionBarHeight - captionButton.height()) / 2;

// Heights the skinned controls take.
constexpr int buttonHeight = 28;
constexpr int labelHeight = 16;
constexpr int editHeight = 18;
constexpr int gaugeHeight = 12;
// Used twice: it makes the progress bar lower than the track, 12 - 2 * 2 = 8 pixels, and it is
// written as the gauge's margins. Both must come from the same number for the bar to fit the
// track.
constexpr int gaugeInset = 2;
constexpr int cellWidth = 32;
// Pixels left between neighbouring cells, so columns of a sheet start 32 + 2 = 34 pixels apart.
constexpr int cellGap = 2;

// The fill is needed because a new QImage holds undefined pixels. RGB32 has no transparency, so a
// translucent colour painted later is blended with what is already there and the stored pixel is
// opaque.
QImage canvas(int width, int height, const QColor &fill = colors::face)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

// Encodes in memory, using the byte array that QBuffer owns. The returned array shares that data
// and outlives the buffer. A failed encoding throws, which abandons the whole skin and is reported
// by main().
QByteArray bmp(const QImage &image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "BMP"))
        throw TFailure(QStringLiteral("A skin picture cannot be written as BMP"));
    return buffer.data();
}

// Writes a position and a size, not two corners: the inactive frame cell becomes 0,48,64,48.
QString rectText(const QRect &rect)
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

QString colorText(const QColor &color)
{
    // QColor::name() gives #rrggbb, so the text colour is written as #1f2d3d. An alpha value would
    // be lost here.
    return color.name();
}

// The two ends are y positions in the painter's coordinates, not relative to the shape being
// filled. Beyond them the end colours continue, so a slice may be filled with a gradient that
// starts above it or ends below it.
QLinearGradient vertical(int top, int bottom, const QColor &from, const QColor &to)
{
    QLinearGradient gradient(0, top, 0, bottom);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    return gradient;
}

// The caption's gradient as it runs down the whole frame top, so every slice of it matches.
QLinearGradient captionGradient(int frameY, bool active)
{
    // frameY is where the frame's top would lie in the picture being painted. For a cell that
    // shows a lower slice of the frame, the caller passes a y above that cell, which may be
    // negative.
    return vertical(frameY, frameY + frameTop,
                    active ? colors::captionTop : colors::inactiveCaptionTop,
                    active ? colors::captionBottom : colors::inactiveCaptionBottom);
}

// A box with a one-pixel border and a vertical gradient inside.
void box(QPainter &painter, const QRect &rect, const QColor &border, const QColor &top,
         const QColor &bottom)
{
    // Fills the whole rectangle with the border colour and then covers all but its outermost
    // pixels, which avoids the extra pixel a pen outline adds at the right and bottom. The
    // rectangle must be at least 3 pixels each way for an inside to remain.
    painter.fillRect(rect, border);
    const QRect inside = rect.adjusted(1, 1, -1, -1);
    painter.fillRect(inside, vertical(inside.top(), inside.bottom(), top, bottom));
}

// Gathers the pictures and the text of skin.ini while the draw functions run, then packs both into
// one stream. Nothing checks that a Picture= line names a picture that was added, so each draw
// function has to keep the two names equal.
class TSkinWriter
{
public:
    // The image is encoded at once, so whatever is painted on it afterwards does not reach the
    // skin. End the painter before calling this.
    void addPicture(const QString &name, const QImage &image)
    {
        m_entries.append({name, bmp(image)});
    }
    // The draw functions all append to this one stream, so a section must be written completely
    // before the next header starts. The reference is good while the writer lives.
    QTextStream &ini() { return m_ini; }

    QByteArray stream()
    {
        // Works on a copy, so the members stay as they were and a second call does not put
        // skin.ini in twice. The settings text goes in front of the pictures, and the pack is made
        // before it is compressed.
        QList<TSkinArchive::Entry> entries = m_entries;
        entries.prepend({QStringLiteral("skin.ini"), m_iniText.toUtf8()});
        return TSkinArchive::deflate(TSkinArchive::pack(entries));
    }

private:
    QList<TSkinArchive::Entry> m_entries;
    // Must stay declared before m_ini, which is constructed with its address and is destroyed
    // first.
    QString m_iniText;
    QTextStream m_ini {&m_iniText};
};

// Stacks two cells of 64 by 48 pixels, the active frame at y 0 and the inactive one at y 48, and
// writes their rectangles from the same width and height.
void drawFrame(TSkinWriter &skin)
{
    const int width = 64;
    const int height = 48;
    QImage image = canvas(width, 2 * height);
    QPainter painter(&image);
    for (bool active : {true, false}) {
        const QRect cell(0, active ? 0 : height, width, height);
        painter.fillRect(cell, active ? colors::frameBody : colors::inactiveFrameBody);
        painter.fillRect(QRect(cell.left(), cell.top(), width, frameTop),
                         captionGradient(cell.top(), active));
        painter.setPen(colors::frameOuter);
        // A one-pixel pen outline reaches one pixel past the rectangle's width and height. Taking
        // one off each keeps it on columns 0 to 63; otherwise the active cell's lower edge would
        // fall into the inactive cell.
        painter.drawRect(cell.adjusted(0, 0, -1, -1));
        painter.setPen(active ? colors::frameInner : colors::faceShadow);
        // A highlight on the second row, one pixel in from the outline on both sides so that the
        // outline stays whole.
        painter.drawLine(cell.left() + 1, cell.top() + 1, cell.right() - 1, cell.top() + 1);
        // The line that meets the client area.
        painter.setPen(colors::frameOuter);
        // Outlines the client area from just outside it: the line covers columns 3 to 60 and rows
        // 29 to 44 of the cell, and the fill below takes columns 4 to 59 and rows 30 to 43.
        painter.drawRect(QRect(cell.left() + frameSide - 1, cell.top() + frameTop - 1,
                               width - 2 * frameSide + 1, height - frameTop - frameSide + 1));
        painter.fillRect(QRect(cell.left() + frameSide, cell.top() + frameTop,
                               width - 2 * frameSide, height - frameTop - frameSide),
                         colors::face);
    }
    // Painting has to be finished before the image is encoded.
    painter.end();
    skin.addPicture(QStringLiteral("frame.bmp"), image);
    // The second margin is the 30 pixels of the caption side and the other three are 4, matching
    // the areas painted above.
    skin.ini() << "[Frame]\n"
               << "Picture=frame.bmp\n"
               << "Rect=" << rectText(QRect(0, 0, width, height)) << "\n"
               << "InactiveRect=" << rectText(QRect(0, height, width, height)) << "\n"
               << "Margins=" << frameSide << "," << frameTop << "," << frameSide << "," << frameSide
               << "\n"
               << "Font=Arial,14,bold\n"
               << "FontColor=" << colorText(colors::captionText) << "\n"
               << "InactiveFontColor=" << colorText(colors::inactiveCaptionText) << "\n"
               << "CaptionAlignment=Center\n\n";
}

// Draws one symbol in the middle of the cell. The name picks the shape, and a name that matches no
// branch gets the system menu's shape.
void drawGlyph(QPainter &painter, const QString &glyph, const QRectF &cell, const QColor &color)
{
    // Saved and restored so that the pen and the antialiasing set here do not leak into the
    // caller's painting.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    // A box of 9 by 9 around the cell's centre. The first button cell, 20 by 18 at 0,28, has its
    // centre at 10,37, so the box runs from 5.5,32.5 to 14.5,41.5. The half values put straight
    // strokes on pixel centres.
    const QRectF box = QRectF(cell.center() - QPointF(4.5, 4.5), QSizeF(9, 9));
    if (glyph == QLatin1String("close")) {
        painter.drawLine(box.topLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomLeft());
    } else if (glyph == QLatin1String("maximize")) {
        painter.drawRect(box);
        // A second line one pixel lower thickens the top edge into a caption bar.
        painter.drawLine(box.topLeft() + QPointF(0, 1), box.topRight() + QPointF(0, 1));
    } else if (glyph == QLatin1String("restore")) {
        // The front window, 6 by 6 in the lower left of the box.
        painter.drawRect(QRectF(box.left(), box.top() + 3, 6, 6));
        // The back window, shifted 3 right and 3 up. It is an open line that leaves out the part
        // behind the front window, since nothing is filled to cover it.
        painter.drawPolyline(QList<QPointF> {
            box.topLeft() + QPointF(3, 3), box.topLeft() + QPointF(3, 0), box.topRight(),
            box.topRight() + QPointF(0, 6), box.topRight() + QPointF(-3, 6)});
    } else if (glyph == QLatin1String("minimize")) {
        painter.drawLine(box.bottomLeft(), box.bottomRight());
    } else if (glyph == QLatin1String("rollup")) {
        painter.drawLine(box.topLeft(), box.topRight());
        // An upward chevron under the line: its arms start one pixel above the box's bottom
        // corners and meet 3.5 pixels below its top.
        painter.drawPolyline(QList<QPointF> {box.bottomLeft() - QPointF(0, 1),
                                             QPointF(box.center().x(), box.top() + 3.5),
                                             box.bottomRight() - QPointF(0, 1)});
    } else {
        // The system menu: a small window with its own caption bar.
        painter.drawRect(box);
        painter.fillRect(QRectF(box.left(), box.top(), box.width(), 3), color);
    }
    painter.restore();
}

void drawCaption(TSkinWriter &skin)
{
    // These names choose the shape in drawGlyph() and also become the section names. A new name
    // adds a row by itself but needs its own branch in drawGlyph().
    const QStringList glyphs
        = {QStringLiteral("close"),    QStringLiteral("maximize"), QStringLiteral("restore"),
           QStringLiteral("minimize"), QStringLiteral("rollup"),   QStringLiteral("systemmenu")};
    // These are the keys written to skin.ini, and the loop below compares against them to choose
    // the colours. Rename one in both places.
    const QStringList states = {QStringLiteral("Rect"), QStringLiteral("HotRect"),
                                QStringLiteral("DownRect"), QStringLiteral("InactiveRect")};
    const int stripWidth = 32;
    // The wider of the two parts decides: two strips need 32 * 2 + 2 = 66 pixels, four button
    // states need 4 * (20 + 2) = 88, so the picture is 88 wide.
    const int width
        = qMax(stripWidth * 2 + cellGap, int(states.size()) * (captionButton.width() + cellGap));
    const int buttonsTop = captionBarHeight + cellGap;
    QImage image
        = canvas(width, buttonsTop + int(glyphs.size()) * (captionButton.height() + cellGap));
    QPainter painter(&image);

    // The caption bar's own strip, active then inactive; the bar sits frameSide below the frame
    // top.
    for (bool active : {true, false}) {
        const QRect strip(active ? 0 : stripWidth + cellGap, 0, stripWidth, captionBarHeight);
        // The strip starts at y 0, so the gradient starts at -4 and ends at 26. Its first row thus
        // has the colour of the frame's fifth row, where the bar begins.
        painter.fillRect(strip, captionGradient(strip.top() - frameSide, active));
    }
    skin.ini() << "[Caption]\n"
               << "Picture=caption.bmp\n"
               << "Rect=" << rectText(QRect(0, 0, stripWidth, captionBarHeight)) << "\n"
               << "InactiveRect="
               << rectText(QRect(stripWidth + cellGap, 0, stripWidth, captionBarHeight)) << "\n"
               << "Stretch=Horizontal\n\n";

    for (qsizetype row = 0; row < glyphs.size(); ++row) {
        const QString &glyph = glyphs.at(row);
        skin.ini() << "[CaptionButton." << glyph << "]\nPicture=caption.bmp\n";
        for (qsizetype column = 0; column < states.size(); ++column) {
            // One row per glyph and one column per state, under the strips. The first row starts
            // at y 28, so its gradient starts at 28 - 4 - 4 = 20, which puts the button 8 pixels
            // below the frame's top.
            const QRect cell(int(column) * (captionButton.width() + cellGap),
                             buttonsTop + int(row) * (captionButton.height() + cellGap),
                             captionButton.width(), captionButton.height());
            // The hot and down states are drawn on the active caption's colours; the last column
            // alone uses the inactive ones.
            const bool active = states.at(column) != QLatin1String("InactiveRect");
            // Same gradient as the bar behind the button, so the cell blends in.
            painter.fillRect(cell,
                             captionGradient(cell.top() - captionButtonTop - frameSide, active));
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath rounded;
            // Pulled in by half a pixel on each side, so the smooth edge stays inside the cell and
            // does not reach the gap.
            rounded.addRoundedRect(QRectF(cell).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
            // The normal and inactive states get no plate. Except for the solid close colour, the
            // plates are translucent, so the gradient must already be painted beneath them.
            if (states.at(column) == QLatin1String("HotRect"))
                painter.fillPath(rounded,
                                 glyph == QLatin1String("close") ? colors::closeHot
                                                                 : QColor(255, 255, 255, 48));
            else if (states.at(column) == QLatin1String("DownRect"))
                painter.fillPath(rounded, QColor(0, 0, 0, 64));
            painter.setRenderHint(QPainter::Antialiasing, false);
            drawGlyph(painter, glyph, cell,
                      active ? colors::captionText : colors::inactiveCaptionText);
            skin.ini() << states.at(column) << "=" << rectText(cell) << "\n";
        }
        skin.ini() << "\n";
    }
    painter.end();
    skin.addPicture(QStringLiteral("caption.bmp"), image);
}

// Cells of the controls picture, one row per part, one column per state.
class TControlSheet
{
public:
    // Five columns are as many as the button row uses. The 160 pixels are a ceiling for all rows
    // with their gaps; the present ones take 26 + 18 + 20 + 30 + 14 = 108. Raise it before adding
    // rows that would pass it, as painting beyond the image is cut off.
    TControlSheet()
        : m_image(canvas(5 * (cellWidth + cellGap), 160))
        , m_painter(&m_image)
    { }

    // Gives a place in the current row without moving on, so the states of a part are asked for
    // one after another. The height may be less than the row's, as for the gauge's bar.
    QRect cell(int column, int height)
    {
        return QRect(column * (cellWidth + cellGap), m_rowTop, cellWidth, height);
    }
    // Pass the height of the tallest cell in the row, or the next row overlaps it.
    void nextRow(int height) { m_rowTop += height + cellGap; }
    QPainter &painter() { return m_painter; }
    // Ends the painting and cuts off the unused rows below the last one. The painter cannot be
    // used on the sheet after this, so it comes last.
    QImage finish()
    {
        m_painter.end();
        return m_image.copy(0, 0, m_image.width(), m_rowTop);
    }

private:
    // Declared before the painter, which is opened on it during construction and must be destroyed
    // before it.
    QImage m_image;
    QPainter m_painter;
    int m_rowTop = 0;
};

// Each block places its cells, paints them, writes their rectangles to skin.ini and then moves to
// the next row. Cells must be fetched before nextRow(), because their position depends on the rows
// so far.
void drawControls(TSkinWriter &skin)
{
    TControlSheet sheet;
    QPainter &painter = sheet.painter();
    QTextStream &ini = skin.ini();

    // Panel: a raised face.
    {
        const int height = 24;
        const QRect cell = sheet.cell(0, height);
        painter.fillRect(cell, colors::face);
        painter.setPen(colors::faceLight);
        painter.drawLine(cell.topLeft(), cell.topRight());
        painter.drawLine(cell.topLeft(), cell.bottomLeft());
        // Drawn after the light lines, so the two corners where they meet, top right and bottom
        // left, end up in the shadow colour.
        painter.setPen(colors::faceShadow);
        painter.drawLine(cell.bottomLeft(), cell.bottomRight());
        painter.drawLine(cell.topRight(), cell.bottomRight());
        ini << "[Panel]\nPicture=controls.bmp\nRect=" << rectText(cell) << "\nMargins=2,2,2,2\n"
            << "Stretch=Both\nFont=Arial,12\nFontColor=" << colorText(colors::text) << "\n\n";
        sheet.nextRow(height);
    }
    // Label: a quiet inset plate the text sits on.
    {
        const QRect cell = sheet.cell(0, labelHeight);
        box(painter, cell, colors::labelBorder, colors::labelFace.lighter(104), colors::labelFace);
        ini << "[Label]\nPicture=controls.bmp\nRect=" << rectText(cell) << "\nMargins=3,3,3,3\n"
            << "Stretch=Horizontal\nFont=Arial,14\nFontColor=" << colorText(colors::text) << "\n\n";
        sheet.nextRow(labelHeight);
    }
    // Edit: white field; the focused one has the accent border.
    {
        const QRect normal = sheet.cell(0, editHeight);
        const QRect focused = sheet.cell(1, editHeight);
        const QRect disabled = sheet.cell(2, editHeight);
        // The same colour at top and bottom makes the gradient a flat fill.
        box(painter, normal, colors::controlBorder, colors::editFace, colors::editFace);
        box(painter, focused, colors::focusBorder, colors::editFace, colors::editFace);
        box(painter, disabled, colors::disabledBorder, colors::disabledFace, colors::disabledFace);
        ini << "[Edit]\nPicture=controls.bmp\nRect=" << rectText(normal)
            << "\nFocusedRect=" << rectText(focused) << "\nDisabledRect=" << rectText(disabled)
            << "\nMargins=3,3,3,3\nStretch=Horizontal\nFont=Arial,14\nFontColor="
            << colorText(colors::text) << "\n\n";
        sheet.nextRow(editHeight);
    }
    // Button: normal, hot, down, focused, disabled.
    {
        const QRect normal = sheet.cell(0, buttonHeight);
        const QRect hot = sheet.cell(1, buttonHeight);
        const QRect down = sheet.cell(2, buttonHeight);
        const QRect focused = sheet.cell(3, buttonHeight);
        const QRect disabled = sheet.cell(4, buttonHeight);
        box(painter, normal, colors::controlBorder, colors::buttonTop, colors::buttonBottom);
        box(painter, hot, colors::hotBorder, colors::faceLight, colors::buttonBottom.lighter(103));
        box(painter, down, colors::focusBorder, colors::buttonDownTop, colors::buttonDownBottom);
        box(painter, focused, colors::focusBorder, colors::buttonTop, colors::buttonBottom);
        painter.setPen(colors::hotBorder.lighter(150));
        // A second ring directly inside the border, over columns 1 to 30 and rows 1 to 26 of the
        // 32 by 28 cell. It has to follow box(), which would paint over it.
        painter.drawRect(focused.adjusted(1, 1, -2, -2));
        box(painter, disabled, colors::disabledBorder, colors::disabledFace, colors::disabledFace);
        ini << "[Button]\nPicture=controls.bmp\nRect=" << rectText(normal)
            << "\nHotRect=" << rectText(hot) << "\nDownRect=" << rectText(down)
            << "\nFocusedRect=" << rectText(focused) << "\nDisabledRect=" << rectText(disabled)
            << "\nMargins=4,4,4,4\nStretch=Horizontal\nFont=Arial,14\nFontColor="
            << colorText(colors::text) << "\n\n";
        sheet.nextRow(buttonHeight);
    }
    // Gauge: the track, and the bar that fills it.
    {
        const QRect track = sheet.cell(0, gaugeHeight);
        // Shares the track's row but is 8 pixels high, so the row still advances by the track's
        // 12.
        const QRect bar = sheet.cell(1, gaugeHeight - 2 * gaugeInset);
        // The top is slightly darker than the bottom, which makes the track look sunken.
        box(painter, track, colors::controlBorder, colors::gaugeTrack.darker(104),
            colors::gaugeTrack);
        painter.fillRect(bar,
                         vertical(bar.top(), bar.bottom(), colors::gaugeTop, colors::gaugeBottom));
        ini << "[Gauge]\nPicture=controls.bmp\nRect=" << rectText(track)
            << "\nProgressRect=" << rectText(bar) << "\nMargins=" << gaugeInset << "," << gaugeInset
            << "," << gaugeInset << "," << gaugeInset
            << "\nStretch=Horizontal\nFont=Arial,14\nFontColor=" << colorText(colors::text)
            << "\n\n";
        sheet.nextRow(gaugeHeight);
    }
    // The message box's text: a font and no picture.
    ini << "[StdLabel]\nFont=Arial,14\nFontColor=" << colorText(colors::text) << "\n\n";

    skin.addPicture(QStringLiteral("controls.bmp"), sheet.finish());
}

void drawMenus(TSkinWriter &skin)
{
    const int itemHeight = 20;
    QTextStream &ini = skin.ini();

    // The left cell is the normal item and needs no painting, since the canvas already has the
    // menu colour. The hot cell alone is drawn.
    QImage items = canvas(2 * (cellWidth + cellGap), itemHeight, colors::menuFace);
    {
        // The inner block destroys the painter, and so ends the painting, before the picture is
        // encoded.
        QPainter painter(&items);
        const QRect hot(cellWidth + cellGap, 0, cellWidth, itemHeight);
        box(painter, hot, colors::hotBorder, colors::menuHotTop, colors::menuHotBottom);
    }
    skin.addPicture(QStringLiteral("menuitem.bmp"), items);
    // These rectangles repeat the geometry used for painting above; change both together.
    ini << "[Menu]\nPicture=menuitem.bmp\nRect=" << rectText(QRect(0, 0, cellWidth, itemHeight))
        << "\nHotRect=" << rectText(QRect(cellWidth + cellGap, 0, cellWidth, itemHeight))
        << "\nMargins=2,2,2,2\nStretch=Horizontal\nFont=Arial,14\nFontColor="
        << colorText(colors::text) << "\nItemHeight=" << itemHeight << "\n\n";

    // Three cells 34 pixels apart: normal, left as the plain fill, then hot, then down.
    QImage bar = canvas(3 * (cellWidth + cellGap), itemHeight, colors::face);
    {
        QPainter painter(&bar);
        box(painter, QRect(cellWidth + cellGap, 0, cellWidth, itemHeight), colors::hotBorder,
            colors::menuHotTop, colors::menuHotBottom);
        box(painter, QRect(2 * (cellWidth + cellGap), 0, cellWidth, itemHeight),
            colors::focusBorder, colors::buttonDownTop, colors::buttonDownBottom);
    }
    skin.addPicture(QStringLiteral("menubar.bmp"), bar);
    ini << "[MenuBar]\nPicture=menubar.bmp\nRect=" << rectText(QRect(0, 0, cellWidth, itemHeight))
        << "\nHotRect=" << rectText(QRect(cellWidth + cellGap, 0, cellWidth, itemHeight))
        << "\nDownRect=" << rectText(QRect(2 * (cellWidth + cellGap), 0, cellWidth, itemHeight))
        << "\nMargins=2,2,2,2\nStretch=Horizontal\nFont=Arial,14\nFontColor="
        << colorText(colors::text) << "\n\n";
}

void drawWindows(TSkinWriter &skin)
{
    // All three pictures hold a single square cell, so each Rect covers the whole picture.
    const int size = 24;
    QTextStream &ini = skin.ini();

    QImage popup = canvas(size, size, colors::menuFace);
    {
        QPainter painter(&popup);
        painter.setPen(colors::controlBorder);
        painter.drawRect(0, 0, size - 1, size - 1);
        painter.setPen(colors::faceLight);
        // A light ring inside the border: 24 - 3 = 21 makes the outline cover pixels 1 to 22. With
        // the border that is two rings, as the popup's margins of 2 say; the hint has one ring and
        // margins of 1.
        painter.drawRect(1, 1, size - 3, size - 3);
    }
    skin.addPicture(QStringLiteral("popup.bmp"), popup);
    ini << "[Popup]\nPicture=popup.bmp\nRect=0,0," << size << "," << size
        << "\nMargins=2,2,2,2\n\n";

    QImage hint = canvas(size, size, colors::hintFace);
    {
        QPainter painter(&hint);
        painter.setPen(colors::hintBorder);
        painter.drawRect(0, 0, size - 1, size - 1);
    }
    skin.addPicture(QStringLiteral("hint.bmp"), hint);
    ini << "[Hint]\nPicture=hint.bmp\nRect=0,0," << size << "," << size
        << "\nMargins=1,1,1,1\nFont=Arial,12\nFontColor=" << colorText(colors::text) << "\n\n";

    // A barely there weave, so large client areas do not look like a hole.
    QImage background = canvas(size, size, colors::face);
    // Darkens diagonals that lie 6 pixels apart. Because 24 is a multiple of 6 they run on across
    // tile edges: pixel 23,1 is dark and so is 0,0 of the tile to its right. Keep the size a
    // multiple of 6, or seams appear.
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if ((x + y) % 6 == 0)
                background.setPixelColor(x, y, colors::face.darker(102));
        }
    }
    skin.addPicture(QStringLiteral("background.bmp"), background);
    ini << "[Background]\nPicture=background.bmp\nRect=0,0," << size << "," << size
        << "\nStretch=Tile\n\n";
}

// The calls fix the order of the sections and pictures in the skin. The general section is written
// first, and stream() comes last because it packs what has been gathered by then.
QByteArray generate()
{
    TSkinWriter skin;
    skin.ini() << "; Tarnwick's own skin, drawn by tarnwick_skin_generator.\n"
               << "[Skin]\nName=Tarnwick Slate\nMinimumWindowWidth=200\n\n";
    drawFrame(skin);
    drawCaption(skin);
    drawControls(skin);
    drawMenus(skin);
    drawWindows(skin);
    return skin.stream();
}

} // namespace

int main(int argc, char *argv[])
{
    // Built before the count is checked, because Qt takes the options it knows out of argc and
    // argv. What remains must be the program name and one path.
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <stored skin file to write>\n", argv[0]);
        return 2;
    }
    try {
        // QSaveFile writes to a temporary file and replaces the target at commit(). If opening,
        // drawing or writing fails, the skin file already there stays as it was.
        QSaveFile file(QString::fromLocal8Bit(argv[1]));
        // Evaluated left to right and stopped at the first failure, so nothing is drawn when the
        // file cannot be opened and nothing is committed after a failed write.
        if (!file.open(QIODevice::WriteOnly) || file.write(generate()) < 0 || !file.commit()) {
            std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(file.errorString()));
            return 1;
        }
    } catch (const TFailure &failure) {
        // Reached when a picture cannot be encoded. It exits with 1 like a file error, while wrong
        // usage gives 2, so a build step sees either as a failure.
        std::fprintf(stderr, "%s\n", qPrintable(failure.message()));
        return 1;
    }
    return 0;
}
