#pragma once

#include "SkinData.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

// One button of the caption bar, drawn from the skin part "captionbutton.<glyph>".
class TSkinCaptionButton : public QAbstractButton
{
    Q_OBJECT

public:
    enum Glyph { Close, Maximize, Restore, Minimize, RollUp, SystemMenu };
    Q_ENUM(Glyph)

    TSkinCaptionButton(Glyph glyph, QWidget *parent);

    Glyph glyph() const { return m_glyph; }
    void setGlyph(Glyph glyph);
    void setSkinData(TSkinData *data);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString partName() const;
    void drawPlainGlyph(QPainter &painter) const;

    Glyph m_glyph;
    QPointer<TSkinData> m_data;
};

// The caption bar the skin form lays over the top of its window: the window's title and the
// caption buttons. Dragging it moves the window; the form does the moving.
class TSkinCaptionBar : public QWidget
{
    Q_OBJECT

public:
    explicit TSkinCaptionBar(QWidget *window);

    void setSkinData(TSkinData *data);
    // The buttons shown besides close, which is always there.
    void setButtonsShown(bool systemMenu, bool minimize, bool maximize, bool rollUp);
    void setMaximizedGlyph(bool maximized);
    TSkinCaptionButton *button(TSkinCaptionButton::Glyph glyph) const;

signals:
    void closeClicked();
    void maximizeClicked();
    void minimizeClicked();
    void rollUpClicked();
    // Where the system menu should open, in global coordinates.
    void systemMenuRequested(const QPoint &globalPos);
    void dragStarted(const QPoint &globalPos);
    void dragMoved(const QPoint &globalPos, Qt::MouseButtons buttons);
    void dragEnded();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void placeButtons();

    QPointer<TSkinData> m_data;
    TSkinCaptionButton *m_close;
    TSkinCaptionButton *m_maximize;
    TSkinCaptionButton *m_minimize;
    TSkinCaptionButton *m_rollUp;
    TSkinCaptionButton *m_systemMenu;
};
