#pragma once

#include "SkinData.h"

#include <QColor>
#include <QFont>
#include <QMetaObject>
#include <QPalette>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

// How a skinned control's height follows its skin picture, once it has skin data.
enum class TSkinHeightRule {
    // The control keeps the height its form or layout gives it.
    Free,
    // The picture's height when the picture stretches only horizontally, else the designed one.
    HorizontalPicture,
    // The picture's height whenever there is a picture, else the designed one.
    Picture,
};

// What every skinned control shares: its skin data, the name of its skin part, whether it takes
// the part's font, and the height it was designed with.
class TSkinControlLink
{
public:
    TSkinControlLink(const QString &partName, QPalette::ColorRole textRole,
                     TSkinHeightRule heightRule);

    TSkinData *skinData() const { return m_data; }
    // Re-applies the skin through applySkin now and whenever the skin changes.
    void setSkinData(QWidget *control, TSkinData *data, const std::function<void()> &applySkin);

    QString partName() const { return m_partName; }
    void setPartName(const QString &name) { m_partName = name; }
    bool useSkinFont() const { return m_useSkinFont; }
    void setUseSkinFont(bool on) { m_useSkinFont = on; }

    // The part of the loaded skin, or nullptr.
    const TSkinPart *part() const;
    // The part's picture cell, or nullptr when the skin gives this control no picture.
    const TSkinPart *picturePart() const;

    QFont font() const;
    QColor fontColor(const QColor &fallback) const;
    // Sets the control's font and the colour of the palette role its text is drawn in.
    void applyFont(QWidget *control) const;
    // Sizes the control by its height rule.
    void applyHeight(QWidget *control);

private:
    QPointer<TSkinData> m_data;
    QMetaObject::Connection m_connection;
    QString m_partName;
    QPalette::ColorRole m_textRole;
    TSkinHeightRule m_heightRule;
    bool m_useSkinFont = true;
    int m_designedHeight = -1;
};
