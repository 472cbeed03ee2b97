#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QMargins>
#include <QRect>
#include <QString>

#include <optional>

class QPainter;
class TSkinIni;

// One named part of the skin ("button", "frame", ...): the cells of its picture for each state,
// how the picture stretches, and its font.
struct TSkinPart
{
    enum class State { Normal, Hot, Down, Focused, Disabled, Inactive, Progress };
    // Horizontal: the picture keeps its height, so a control takes it.
    enum class Stretch { Both, Horizontal, Tile };

    // Reads the section of the ini named after the part; throws TFailure on a faulty value.
    static TSkinPart fromIni(const TSkinIni &ini, const QString &section,
                             const QHash<QString, QImage> &pictures);

    bool hasPicture() const { return !picture.isNull(); }
    bool stretchesOnlyHorizontally() const { return stretch == Stretch::Horizontal; }
    bool hasState(State state) const { return rects.contains(state); }
    QRect rect(State state) const { return rects.value(state, rects.value(State::Normal)); }
    int pictureHeight() const { return rect(State::Normal).height(); }

    QString value(const QString &key, const QString &fallback = {}) const;
    int intValue(const QString &key, int fallback) const;
    QColor colorValue(const QString &key, const QColor &fallback) const;

    // Nine-slice: the margins stay as they are, the rest stretches (or tiles) over the target.
    void draw(QPainter &painter, const QRect &target, State state = State::Normal,
              bool withCentre = true) const;
    // The same with other fixed borders than the part's own.
    void draw(QPainter &painter, const QRect &target, State state, const QMargins &fixed,
              bool withCentre = true) const;

    QString name;
    QImage picture;
    QMap<State, QRect> rects;
    QMargins margins;
    Stretch stretch = Stretch::Both;
    std::optional<QFont> font;
    QColor fontColor;
    QHash<QString, QString> values;
};
