#pragma once

#include "SkinControlLink.h"

#include <QTreeView>

// A Qt tree view in the skin's fonts and colours: the rows in the "edit" part's font and text
// colour on the edit field's face, the chosen row in the colour of the "menu" part's hot item,
// the column titles in the "label" part's font on the label plate's face. The skin has no
// picture for a list, so the view keeps Qt's own drawing with these fonts and colours. The titles
// are one line high, found without laying out each title's text.
class TSkinTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit TSkinTreeView(QWidget *parent = nullptr);

    TSkinData *skinData() const { return m_link.skinData(); }
    // Applies the skin now and again whenever it changes.
    void setSkinData(TSkinData *data);

private:
    void applySkin();

    TSkinControlLink m_link;
};
