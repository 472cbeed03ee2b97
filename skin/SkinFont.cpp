#include "SkinFont.h"

#include <QFontMetrics>
#include <QHash>

QFont TSkinFont::fromCellHeight(const QString &family, int cellHeight, bool bold)
{
    static QHash<QString, int> pixelSizes;
    const QString key = QStringLiteral("%1/%2/%3").arg(family).arg(cellHeight).arg(bold);

    QFont font(family);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    auto found = pixelSizes.constFind(key);
    if (found == pixelSizes.constEnd()) {
        // The largest pixel size whose cell still fits; metric-compatible substitutes make this
        // the same size the original face would give.
        int pixelSize = 1;
        for (int candidate = cellHeight; candidate >= 1; --candidate) {
            font.setPixelSize(candidate);
            if (QFontMetrics(font).height() <= cellHeight) {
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
