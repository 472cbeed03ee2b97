/*
 * Provides the mouse-sensitive strips along a window's border. A grip only places itself and
 * reports presses, moves and releases as signals in global coordinates; whoever receives them does
 * the resizing. place must be called again whenever the window size or border changes, because a
 * grip does not follow its parent.
 */
#include "SkinFrameGrip.h"

#include <QMouseEvent>

namespace {

Qt::CursorShape cursorFor(Qt::Edges edges)
{
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
        return Qt::SizeFDiagCursor;
    if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
        return Qt::SizeBDiagCursor;
    // The corners have been dealt with above; they would match this single-edge test too.
    if (edges & (Qt::LeftEdge | Qt::RightEdge))
        return Qt::SizeHorCursor;
    return Qt::SizeVerCursor;
}

QString nameFor(Qt::Edges edges)
{
    QString name = QStringLiteral("frameGrip");
    // Vertical edges come first, so the top left corner is named "frameGripTopLeft".
    if (edges & Qt::TopEdge)
        name += QLatin1String("Top");
    if (edges & Qt::BottomEdge)
        name += QLatin1String("Bottom");
    if (edges & Qt::LeftEdge)
        name += QLatin1String("Left");
    if (edges & Qt::RightEdge)
        name += QLatin1String("Right");
    return name;
}

} // namespace

TSkinFrameGrip::TSkinFrameGrip(Qt::Edges edges, QWidget *window)
    : QWidget(window)
    , m_edges(edges)
{
    setObjectName(nameFor(edges));
    setFocusPolicy(Qt::NoFocus);
    setCursor(cursorFor(edges));
}

void TSkinFrameGrip::place(const QSize &windowSize, const QMargins &border, int corner)
{
    const int width = windowSize.width();
    const int height = windowSize.height();
    const bool left = m_edges & Qt::LeftEdge;
    const bool right = m_edges & Qt::RightEdge;
    const bool top = m_edges & Qt::TopEdge;
    const bool bottom = m_edges & Qt::BottomEdge;

    if ((left || right) && (top || bottom)) {
        const QRect square(left ? 0 : width - corner, top ? 0 : height - corner, corner, corner);
        setGeometry(square);
        // Only the border's own strips of the corner square; the caption buttons lie inside it.
        const int across = left ? border.left() : border.right();
        const int along = top ? border.top() : border.bottom();
        // The mask is in the grip's own coordinates. With a corner of 16 and borders of 4, a
        // bottom right grip keeps a 16x4 strip from y 12 and a 4x16 strip from x 12; the rest of
        // the square lets the mouse through.
        QRegion mask(QRect(0, top ? 0 : corner - along, corner, along));
        mask += QRect(left ? 0 : corner - across, 0, across, corner);
        setMask(mask);
        return;
    }
    // Side grips stop short of both corners: at a height of 300 and a corner of 16 they are 268
    // long.
    if (left)
        setGeometry(0, corner, border.left(), height - 2 * corner);
    else if (right)
        setGeometry(width - border.right(), corner, border.right(), height - 2 * corner);
    else if (top)
        setGeometry(corner, 0, width - 2 * corner, border.top());
    else
        setGeometry(corner, height - border.bottom(), width - 2 * corner, border.bottom());
}

void TSkinFrameGrip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit dragStarted(event->globalPosition().toPoint(), m_edges);
}

void TSkinFrameGrip::mouseMoveEvent(QMouseEvent *event)
{
    // The buttons are passed along so that the receiver can notice a release it was never told
    // about.
    emit dragMoved(event->globalPosition().toPoint(), event->buttons());
}

void TSkinFrameGrip::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit dragEnded();
}
