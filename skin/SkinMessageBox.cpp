/*
 * Builds an application-modal dialog from a message, a kind and a set of button flags, and closes
 * it with the result of the button pressed. The constructor lays everything out by hand in one
 * pass: it measures the text, puts it in a scroll area when it is too tall, adds icon and buttons,
 * and only then derives the window size, which it fixes. Buttons end the dialog through done(),
 * and Escape and Enter work by clicking a button. The skin data may be null: default sizes then
 * apply and no background picture is drawn.
 */
#include "SkinMessageBox.h"

#include "SkinButton.h"
#include "SkinData.h"
#include "SkinForm.h"
#include "SkinLabel.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr int labelLeft = 50;
constexpr int labelTop = 15;
constexpr int iconLeft = 5;
constexpr int iconSize = 32;
constexpr int iconHighest = 10;
constexpr int buttonWidth = 70;
constexpr int buttonHeightWithoutSkin = 25;
constexpr int buttonSpacing = 10;
constexpr int buttonsBottomGap = 10;
constexpr int clientRightGap = 40;
// Made up of labelTop above the text, buttonsBottomGap below the buttons and the gap left between
// the two: 15 + 10 + 25 = 50. Changing either of those constants without this one changes the gap.
constexpr int heightBesidesButtonAndText = 50;

struct TButtonInfo
{
    TSkinMessage::Button button;
    // A pointer to member, so that one constant table serves whatever texts the caller passes;
    // texts.*info.caption reads the caption.
    QString TSkinMessage::Texts::*caption;
    const char *objectName;
    TSkinMessage::Result result;
};

// In the order they stand in the row.
const TButtonInfo buttonInfo[] = {
    {TSkinMessage::Yes, &TSkinMessage::Texts::yes, "yesButton", TSkinMessage::YesResult},
    {TSkinMessage::No, &TSkinMessage::Texts::no, "noButton", TSkinMessage::NoResult},
    {TSkinMessage::Ok, &TSkinMessage::Texts::ok, "okButton", TSkinMessage::OkResult},
    {TSkinMessage::Cancel, &TSkinMessage::Texts::cancel, "cancelButton",
     TSkinMessage::CancelResult},
};

QStyle::StandardPixmap iconFor(TSkinMessage::Kind kind)
{
    switch (kind) {
    case TSkinMessage::Warning:
        return QStyle::SP_MessageBoxWarning;
    case TSkinMessage::Error:
        return QStyle::SP_MessageBoxCritical;
    case TSkinMessage::Information:
        return QStyle::SP_MessageBoxInformation;
    case TSkinMessage::Confirmation:
        return QStyle::SP_MessageBoxQuestion;
    }
    // Reached only by a value outside the four kinds.
    return QStyle::SP_MessageBoxInformation;
}

} // namespace

TSkinMessageBox::TSkinMessageBox(const QString &message, TSkinMessage::Kind kind,
                                 TSkinMessage::Buttons buttons, TSkinData *data,
                                 const TSkinMessage::Texts &texts)
    : m_data(data)
{
    const QString caption = texts.caption(kind);
    setObjectName(QStringLiteral("skinMessageBox"));
    setWindowTitle(caption);
    setAccessibleName(caption);
    setAccessibleDescription(message);
    setWindowModality(Qt::ApplicationModal);
    // An empty row would leave row.first() below without an element to return, and it is evaluated
    // even when OK is in the row.
    if (!buttons)
        buttons = TSkinMessage::Ok;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("messageClient"));
    layout->addWidget(client);

    auto *label = new TSkinLabel(client);
    label->setObjectName(QStringLiteral("messageLabel"));
    label->setFrameStyle(QFrame::NoFrame);
    label->setSkinPart(QStringLiteral("stdlabel"));
    // Set before the text is measured, because the metrics below take the font the label has at
    // that point.
    label->setSkinData(data);
    // Markup characters in a message are shown as typed; QLabel would otherwise guess whether the
    // text is rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(message);
    // Sized to its text, each line of it unbroken.
    const QFontMetrics metrics(label->font());
    // Without a word-wrap flag boundingRect() breaks only at the newlines, so the widest line sets
    // the width.
    label->setGeometry(QRect(QPoint(labelLeft, labelTop),
                             message.contains(u'\n')
                                 ? metrics.boundingRect(QRect(), Qt::AlignLeft, message).size()
                                 : QSize(metrics.horizontalAdvance(message), metrics.height())));

    const QMargins frame = data ? data->frameMargins() : TSkinData::defaultFrameMargins();
    // Read while the box is still hidden, so this is the window the user was working in. It is
    // null when no window of the program is active.
    QWidget *owner = QApplication::activeWindow();
    QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    const TSkinPart *buttonPart = data ? data->part(QStringLiteral("button")) : nullptr;
    const int buttonHeight = buttonPart && buttonPart->hasPicture() ? buttonPart->pictureHeight()
                                                                    : buttonHeightWithoutSkin;

    // A text of more lines than the screen holds scrolls, the buttons below it.
    QWidget *text = label;
    // The tallest text with which box and frame still fit the screen. With 1040 pixels available,
    // a frame of 30 above and 5 below and a button of 25, it is 1040 - 30 - 5 - 25 - 50 = 930.
    const int textRoom = screen->availableGeometry().height() - frame.top() - frame.bottom()
        - buttonHeight - heightBesidesButtonAndText;
    if (label->height() > textRoom) {
        auto *scroll = new QScrollArea(client);
        scroll->setObjectName(QStringLiteral("messageScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setWidget(label);
        // Has to follow setWidget(), which turns the label's background filling on.
        label->setAutoFillBackground(false);
        // Widened by the scroll bar, which would otherwise cover the ends of the longest lines;
        // there is no horizontal bar to reach them with.
        scroll->setGeometry(labelLeft, labelTop,
                            label->width() + scroll->verticalScrollBar()->sizeHint().width(),
                            textRoom);
        text = scroll;
    }

    auto *icon = new QLabel(client);
    icon->setObjectName(QStringLiteral("messageIcon"));
    icon->setAccessibleName(caption);
    icon->setPixmap(style()->standardIcon(iconFor(kind)).pixmap(iconSize, iconSize));
    icon->setGeometry(iconLeft, qMax(iconHighest, text->y() + text->height() / 2 - iconSize / 2),
                      iconSize, iconSize);

    QList<TSkinButton *> row;
    QHash<TSkinMessage::Button, TSkinButton *> byKind;
    for (const TButtonInfo &info : buttonInfo) {
        if (buttons & info.button) {
            row.append(addButton(client, texts.*info.caption, QLatin1String(info.objectName),
                                 info.result));
            byKind.insert(info.button, row.last());
        }
    }
    // OK, else Yes, is the default; Cancel, else No, else OK answers Escape.
    m_defaultButton = byKind.value(TSkinMessage::Ok, byKind.value(TSkinMessage::Yes, row.first()));
    // With Yes and No alone, Escape answers No while Enter answers Yes; with OK alone, both
    // members point to the same button.
    m_cancelButton
        = byKind.value(TSkinMessage::Cancel,
                       byKind.value(TSkinMessage::No, byKind.value(TSkinMessage::Ok, row.first())));

    const int rowWidth = int(row.size()) * buttonWidth + int(row.size() - 1) * buttonSpacing;

    const int frameWidth = frame.left() + frame.right();
    // QRect::right() is the last column inside, hence the + 1. A label 200 wide ends at 250, which
    // exceeds two buttons (70 + 10 + 70 = 150), so 250 + 40 plus the frame is wanted.
    const int wanted = qMax(text->geometry().right() + 1, rowWidth) + clientRightGap + frameWidth;
    const int minimumWidth = data ? data->minimumWindowWidth() : 0;
    // The screen's width is applied last, so it wins over the skin's minimum.
    const int windowWidth = qMin(qMax(wanted, minimumWidth), screen->availableGeometry().width());
    const QSize clientSize(windowWidth - frameWidth,
                           buttonHeight + heightBesidesButtonAndText + text->height());

    // Three buttons take 230 pixels; in a client area 330 wide they start at 50, 130 and 210.
    int left = (clientSize.width() - rowWidth) / 2;
    for (TSkinButton *button : row) {
        button->setGeometry(left, clientSize.height() - buttonsBottomGap - buttonHeight,
                            buttonWidth, buttonHeight);
        left += buttonWidth + buttonSpacing;
    }

    resize(clientSize);
    auto *skinForm = new TSkinForm(this);
    skinForm->setObjectName(QStringLiteral("messageSkinForm"));
    skinForm->setCaptionButtons({});
    skinForm->setSizeable(false);
    skinForm->setSkinData(data);
    // Taken after the skin form has its data, so the size fixed is the one the box has with the
    // form in place. The centring below needs that size too.
    setFixedSize(size());

    const QRect screenArea = screen->geometry();
    move(screenArea.x() + (screenArea.width() - width()) / 2,
         screenArea.y() + (screenArea.height() - height()) / 2);
    if (owner && owner->windowHandle()) {
        // Creates the native window; before that windowHandle() is null and the next line would
        // dereference it.
        winId();
        windowHandle()->setTransientParent(owner->windowHandle());
    }
    m_defaultButton->setFocus();
}

TSkinButton *TSkinMessageBox::addButton(QWidget *client, const QString &caption,
                                        const QString &objectName, int result)
{
    auto *button = new TSkinButton(client);
    button->setObjectName(objectName);
    button->setText(caption);
    button->setSkinData(m_data);
    // The result is captured by value, as the parameter is gone by the time of the click.
    connect(button, &QAbstractButton::clicked, this, [this, result] { done(result); });
    return button;
}

// Gives CancelResult even when the row has no Cancel button, whereas Escape gives the result of
// the button that stands in for it.
void TSkinMessageBox::reject()
{
    done(TSkinMessage::CancelResult);
}

void TSkinMessageBox::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // QDialog would call reject() for Escape; clicking the button and returning keeps the
        // answer to one the row offers.
        m_cancelButton->click();
        return;
    case Qt::Key_Enter:
    case Qt::Key_Return:
        m_defaultButton->click();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TSkinMessageBox::paintEvent(QPaintEvent *)
{
    const TSkinPart *background = m_data ? m_data->part(QStringLiteral("background")) : nullptr;
    if (!background || !background->hasPicture())
        return;
    QPainter painter(this);
    background->draw(painter, contentsRect());
}
