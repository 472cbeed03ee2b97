#pragma once

#include "SkinData.h"

#include <QMenu>
#include <QPointer>

// A popup menu drawn from the skin: the "popup" part for its window, the "menu" part for its
// items (font, item height, the picture of the item under the mouse).
class TSkinMenu : public QMenu
{
    Q_OBJECT

public:
    TSkinMenu(TSkinData *data, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const TSkinPart *part(const char *name) const;

    QPointer<TSkinData> m_data;
};
