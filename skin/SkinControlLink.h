#pragma once

#include "SkinData.h"

#include <QColor>
#include <QFont>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

// What every skinned control shares: its skin data, the name of its skin part, whether it takes
// the part's font, and the height it was designed with.
class TSkinControlLink
{
public:
    explicit TSkinControlLink(const QString &partName);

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
    void applyFont(QWidget *control, int textRole) const;
    // With skin data given, the control takes skinnedHeight, or its designed height when that
    // is 0.
    void applyHeight(QWidget *control, int skinnedHeight);

private:
    QPointer<TSkinData> m_data;
    QMetaObject::Connection m_connection;
    QString m_partName;
    bool m_useSkinFont = true;
    int m_designedHeight = -1;
};
