#pragma once

#include "SkinControlLink.h"

#include <QPainter>
#include <QWidget>

// The base of every skinned control: its link to the skin, and the settings the window's
// description gives by name (the skin part, whether to take the part's font). A control says
// only what is its own: its part, its text's palette role, its height rule, and how it draws.
template<typename Widget> class TSkinControl : public Widget
{
public:
    TSkinData *skinData() const { return m_link.skinData(); }
    // Applies the skin now and again whenever it changes.
    void setSkinData(TSkinData *data)
    {
        m_link.setSkinData(this, data, [this] { applySkin(); });
    }
    QString skinPart() const { return m_link.partName(); }
    void setSkinPart(const QString &name)
    {
        m_link.setPartName(name);
        applySkin();
    }
    bool useSkinFont() const { return m_link.useSkinFont(); }
    void setUseSkinFont(bool on)
    {
        m_link.setUseSkinFont(on);
        applySkin();
    }

protected:
    TSkinControl(QWidget *parent, const QString &partName, QPalette::ColorRole textRole,
                 TSkinHeightRule heightRule)
        : Widget(parent)
        , m_link(partName, textRole, heightRule)
    {
        m_link.applyFont(this);
    }

    // The part's picture cell, or nullptr when the skin gives this control no picture.
    const TSkinPart *picturePart() const { return m_link.picturePart(); }

    // Draws the control in its skin picture.
    virtual void paintSkinned(QPainter &painter, const TSkinPart &picture) = 0;

    // Without a picture the control paints as the plain widget does.
    void paintEvent(QPaintEvent *event) override
    {
        const TSkinPart *picture = picturePart();
        if (!picture) {
            Widget::paintEvent(event);
            return;
        }
        QPainter painter(this);
        paintSkinned(painter, *picture);
    }

    // Takes the part's font and height and repaints; a control that follows its picture in
    // more ways extends this.
    virtual void applySkin()
    {
        m_link.applyFont(this);
        m_link.applyHeight(this);
        this->update();
    }

private:
    TSkinControlLink m_link;
};
