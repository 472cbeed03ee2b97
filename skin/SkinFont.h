#pragma once

#include <QFont>
#include <QString>

// Skin fonts are given by the height of their character cell in pixels (ascent plus descent),
// which is not the pixel size Qt asks for; this finds the pixel size that gives that cell.
class TSkinFont
{
public:
    static QFont fromCellHeight(const QString &family, int cellHeight, bool bold);
    // The controls' own font when the skin gives none: "Arial", cell height 14, regular.
    static QFont fallback();
    // "Family,cell height[,bold]"; returns false when the text is not of that form.
    static bool parse(const QString &text, QFont *font);
};
