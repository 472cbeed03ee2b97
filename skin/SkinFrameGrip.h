#pragma once

#include <QWidget>

// An invisible strip of the skinned border (or an L-shaped corner) that resizes the window when
// dragged. It carries its own cursor so the window's children keep theirs.
class TSkinFrameGrip : public QWidget
{
    Q_OBJECT

public:
    TSkinFrameGrip(Qt::Edges edges, QWidget *window);

    Qt::Edges edges() const { return m_edges; }
    // border: the thickness of the frame on each side; corner: how far a corner reaches.
    void place(const QSize &windowSize, const QMargins &border, int corner);

signals:
    void dragStarted(const QPoint &globalPos, Qt::Edges edges);
    void dragMoved(const QPoint &globalPos, Qt::MouseButtons buttons);
    void dragEnded();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Qt::Edges m_edges;
};
