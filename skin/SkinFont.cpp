#include "SkinFont.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>

#include <cmath>

namespace {

// A face's ascent and descent per pixel of size. Qt's cell is the two rounded to whole pixels
// and added, so the cell of any size can be worked out from one size of the face, without
// loading the face at every size tried. Loading one costs as much as matching it through the
// system's font configuration again.
struct TFaceProportions
{
    qreal ascent = 0;
    qreal descent = 0;
    // A face whose metrics come rounded (hinted, or a bitmap face) does not scale linearly.
    bool scales = false;
};

// What a usual sans-serif face gives, for the first guess at a face not measured yet.
constexpr TFaceProportions usualProportions {0.905, 0.212, true};

// How far a scaled metric may lie from Qt's own: both are rounded to 1/64 of a pixel.
constexpr qreal tolerance = 1.0 / 16;

int cellOf(QFont font, int pixelSize)
{
    font.setPixelSize(pixelSize);
    return QFontMetrics(font).height();
}

// The cell a size gives by the proportions, or -1 when a metric lands too near the middle of a
// pixel to tell which way Qt rounds it.
int predictedCell(const TFaceProportions &proportions, int pixelSize)
{
    int cell = 0;
    for (const qreal metric : {proportions.ascent, proportions.descent}) {
        const qreal scaled = metric * pixelSize;
        if (std::abs(scaled - std::floor(scaled) - 0.5) < tolerance)
            return -1;
        cell += int(std::floor(scaled + 0.5));
    }
    return cell;
}

int largestFittingSize(const TFaceProportions &proportions, int cellHeight)
{
    int size = cellHeight;
    while (size > 1 && predictedCell(proportions, size) > cellHeight)
        --size;
    return size;
}

TFaceProportions measure(QFont font, int pixelSize)
{
    font.setPixelSize(pixelSize);
    const QFontMetricsF metrics(font);
    const bool rounded = metrics.ascent() == std::floor(metrics.ascent())
        && metrics.descent() == std::floor(metrics.descent());
    return {metrics.ascent() / pixelSize, metrics.descent() / pixelSize, !rounded};
}

} // namespace

QFont TSkinFont::fromCellHeight(const QString &family, int cellHeight, bool bold)
{
    static QHash<QString, int> pixelSizes;
    static QHash<QString, TFaceProportions> faces;
    const QString face = QStringLiteral("%1/%2").arg(family).arg(bold);
    const QString key = QStringLiteral("%1/%2").arg(face).arg(cellHeight);

    QFont font(family);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    auto found = pixelSizes.constFind(key);
    if (found == pixelSizes.constEnd()) {
        auto proportions = faces.constFind(face);
        if (proportions == faces.constEnd()) {
            // Measured at the size a usual face would take, which is likely the one needed.
            proportions = faces.insert(
                face, measure(font, largestFittingSize(usualProportions, cellHeight)));
        }
        // The largest pixel size whose cell still fits; metric-compatible substitutes make this
        // the same size the original face would give. Where the proportions cannot tell, the
        // face itself is asked.
        int pixelSize = 1;
        for (int candidate = cellHeight; candidate >= 1; --candidate) {
            const int predicted = proportions->scales ? predictedCell(*proportions, candidate) : -1;
            const int cell = predicted >= 0 ? predicted : cellOf(font, candidate);
            if (cell <= cellHeight) {
                pixelSize = candidate;
                break;
            }
        }
        found = pixelSizes.insert(key, pixelSize);
    }
    font.setPixelSize(*found);
    return font;
}

QFont TSkinFont::fallback()
{
    return fromCellHeight(QStringLiteral("Arial"), 14, false);
}

bool TSkinFont::parse(const QString &text, QFont *font)
{
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() < 2 || fields.size() > 3)
        return false;
    bool ok = false;
    const int cellHeight = fields.at(1).trimmed().toInt(&ok);
    if (!ok || cellHeight <= 0 || fields.at(0).trimmed().isEmpty())
        return false;
    const QString weight = fields.size() == 3 ? fields.at(2).trimmed().toLower() : QString();
    if (!weight.isEmpty() && weight != QLatin1String("bold") && weight != QLatin1String("regular"))
        return false;
    *font = fromCellHeight(fields.at(0).trimmed(), cellHeight, weight == QLatin1String("bold"));
    return true;
}
