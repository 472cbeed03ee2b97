/*
 * Keeps children marked as bottom-aligned attached to the lower edge of a panel. The panel watches
 * its child widgets through an event filter and lays the marked ones out again when it, or one of
 * them, changes. The mark is read afresh at each pass, so it can be set or altered at any time
 * after the child is created.
 */
#include "SkinPanel.h"

#include "SkinData.h"

#include <QChildEvent>

namespace {

bool isBottomAligned(const QObject *object)
{
    return object->isWidgetType()
        && object->property("align").toString().compare(QLatin1String("bottom"),
                                                        Qt::CaseInsensitive)
        == 0;
}

} // namespace

TSkinPanel::TSkinPanel(QWidget *parent)
    : TSkinControl(parent, QStringLiteral("panel"), QPalette::WindowText, TSkinHeightRule::Free)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setFocusPolicy(Qt::NoFocus);
}

bool TSkinPanel::event(QEvent *event)
{
    // Children come and go, and the form sets their properties after creating them.
    if (event->type() == QEvent::ChildAdded) {
        // The event arrives while the child is still being constructed, so only its being a widget
        // is checked; the mark is looked at later.
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType())
            child->installEventFilter(this);
    } else if (event->type() == QEvent::ChildRemoved) {
        static_cast<QChildEvent *>(event)->child()->removeEventFilter(this);
    } else if (event->type() == QEvent::ChildPolished || event->type() == QEvent::LayoutRequest) {
        placeAlignedChildren();
    }
    return QFrame::event(event);
}

bool TSkinPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched->parent() == this
        && (event->type() == QEvent::Resize || event->type() == QEvent::DynamicPropertyChange
            || event->type() == QEvent::Show)
        && isBottomAligned(watched)) {
        // Placing a child may resize it and lead back here. The nested pass finds the geometry
        // already right and stops.
        placeAlignedChildren();
    }
    return QFrame::eventFilter(watched, event);
}

void TSkinPanel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    placeAlignedChildren();
}

void TSkinPanel::placeAlignedChildren()
{
    const QRect inner = contentsRect();
    for (QObject *child : children()) {
        if (!isBottomAligned(child))
            continue;
        // The cast relies on isBottomAligned() having checked isWidgetType().
        auto *widget = static_cast<QWidget *>(child);
        const int height = widget->height();
        // QRect::bottom() is the last row inside, hence the + 1. For an inner area from y 2, 96
        // high, a child 24 high gets y 74 and covers rows 74 to 97.
        const QRect wanted(inner.left(), inner.bottom() + 1 - height, inner.width(), height);
        if (widget->geometry() != wanted)
            widget->setGeometry(wanted);
    }
}

void TSkinPanel::paintSkinned(QPainter &painter, const TSkinPart &picture)
{
    picture.draw(painter, rect());
}
