/*
 * Turns one section of a skin's ini into a checked part and paints that part at any size.
 * fromIni() copies the section's values, finds the picture, then reads state rectangles, margins,
 * stretch mode and font, throwing on the first faulty one. The drawing relies on those checks:
 * each stored rectangle lies inside the picture, and a part with a picture has a Normal one to
 * fall back on. draw() then either tiles the state's cell or cuts it into nine pieces.
 */
#include "SkinPart.h"

#include "SkinFont.h"
#include "SkinIni.h"
#include "core/Failure.h"

#include <QPainter>
#include <QPixmap>

namespace {

struct TStateKey
{
    TSkinPart::State state;
    const char *key;
};

// Looked up in the section's values as written here; they are lower case, like the keys value()
// looks up. The order does not matter.
const TStateKey stateKeys[] = {
    {TSkinPart::State::Normal, "rect"},           {TSkinPart::State::Hot, "hotrect"},
    {TSkinPart::State::Down, "downrect"},         {TSkinPart::State::Focused, "focusedrect"},
    {TSkinPart::State::Disabled, "disabledrect"}, {TSkinPart::State::Inactive, "inactiverect"},
    {TSkinPart::State::Progress, "progressrect"},
};

// Gives one number per field, however many there are, so the list may be shorter than count when
// *ok is false. "1, 2,x,4" gives 1, 2, 0, 4 and false, since a field that is no integer reads as
// 0; a negative number or a wrong count also gives false.
QList<int> numbers(const QString &text, int count, bool *ok)
{
    const QStringList fields = text.split(QLatin1Char(','));
    QList<int> result;
    *ok = fields.size() == count;
    for (const QString &field : fields) {
        bool fieldOk = false;
        result.append(field.trimmed().toInt(&fieldOk));
        *ok = *ok && fieldOk && result.last() >= 0;
    }
    return result;
}

[[noreturn]] void badValue(const QString &section, const QString &key, const QString &value)
{
    throw TFailure(
        QStringLiteral("The skin's ini: [%1] %2=%3 is not a valid value").arg(section, key, value));
}

// The colour of every pixel of the picture's area, when they all have one and it is opaque.
std::optional<QColor> uniformColour(const QImage &picture, const QRect &area)
{
    // The area must not be empty and must lie in the picture; draw() drops empty cells before it
    // asks.
    const QRgb first = picture.pixel(area.topLeft());
    if (qAlpha(first) != 255)
        return std::nullopt;
    // A patterned cell is left at its first differing pixel, but a plain one is read whole each
    // time it is drawn.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (picture.pixel(x, y) != first)
                return std::nullopt;
        }
    }
    // fromRgb() ignores the alpha, which loses nothing as only opaque colours get here.
    return QColor::fromRgb(first);
}

} // namespace

TSkinPart TSkinPart::fromIni(const TSkinIni &ini, const QString &section,
                             const QHash<QString, QImage> &pictures)
{
    TSkinPart part;
    part.name = section.toLower();
    part.values = ini.section(section);
    const auto &values = part.values;

    const QString pictureName = values.value(QStringLiteral("picture"));
    if (!pictureName.isEmpty()) {
        // The pictures are keyed by lower-case name, so the ini may write the name in any case. A
        // section naming no picture is valid and carries just its values.
        if (!pictures.contains(pictureName.toLower()))
            throw TFailure(
                QStringLiteral("The skin's ini: [%1] names the picture \"%2\", which the "
                               "stored skin does not hold")
                    .arg(section, pictureName));
        part.picture = pictures.value(pictureName.toLower());
    }

    for (const TStateKey &stateKey : stateKeys) {
        const QString key = QLatin1String(stateKey.key);
        if (!values.contains(key))
            continue;
        bool ok = false;
        const QList<int> n = numbers(values.value(key), 4, &ok);
        // value() gives 0 for a missing entry, so a short list can be read before ok is tested.
        // The numbers are left, top, width and height: "10,0,20,22" covers columns 10 to 29.
        const QRect rect(n.value(0), n.value(1), n.value(2), n.value(3));
        // Needs the picture loaded above. Without one its area is empty and contains nothing, so a
        // state rectangle in such a section is refused.
        if (!ok || rect.isEmpty() || !part.picture.rect().contains(rect))
            badValue(section, key, values.value(key));
        part.rects.insert(stateKey.state, rect);
    }
    // rect() falls back on Normal for states without a rectangle of their own, so a picture
    // without it could not be drawn.
    if (part.hasPicture() && !part.rects.contains(State::Normal))
        throw TFailure(
            QStringLiteral("The skin's ini: [%1] has a picture but no Rect").arg(section));

    if (values.contains(QStringLiteral("margins"))) {
        bool ok = false;
        const QList<int> n = numbers(values.value(QStringLiteral("margins")), 4, &ok);
        if (!ok)
            badValue(section, QStringLiteral("margins"), values.value(QStringLiteral("margins")));
        // Indexing is allowed here because ok guarantees four entries, in the order left, top,
        // right, bottom.
        part.margins = QMargins(n[0], n[1], n[2], n[3]);
    }

    const QString stretch
        = values.value(QStringLiteral("stretch"), QStringLiteral("both")).toLower();
    if (stretch == QLatin1String("both"))
        part.stretch = Stretch::Both;
    else if (stretch == QLatin1String("horizontal"))
        part.stretch = Stretch::Horizontal;
    else if (stretch == QLatin1String("tile"))
        part.stretch = Stretch::Tile;
    else
        badValue(section, QStringLiteral("stretch"), stretch);

    if (values.contains(QStringLiteral("font"))) {
        QFont font;
        if (!TSkinFont::parse(values.value(QStringLiteral("font")), &font))
            badValue(section, QStringLiteral("font"), values.value(QStringLiteral("font")));
        part.font = font;
    }
    // Unlike the values above, an unreadable colour does not throw: fontColor stays invalid, and
    // users test isValid().
    part.fontColor = part.colorValue(QStringLiteral("fontcolor"), QColor());
    return part;
}

QString TSkinPart::value(const QString &key, const QString &fallback) const
{
    // A key present with an empty value gives the empty text, not the fallback.
    return values.value(key.toLower(), fallback);
}

int TSkinPart::intValue(const QString &key, int fallback) const
{
    bool ok = false;
    const int result = value(key).toInt(&ok);
    // A missing key and a text such as "12px" both end in the fallback.
    return ok ? result : fallback;
}

QColor TSkinPart::colorValue(const QString &key, const QColor &fallback) const
{
    const QColor color = QColor::fromString(value(key));
    return color.isValid() ? color : fallback;
}

void TSkinPart::draw(QPainter &painter, const QRect &target, State state, bool withCentre) const
{
    draw(painter, target, state, margins, withCentre);
}

void TSkinPart::draw(QPainter &painter, const QRect &target, State state, const QMargins &fixed,
                     bool withCentre) const
{
    if (!hasPicture() || target.isEmpty())
        return;
    const QRect source = rect(state);
    // Tiling repeats the whole cell from the target's top left corner; margins and withCentre play
    // no part.
    if (stretch == Stretch::Tile) {
        painter.drawTiledPixmap(target, QPixmap::fromImage(picture.copy(source)));
        return;
    }

    // Margins larger than the target would overlap; shrink them evenly.
    const int left = qMin(fixed.left(), target.width() / 2);
    // The second border takes at most what the first left. With borders of 8 and 8 on a target 11
    // wide, left is 5 and right 6, so they meet without overlapping.
    const int right = qMin(fixed.right(), target.width() - left);
    const int top = qMin(fixed.top(), target.height() / 2);
    const int bottom = qMin(fixed.bottom(), target.height() - top);

    // Cut with the full borders even when the target's were shrunk, so a border is squeezed rather
    // than cropped. Each array holds the four edges of three columns: a cell at 10, 20 wide, with
    // borders of 4 gives 10, 14, 26, 30.
    const int sourceX[4] = {source.left(), source.left() + fixed.left(),
                            source.right() + 1 - fixed.right(), source.right() + 1};
    const int sourceY[4] = {source.top(), source.top() + fixed.top(),
                            source.bottom() + 1 - fixed.bottom(), source.bottom() + 1};
    const int targetX[4]
        = {target.left(), target.left() + left, target.right() + 1 - right, target.right() + 1};
    const int targetY[4]
        = {target.top(), target.top() + top, target.bottom() + 1 - bottom, target.bottom() + 1};

    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            if (row == 1 && column == 1 && !withCentre)
                continue;
            // This constructor takes the last pixel inside, hence the - 1. A column without width
            // ends one pixel before its start, which isEmpty() recognises.
            const QRect from(QPoint(sourceX[column], sourceY[row]),
                             QPoint(sourceX[column + 1] - 1, sourceY[row + 1] - 1));
            const QRect to(QPoint(targetX[column], targetY[row]),
                           QPoint(targetX[column + 1] - 1, targetY[row + 1] - 1));
            // Drops the strips of zero margins, and a middle with no room left between the
            // borders.
            if (from.isEmpty() || to.isEmpty())
                continue;
            // A cell of one colour (a panel's face) is filled: stretching its picture over a
            // large area costs many times more, and the same pixels come out.
            if (const std::optional<QColor> colour = uniformColour(picture, from);
                colour && from.size() != to.size())
                painter.fillRect(to, *colour);
            else
                painter.drawImage(to, picture, from);
        }
    }
}
