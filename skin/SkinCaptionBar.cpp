/*
 * Draws a window's caption strip with its title and buttons, and turns mouse input on them into
 * signals; acting on the window is left to whoever connects. Each button finds its skin part
 * through a table indexed by its glyph, and draws plain lines where the skin has no picture. The
 * bar hands the skin to its buttons, whose size hints then decide the layout. The title is fitted
 * into the room that layout leaves, so the buttons have to be placed before the bar paints.
 */
#include "SkinCaptionBar.h"

#include "SkinData.h"
#include "SkinFont.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int buttonGap = 2;

struct TGlyphInfo
{
    const char *partName;
    const char *objectName;
    const char *accessibleName;
};

// Indexed directly by TSkinCaptionButton::Glyph, so the rows have to stay in the order of that
// enum, and a new glyph needs its row at the same position. Maximize and Restore share an object
// name because one button switches between them and is found by that name in either state.
const TGlyphInfo glyphInfo[] = {
    {"captionbutton.close", "captionCloseButton", "Close"},
    {"captionbutton.maximize", "captionMaximizeButton", "Maximize"},
    {"captionbutton.restore", "captionMaximizeButton", "Restore"},
    {"captionbutton.minimize", "captionMinimizeButton", "Minimize"},
    {"captionbutton.rollup", "captionRollUpButton", "Roll up"},
    {"captionbutton.systemmenu", "captionSystemMenuButton", "System menu"},
};

// Anything other than "left" or "right", in whatever letter case, gives a centred title, as does a
// missing frame part.
Qt::Alignment captionAlignment(const TSkinPart *frame)
{
    const QString alignment
        = frame ? frame->value(QStringLiteral("captionalignment")).toLower() : QString();
    if (alignment == QLatin1String("left"))
        return Qt::AlignLeft;
    if (alignment == QLatin1String("right"))
        return Qt::AlignRight;
    return Qt::AlignHCenter;
}

} // namespace

TSkinCaptionButton::TSkinCaptionButton(Glyph glyph, QWidget *parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
{
    // A click on the caption must not take the keyboard focus from the field being edited.
    setFocusPolicy(Qt::NoFocus);
    // Makes Qt repaint the button as the pointer enters and leaves, which the Hot state in
    // paintEvent depends on.
    setAttribute(Qt::WA_Hover);
    setGlyph(glyph);
}

void TSkinCaptionButton::setGlyph(Glyph glyph)
{
    m_glyph = glyph;
    setObjectName(QLatin1String(glyphInfo[glyph].objectName));
    setAccessibleName(QLatin1String(glyphInfo[glyph].accessibleName));
    update();
}

void TSkinCaptionButton::setSkinData(TSkinData *data)
{
    m_data = data;
    update();
}

QString TSkinCaptionButton::partName() const
{
    return QLatin1String(glyphInfo[m_glyph].partName);
}

QSize TSkinCaptionButton::sizeHint() const
{
    const TSkinPart *part = m_data ? m_data->part(partName()) : nullptr;
    if (part && part->hasPicture())
        return part->rect(TSkinPart::State::Normal).size();
    return QSize(18, 18);
}

void TSkinCaptionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const TSkinPart *part = m_data ? m_data->part(partName()) : nullptr;
    if (!part || !part->hasPicture()) {
        drawPlainGlyph(painter);
        return;
    }
    // The order of the tests sets the priority: a held button shows Down although the pointer is
    // also over it, and a hovered button in an inactive window shows Hot, not Inactive.
    TSkinPart::State state = TSkinPart::State::Normal;
    if (isDown())
        state = TSkinPart::State::Down;
    else if (underMouse())
        state = TSkinPart::State::Hot;
    else if (!window()->isActiveWindow())
        state = TSkinPart::State::Inactive;
    part->draw(painter, rect(), state);
}

void TSkinCaptionButton::drawPlainGlyph(QPainter &painter) const
{
    painter.fillRect(rect(), palette().brush(isDown() ? QPalette::Dark : QPalette::Button));
    painter.setPen(QPen(palette().color(QPalette::ButtonText), 1.5));
    const QRectF box = QRectF(rect()).adjusted(5, 5, -5, -5);
    switch (m_glyph) {
    case Close:
        painter.drawLine(box.topLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomLeft());
        break;
    case Maximize:
        painter.drawRect(box);
        break;
    case Restore:
        // At the plain 18 by 18 size the box runs from (5, 5) to (13, 13). The front window takes
        // (5, 8) to (10, 13), and the two lines add the top and right edges of the one behind.
        painter.drawRect(box.adjusted(0, 3, -3, 0));
        painter.drawLine(box.topLeft() + QPointF(3, 0), box.topRight());
        painter.drawLine(box.topRight(), box.bottomRight() - QPointF(0, 3));
        break;
    case Minimize:
        painter.drawLine(box.bottomLeft(), box.bottomRight());
        break;
    case RollUp:
        painter.drawLine(box.topLeft(), box.topRight());
        painter.drawLine(box.bottomLeft(), QPointF(box.center().x(), box.top() + 3));
        painter.drawLine(QPointF(box.center().x(), box.top() + 3), box.bottomRight());
        break;
    case SystemMenu:
        painter.drawRect(box.adjusted(1, 1, -1, -1));
        break;
    }
}

TSkinCaptionBar::TSkinCaptionBar(QWidget *window)
    : QWidget(window)
    , m_close(new TSkinCaptionButton(TSkinCaptionButton::Close, this))
    , m_maximize(new TSkinCaptionButton(TSkinCaptionButton::Maximize, this))
    , m_minimize(new TSkinCaptionButton(TSkinCaptionButton::Minimize, this))
    , m_rollUp(new TSkinCaptionButton(TSkinCaptionButton::RollUp, this))
    , m_systemMenu(new TSkinCaptionButton(TSkinCaptionButton::SystemMenu, this))
{
    setObjectName(QStringLiteral("skinCaptionBar"));
    setFocusPolicy(Qt::NoFocus);
    connect(m_close, &QAbstractButton::clicked, this, &TSkinCaptionBar::closeClicked);
    connect(m_maximize, &QAbstractButton::clicked, this, &TSkinCaptionBar::maximizeClicked);
    connect(m_minimize, &QAbstractButton::clicked, this, &TSkinCaptionBar::minimizeClicked);
    connect(m_rollUp, &QAbstractButton::clicked, this, &TSkinCaptionBar::rollUpClicked);
    connect(m_systemMenu, &QAbstractButton::clicked, this, [this] {
        emit systemMenuRequested(m_systemMenu->mapToGlobal(QPoint(0, m_systemMenu->height())));
    });
}

void TSkinCaptionBar::setSkinData(TSkinData *data)
{
    m_data = data;
    // The buttons need the new skin before placeButtons runs, since their size hints are read from
    // it.
    for (TSkinCaptionButton *button : {m_close, m_maximize, m_minimize, m_rollUp, m_systemMenu})
        button->setSkinData(data);
    placeButtons();
    update();
}

void TSkinCaptionBar::setButtonsShown(bool systemMenu, bool minimize, bool maximize, bool rollUp)
{
    m_systemMenu->setVisible(systemMenu);
    m_minimize->setVisible(minimize);
    m_maximize->setVisible(maximize);
    m_rollUp->setVisible(rollUp);
    placeButtons();
}

void TSkinCaptionBar::setMaximizedGlyph(bool maximized)
{
    m_maximize->setGlyph(maximized ? TSkinCaptionButton::Restore : TSkinCaptionButton::Maximize);
}

TSkinCaptionButton *TSkinCaptionBar::button(TSkinCaptionButton::Glyph glyph) const
{
    switch (glyph) {
    case TSkinCaptionButton::Close:
        return m_close;
    case TSkinCaptionButton::Maximize:
    case TSkinCaptionButton::Restore:
        return m_maximize;
    case TSkinCaptionButton::Minimize:
        return m_minimize;
    case TSkinCaptionButton::RollUp:
        return m_rollUp;
    case TSkinCaptionButton::SystemMenu:
        return m_systemMenu;
    }
    return nullptr;
}

void TSkinCaptionBar::placeButtons()
{
    // Right to left: close, maximize, minimize, roll-up; the system menu at the left.
    int right = width() - buttonGap;
    for (TSkinCaptionButton *button : {m_close, m_maximize, m_minimize, m_rollUp}) {
        // Tests isHidden, not isVisible: the latter is false for every child until the window
        // itself is shown, which would leave the buttons unplaced.
        if (button->isHidden())
            continue;
        const QSize size = button->sizeHint();
        // With plain buttons in a bar 300 wide, right starts at 298: close goes to x 280, maximize
        // to 260, minimize to 240 and roll-up to 220. A hidden button takes no room, so those
        // after it move right.
        right -= size.width();
        button->setGeometry(right, (height() - size.height()) / 2, size.width(), size.height());
        right -= buttonGap;
    }
    const QSize size = m_systemMenu->sizeHint();
    m_systemMenu->setGeometry(buttonGap, (height() - size.height()) / 2, size.width(),
                              size.height());
}

void TSkinCaptionBar::resizeEvent(QResizeEvent *)
{
    placeButtons();
}

void TSkinCaptionBar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange)
        update();
    QWidget::changeEvent(event);
}

void TSkinCaptionBar::paintEvent(QPaintEvent *)
{
    const TSkinPart *frame = m_data ? m_data->part(QStringLiteral("frame")) : nullptr;
    const bool active = window()->isActiveWindow();
    QFont font = TSkinFont::fromCellHeight(QStringLiteral("Arial"), 14, true);
    QColor color = palette().color(active ? QPalette::ButtonText : QPalette::Dark);
    // The skin's title colours are taken only along with its font; a frame without a font leaves
    // both at the defaults above.
    if (frame && frame->font) {
        font = *frame->font;
        color = active ? frame->colorValue(QStringLiteral("fontcolor"), color)
                       : frame->colorValue(QStringLiteral("inactivefontcolor"), color);
    }

    // Kept clear of the buttons on either side; centred on the bar itself, not between them.
    const int leftEnd = m_systemMenu->isHidden() ? 0 : m_systemMenu->geometry().right() + 1;
    int rightStart = width();
    for (TSkinCaptionButton *button : {m_close, m_maximize, m_minimize, m_rollUp}) {
        if (!button->isHidden())
            rightStart = qMin(rightStart, button->x());
    }
    const Qt::Alignment alignment = captionAlignment(frame);
    QRect textArea(leftEnd + buttonGap, 0, qMax(0, rightStart - leftEnd - 2 * buttonGap), height());
    if (alignment == Qt::AlignHCenter) {
        // The nearer side limits both halves, which keeps the title centred. In a 300 wide bar
        // with leftEnd 20 and rightStart 220, room is min(130, 70) - 2 = 68, so the area is 136
        // wide from x 82. The outer qMax keeps a crowded bar from giving a negative width.
        const int room = qMax(0, qMin(width() / 2 - leftEnd, rightStart - width() / 2) - buttonGap);
        textArea = QRect(width() / 2 - room, 0, 2 * room, height());
    }

    QPainter painter(this);
    if (const TSkinPart *strip = m_data ? m_data->part(QStringLiteral("caption")) : nullptr)
        strip->draw(painter, rect(),
                    active ? TSkinPart::State::Normal : TSkinPart::State::Inactive);
    painter.setFont(font);
    painter.setPen(color);
    const QString title = painter.fontMetrics().elidedText(window()->windowTitle(), Qt::ElideRight,
                                                           textArea.width());
    painter.drawText(textArea, int(alignment) | Qt::AlignVCenter | Qt::TextSingleLine, title);
}

void TSkinCaptionBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit dragStarted(event->globalPosition().toPoint());
    else if (event->button() == Qt::RightButton && !m_systemMenu->isHidden())
        emit systemMenuRequested(event->globalPosition().toPoint());
}

void TSkinCaptionBar::mouseMoveEvent(QMouseEvent *event)
{
    // The held buttons go along so that the receiver can tell a left drag from a move with another
    // button down.
    emit dragMoved(event->globalPosition().toPoint(), event->buttons());
}

void TSkinCaptionBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit dragEnded();
}

void TSkinCaptionBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The base handler is not called, as it would pass the second press to mousePressEvent and
    // emit dragStarted again. The release that follows still emits dragEnded, so that signal can
    // come without a dragStarted just before it.
    if (event->button() == Qt::LeftButton && !m_maximize->isHidden())
        emit doubleClicked();
}
