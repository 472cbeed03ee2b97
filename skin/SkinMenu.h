#pragma once

#include "SkinData.h"

#include <QMenu>
#include <QPointer>

// A popup menu drawn from the skin's "menu" part (items) and "popup" part (the window).
class TSkinMenu : public QMenu
{
    Q_OBJECT

public:
    TSkinMenu(TSkinData *data, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<TSkinData> m_data;
};
