/*
 * Gives a window a frame painted from skin data and runs its moving, resizing and states here
 * instead of leaving them to the system's title bar. The first setSkinData call that has a window
 * builds the caption bar, grips, close action and menu shortcut; from then on followSkin applies
 * each new skin's margins and lays the parts out again. The event filter on the window drives
 * repainting and placement. Caption buttons and menu entries lead to the state methods, which
 * share m_maximized and m_rolledUp, while the minimized state is read from Qt. Grips and caption
 * bar feed one drag record, m_drag.
 */
#include "SkinForm.h"

#include "SkinCaptionBar.h"
#include "SkinData.h"
#include "SkinFrameGrip.h"
#include "SkinMenu.h"

#include <QAction>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QWidget>
#include <QWindow>

namespace {

// How far a corner grip reaches along its two edges.
constexpr int cornerReach = 16;

// One grip is made for each entry; the combined values are the corners, which drag two sides at
// once.
const Qt::Edges gripEdges[] = {
    Qt::LeftEdge,
    Qt::RightEdge,
    Qt::TopEdge,
    Qt::BottomEdge,
    Qt::LeftEdge | Qt::TopEdge,
    Qt::RightEdge | Qt::TopEdge,
    Qt::LeftEdge | Qt::BottomEdge,
    Qt::RightEdge | Qt::BottomEdge,
};

} // namespace

// A parent that is not a widget leaves m_window null, and setSkinData then stores the data without
// building anything.
TSkinForm::TSkinForm(QObject *parent)
    : QObject(parent)
    , m_window(qobject_cast<QWidget *>(parent))
{ }

void TSkinForm::setSkinData(TSkinData *data)
{
    // The old connection goes first, so a replaced skin no longer triggers followSkin and setting
    // the same skin twice does not connect it twice.
    if (m_data)
        disconnect(m_data, &TSkinData::skinChanged, this, nullptr);
    m_data = data;
    if (data)
        connect(data, &TSkinData::skinChanged, this, &TSkinForm::followSkin);
    if (!m_window)
        return;
    // The caption bar doubles as the mark that the window has been taken over. Null data still
    // gets this far and gives the window the default margins.
    if (!m_captionBar)
        takeOverWindow();
    followSkin();
}

void TSkinForm::setCaptionButtons(CaptionButtons buttons)
{
    // Before the takeover the choice is only stored, since the bar does not exist yet;
    // takeOverWindow applies it.
    m_captionButtons = buttons;
    if (m_captionBar)
        updateCaptionButtons();
}

void TSkinForm::setSizeable(bool sizeable)
{
    m_sizeable = sizeable;
    if (m_captionBar)
        updateCaptionButtons();
}

bool TSkinForm::isMinimized() const
{
    return m_window && m_window->isMinimized();
}

void TSkinForm::takeOverWindow()
{
    QWidget *window = m_window;
    // Changing the window flags hides a visible window, so its visibility is noted here and put
    // back at the end.
    const bool wasVisible = window->isVisible();
    window->setWindowFlags(window->windowFlags() | Qt::FramelessWindowHint);

    m_captionBar = new TSkinCaptionBar(window);
    connect(m_captionBar, &TSkinCaptionBar::closeClicked, this, &TSkinForm::close);
    connect(m_captionBar, &TSkinCaptionBar::maximizeClicked, this, &TSkinForm::toggleMaximize);
    connect(m_captionBar, &TSkinCaptionBar::minimizeClicked, this, &TSkinForm::toggleMinimize);
    connect(m_captionBar, &TSkinCaptionBar::rollUpClicked, this, &TSkinForm::toggleRollUp);
    connect(m_captionBar, &TSkinCaptionBar::systemMenuRequested, this, &TSkinForm::showSystemMenu);
    connect(m_captionBar, &TSkinCaptionBar::doubleClicked, this, &TSkinForm::toggleMaximize);
    // An empty edge set means move, not resize. A maximized or minimized window starts no drag,
    // and dragTo then ignores the moves that follow.
    connect(m_captionBar, &TSkinCaptionBar::dragStarted, this, [this](const QPoint &globalPos) {
        if (!m_maximized && !isMinimized())
            beginDrag(globalPos, {});
    });
    connect(m_captionBar, &TSkinCaptionBar::dragMoved, this, &TSkinForm::dragTo);
    connect(m_captionBar, &TSkinCaptionBar::dragEnded, this, [this] { m_drag.active = false; });

    for (Qt::Edges edges : gripEdges) {
        auto *grip = new TSkinFrameGrip(edges, window);
        connect(grip, &TSkinFrameGrip::dragStarted, this, &TSkinForm::beginDrag);
        connect(grip, &TSkinFrameGrip::dragMoved, this, &TSkinForm::dragTo);
        connect(grip, &TSkinFrameGrip::dragEnded, this, [this] { m_drag.active = false; });
    }

    m_closeAction = new QAction(QStringLiteral("&Close"), this);
    m_closeAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    m_closeAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_closeAction, &QAction::triggered, this, &TSkinForm::close);
    // The shortcut works only once the action belongs to a widget. The system menu shows this same
    // action, which the form owns, so it outlives each menu.
    window->addAction(m_closeAction);

    m_systemMenuShortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), window);
    connect(m_systemMenuShortcut, &QShortcut::activated, this, [this] {
        showSystemMenu(m_captionBar->mapToGlobal(QPoint(0, m_captionBar->height())));
    });

    // Installed only after the caption bar and the shortcut exist, because the event handlers use
    // both without checking.
    window->installEventFilter(this);
    updateCaptionButtons();
    if (wasVisible)
        window->show();
}

void TSkinForm::followSkin()
{
    if (!m_window || !m_captionBar)
        return;
    // The client area keeps its size; the window grows or shrinks by the frame.
    const QMargins margins = m_data ? m_data->frameMargins() : TSkinData::defaultFrameMargins();
    // With margins of 4 at the sides and bottom and 24 on top, a 400x300 window has a 392x272
    // client; new margins of 6 and 30 make the window 404x308. On the first call m_margins is
    // still zero, so the whole present size becomes the client.
    const QSize client = m_window->size().shrunkBy(m_margins);
    // Stored before the resize, since the resize event can run placeCaptionBar at once, and that
    // reads m_margins.
    m_margins = margins;
    m_window->setContentsMargins(margins);
    m_window->resize(client.grownBy(margins));
    m_captionBar->setSkinData(m_data);
    // Called directly as well, because margins can change while the window size does not, and then
    // no resize event comes.
    placeCaptionBar();
    m_window->update();
}

void TSkinForm::placeCaptionBar()
{
    const QSize size = m_window->size();
    // The top margin covers border and caption together, so the bottom margin serves as the
    // thickness of the top border. With top 30 and bottom 6 the bar starts at y 6 and is 24 high.
    const int border = m_margins.bottom();
    m_captionBar->setGeometry(m_margins.left(), border,
                              size.width() - m_margins.left() - m_margins.right(),
                              m_margins.top() - border);
    m_captionBar->raise();
    const QMargins gripBorder(m_margins.left(), border, m_margins.right(), m_margins.bottom());
    // The grips are raised after the caption bar so that they stay above it where a corner reaches
    // over it.
    for (TSkinFrameGrip *grip :
         m_window->findChildren<TSkinFrameGrip *>(Qt::FindDirectChildrenOnly)) {
        grip->place(size, gripBorder, cornerReach);
        grip->raise();
    }
}

void TSkinForm::updateCaptionButtons()
{
    m_captionBar->setButtonsShown(
        m_captionButtons & SystemMenuButton, m_captionButtons & MinimizeButton,
        m_captionButtons & MaximizeButton, m_captionButtons & RollUpButton);
    m_captionBar->setMaximizedGlyph(m_maximized);
    m_systemMenuShortcut->setEnabled(m_captionButtons & SystemMenuButton);
    // A window that is maximized, rolled up or minimized has no grips to drag. Whatever changes
    // one of these states must call this method afterwards.
    const bool resizable = m_sizeable && !m_maximized && !m_rolledUp && !isMinimized();
    for (TSkinFrameGrip *grip :
         m_window->findChildren<TSkinFrameGrip *>(Qt::FindDirectChildrenOnly))
        grip->setVisible(resizable);
}

bool TSkinForm::eventFilter(QObject *watched, QEvent *event)
{
    // False is returned throughout, so the window still handles its own events; in particular, its
    // own painting follows and lies over the frame.
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Resize:
        placeCaptionBar();
        break;
    case QEvent::Paint:
        paintFrame();
        break;
    case QEvent::WindowTitleChange:
        m_captionBar->update();
        break;
    // The frame looks different in an active and an inactive window.
    case QEvent::ActivationChange:
        m_window->update();
        break;
    // The minimized state can also change from outside this class, so buttons and grips are
    // brought up to date here.
    case QEvent::WindowStateChange:
        updateCaptionButtons();
        break;
    default:
        break;
    }
    return false;
}

void TSkinForm::paintFrame()
{
    QPainter painter(m_window);
    const bool active = m_window->isActiveWindow();
    const TSkinPart *frame = m_data ? m_data->part(QStringLiteral("frame")) : nullptr;
    if (frame && frame->hasPicture()) {
        frame->draw(painter, m_window->rect(),
                    active ? TSkinPart::State::Normal : TSkinPart::State::Inactive, false);
        return;
    }
    // Without a frame picture the palette supplies the colours. The top strip is filled first and
    // the side borders are painted over its ends.
    const QPalette &palette = m_window->palette();
    const QRect all = m_window->rect();
    painter.fillRect(QRect(0, 0, all.width(), m_margins.top()),
                     palette.brush(active ? QPalette::Highlight : QPalette::Mid));
    const QBrush border = palette.brush(QPalette::Dark);
    painter.fillRect(QRect(0, 0, m_margins.left(), all.height()), border);
    painter.fillRect(QRect(all.width() - m_margins.right(), 0, m_margins.right(), all.height()),
                     border);
    painter.fillRect(QRect(0, all.height() - m_margins.bottom(), all.width(), m_margins.bottom()),
                     border);
}

void TSkinForm::minimize()
{
    // m_maximized and m_rolledUp are left alone, so the window comes back from minimized as it
    // was.
    m_window->showMinimized();
}

void TSkinForm::maximize()
{
    leaveMinimized();
    // Unrolling comes before the geometry is saved; otherwise the height of the caption strip
    // would be remembered as the normal height.
    unroll();
    // The check keeps a second call from overwriting the normal geometry with the work area.
    if (!m_maximized) {
        // Window managers ignore a maximize request for a frameless window: fill the work area
        // here.
        m_normalGeometry = m_window->geometry();
        m_maximized = true;
        m_window->setGeometry(m_window->screen()->availableGeometry());
    }
    updateCaptionButtons();
}

void TSkinForm::rollUp()
{
    leaveMinimized();
    // A repeated call must not save the rolled-up height as the one to return to. A maximized
    // window may be rolled up too; m_maximized then stays set.
    if (!m_rolledUp) {
        m_unrolledHeight = m_window->height();
        m_unrolledMinimumHeight = m_window->minimumHeight();
        m_rolledUp = true;
        // A minimum of its own: with none, the layout puts its own back whenever it next
        // activates (showing the window again after minimizing can be that moment), and the
        // window unfolds half-way.
        m_window->setMinimumHeight(m_margins.top());
        m_window->resize(m_window->width(), m_margins.top());
    }
    updateCaptionButtons();
}

// The states stack: a window maximized, then rolled up, then minimized needs three calls to reach
// its normal geometry.
void TSkinForm::restore()
{
    if (isMinimized())
        m_window->showNormal();
    else if (m_rolledUp)
        unroll();
    else
        leaveMaximized();
    updateCaptionButtons();
}

// This helper, unroll and leaveMaximized do not refresh the buttons or grips; their callers do
// that once, after the last step.
void TSkinForm::leaveMinimized()
{
    if (isMinimized())
        m_window->showNormal();
}

void TSkinForm::unroll()
{
    if (!m_rolledUp)
        return;
    m_rolledUp = false;
    m_window->setMinimumHeight(m_unrolledMinimumHeight);
    // Only the height was saved, so the present width is kept.
    m_window->resize(m_window->width(), m_unrolledHeight);
}

void TSkinForm::leaveMaximized()
{
    if (!m_maximized)
        return;
    m_maximized = false;
    m_window->setGeometry(m_normalGeometry);
}

void TSkinForm::toggleMaximize()
{
    if (!m_maximized) {
        maximize();
        return;
    }
    // The window comes back whole at its normal size, also from rolled up or minimized.
    leaveMinimized();
    // Unrolling must come before leaveMaximized: the saved height may be that of the work area and
    // would otherwise replace the normal one.
    unroll();
    leaveMaximized();
    updateCaptionButtons();
}

void TSkinForm::toggleMinimize()
{
    if (isMinimized())
        restore();
    else
        minimize();
}

void TSkinForm::toggleRollUp()
{
    if (!m_rolledUp) {
        rollUp();
        return;
    }
    leaveMinimized();
    unroll();
    updateCaptionButtons();
}

void TSkinForm::close()
{
    m_window->close();
}

void TSkinForm::showSystemMenu(const QPoint &globalPos)
{
    // Built anew for each request, so its entries match the present state. popup returns at once,
    // hence the heap object that is deleted on closing.
    auto *menu = new TSkinMenu(m_data, m_window);
    menu->setObjectName(QStringLiteral("skinSystemMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool minimized = isMinimized();
    if (!minimized)
        menu->addAction(QStringLiteral("Mi&nimize"), this, &TSkinForm::minimize);
    if (m_maximized || minimized || m_rolledUp)
        menu->addAction(QStringLiteral("&Restore"), this, &TSkinForm::restore);
    if (!m_maximized)
        menu->addAction(QStringLiteral("Ma&ximize"), this, &TSkinForm::maximize);
    if (!m_rolledUp && !minimized)
        menu->addAction(QStringLiteral("Ro&llUp"), this, &TSkinForm::rollUp);
    menu->addAction(m_closeAction);
    menu->popup(globalPos);
}

void TSkinForm::beginDrag(const QPoint &globalPos, Qt::Edges edges)
{
    m_drag = {true, edges, globalPos, m_window->geometry()};
    // When the system takes the drag over, no more mouse moves reach us; when it refuses or
    // ignores the request, dragTo moves the window from the moves that do arrive.
    if (QWindow *handle = m_window->windowHandle()) {
        if (edges)
            handle->startSystemResize(edges);
        else
            handle->startSystemMove();
    }
}

void TSkinForm::dragTo(const QPoint &globalPos, Qt::MouseButtons buttons)
{
    if (!m_drag.active)
        return;
    // A release that never reached the widget shows up here as a move without the left button,
    // which ends the drag.
    if (!(buttons & Qt::LeftButton)) {
        m_drag.active = false;
        return;
    }
    // Measured from the start of the drag and applied to the starting geometry, so limits hit on
    // the way leave no lasting offset.
    const QPoint delta = globalPos - m_drag.startPos;
    QRect geometry = m_drag.startGeometry;
    if (!m_drag.edges) {
        m_window->move(geometry.topLeft() + delta);
        return;
    }
    // However small the window's own minimum is, the frame margins must still fit.
    const QSize least = m_window->minimumSize().expandedTo(
        QSize(m_margins.left() + m_margins.right(), m_margins.top() + m_margins.bottom()));
    const QSize most = m_window->maximumSize();
    // The opposite edge stays put, and QRect::right() is left plus width minus one. With left 100,
    // right 399 and a least width of 200, a drag of 150 to the right asks for 250 but stops at 399
    // + 1 - 200 = 200.
    if (m_drag.edges & Qt::LeftEdge)
        geometry.setLeft(qBound(geometry.right() + 1 - most.width(), geometry.left() + delta.x(),
                                geometry.right() + 1 - least.width()));
    if (m_drag.edges & Qt::RightEdge)
        geometry.setRight(qBound(geometry.left() - 1 + least.width(), geometry.right() + delta.x(),
                                 geometry.left() - 1 + most.width()));
    if (m_drag.edges & Qt::TopEdge)
        geometry.setTop(qBound(geometry.bottom() + 1 - most.height(), geometry.top() + delta.y(),
                               geometry.bottom() + 1 - least.height()));
    if (m_drag.edges & Qt::BottomEdge)
        geometry.setBottom(qBound(geometry.top() - 1 + least.height(),
                                  geometry.bottom() + delta.y(),
                                  geometry.top() - 1 + most.height()));
    m_window->setGeometry(geometry);
}
