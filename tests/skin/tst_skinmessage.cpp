/*
 * Checks the modal message box by really showing it: its size and layout, its answers to keys and
 * clicks, its captions and icons, its accessible texts and how it draws text. Each test builds a
 * TSkinMessage, gives it skin data and goes through showBox, which runs a check while the box is
 * up and then hands back the dialog's result. Layout, text and focus are examined inside that
 * check, since the modal call returns only after the box is closed; results are compared
 * afterwards. Child widgets are looked up by object name, so these names are part of what the
 * tests rely on. The skin data is shared by the tests and filled once, before the first of them.
 */
#include "DrawnText.h"
#include "TestMain.h"
#include "core/Failure.h"
#include "skin/CompressedStoredSkin.h"
#include "skin/SkinButton.h"
#include "skin/SkinData.h"
#include "skin/SkinFont.h"
#include "skin/SkinLabel.h"
#include "skin/SkinMessage.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs check on the box once it is up and active, then closes it if the check did not. A box
// that never comes up fails the test.
int showBox(TSkinMessage &message, const QString &text, TSkinMessage::Kind kind,
            TSkinMessage::Buttons buttons, const std::function<void(QWidget *box)> &check)
{
    // Set only after check has returned. A failed QCOMPARE inside check merely leaves the lambda,
    // so the flag is still set then and Qt Test keeps the failure itself.
    bool checked = false;
    // Armed before messageDlg, which blocks until the box is closed: the timer fires inside the
    // box's own event loop.
    QTimer::singleShot(0, [&] {
        QWidget *box = QApplication::activeModalWidget();
        // Focus and key events need an active window, so being visible is not enough.
        if (box && QTest::qWaitForWindowActive(box)) {
            check(box);
            checked = true;
        }
        // Asked for anew, since check may already have closed the box. A box left open here would
        // keep messageDlg from returning and hang the test.
        if (QWidget *still = QApplication::activeModalWidget())
            still->close();
    });
    const int result = message.messageDlg(text, kind, buttons, 0);
    // qFail rather than the QFAIL macro, whose bare return does not fit a function that returns
    // int.
    if (!checked)
        QTest::qFail("The message box did not come up", __FILE__, __LINE__);
    return checked ? result : -1;
}

// The area below the caption bar that holds text, icon and buttons. Its own geometry is in the
// box's coordinates, while the expected button positions count from the client area's corner.
QWidget *client(QWidget *box)
{
    return box->findChild<QWidget *>(QStringLiteral("messageClient"));
}

} // namespace

// Qt Test runs each private slot as a test, once for each row that the slot of the same name
// ending in _data adds.
class TestSkinMessage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void geometry_data();
    void geometry();
    void severalLines_data();
    void severalLines();
    void keysAndClose_data();
    void keysAndClose();
    void severalButtons_data();
    void severalButtons();
    void captionsAndIcons_data();
    void captionsAndIcons();
    void accessibleTexts();
    void textAsTyped_data();
    void textAsTyped();

private:
    // Declared before m_skin, which is given its address: members are destroyed in reverse order,
    // so the stored skin outlives its user.
    TCompressedStoredSkin m_storedSkin;
    TSkinData m_skin;
    // Never given a stored skin; it stands for running without one.
    TSkinData m_noSkin;
};

// Qt Test calls this once, before any other slot.
void TestSkinMessage::initTestCase()
{
    m_storedSkin.setFileName(QStringLiteral("skin.ini"));
    m_storedSkin.setCompressedStream(TCompressedStoredSkin::builtInStream());
    m_skin.setCompressedStoredSkin(&m_storedSkin);
}

void TestSkinMessage::geometry_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("withSkin");
    // 0: as wide as the client area needs, which is 90 pixels wider than the text.
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("buttonHeight");

    // Read at run time, as the width that stops a long text differs from screen to screen.
    const int workAreaWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    QTest::newRow("short text: the skin's minimum width") << "Done" << true << 200 << 28;
    QTest::newRow("Chinese notice") << QString::fromUtf8("處理完成..!") << true << 200 << 28;
    QTest::newRow("longer text widens the box")
        << "The code 1101 does not exist among the account kinds" << true << 0 << 28;
    QTest::newRow("long text stops at the work area")
        << QString(300, QLatin1Char('W')) << true << workAreaWidth << 28;
    QTest::newRow("no skin: no minimum width, 25-pixel button") << "Done" << false << 0 << 25;
    QTest::newRow("no skin: long text")
        << QString(300, QLatin1Char('W')) << false << workAreaWidth << 25;
}

void TestSkinMessage::geometry()
{
    QFETCH(QString, text);
    QFETCH(bool, withSkin);
    QFETCH(int, windowWidth);
    QFETCH(int, buttonHeight);
    TSkinMessage message;
    message.setSkinData(withSkin ? &m_skin : &m_noSkin);

    // Measured in the fallback font for both skinned and unskinned rows, so the label is expected
    // to use that font either way.
    const int textWidth = QFontMetrics(TSkinFont::fallback()).horizontalAdvance(text);
    // The height of one line in that font; every text of this test has a single line.
    const int textHeight = 14;

    // A comparison that fails in here ends only the lambda; showBox then closes the box.
    showBox(message, text, TSkinMessage::Warning, TSkinMessage::Ok, [&](QWidget *box) {
        const QRect clientArea = client(box)->geometry();
        if (windowWidth == 0)
            QCOMPARE(clientArea.width(), textWidth + 90);
        else
            QCOMPARE(box->width(), windowWidth);
        // The 50 is 15 above the text, 25 between text and button and 10 below the button. With
        // the skin that gives 28 + 50 + 14 = 92, without it 25 + 50 + 14 = 89.
        QCOMPARE(clientArea.height(), buttonHeight + 50 + textHeight);
        QVERIFY(box->rect().contains(clientArea));
        // The box is centred on the whole screen, not on the work area that limits its width.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(
            box->pos(),
            QPoint((screen.width() - box->width()) / 2, (screen.height() - box->height()) / 2));

        auto *label = box->findChild<TSkinLabel *>(QStringLiteral("messageLabel"));
        // The label keeps the full width of its text even where the box stops at the work area.
        // The 50 pixels to its left and 40 to its right make up the 90 added to the text width.
        QCOMPARE(label->geometry(), QRect(50, 15, textWidth, textHeight));
        QCOMPARE(label->font().family(), QStringLiteral("Arial"));
        QVERIFY(!label->wordWrap());
        // The label's middle is 22, so the icon would stand at 6; 10 is the highest it goes.
        auto *icon = box->findChild<QLabel *>(QStringLiteral("messageIcon"));
        QCOMPARE(icon->geometry(), QRect(5, 10, 32, 32));
        auto *ok = box->findChild<TSkinButton *>(QStringLiteral("okButton"));
        // Centred across and 10 pixels off the bottom. The top comes out at 54 either way: 92 - 10
        // - 28 with the skin, 89 - 10 - 25 without.
        QCOMPARE(ok->geometry(),
                 QRect((clientArea.width() - 70) / 2, clientArea.height() - 10 - buttonHeight, 70,
                       buttonHeight));
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        // Fixed size: the frame has no resize grips showing.
        QCOMPARE(box->minimumSize(), box->maximumSize());
    });
}

void TestSkinMessage::severalLines_data()
{
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<bool>("scrolls");
    // A refusal names each line in the way on a line of its own.
    QTest::newRow("a few lines: the box holds them all") << 3 << false;
    // At about 14 pixels a line this is some 2800 pixels of text, so the row counts on a screen
    // lower than that.
    QTest::newRow("more lines than the screen holds: they scroll") << 200 << true;
}

void TestSkinMessage::severalLines()
{
    QFETCH(int, lineCount);
    QFETCH(bool, scrolls);
    TSkinMessage message;
    message.setSkinData(&m_skin);
    QStringList lines {"Run 1SD44RZ0 cannot be undone:"};
    // Starts at 1 because the heading already counts as the first line.
    for (int i = 1; i < lineCount; ++i)
        lines.append(
            QStringLiteral("key 81000000%1000000: no longer there").arg(i, 2, 10, QChar(u'0')));
    const QString text = lines.join(u'\n');
    // Line breaks count here: the width is that of the widest line, the height that of all lines
    // together.
    const QSize textSize
        = QFontMetrics(TSkinFont::fallback()).boundingRect(QRect(), 0, text).size();

    showBox(message, text, TSkinMessage::Warning, TSkinMessage::Ok, [&](QWidget *box) {
        auto *label = box->findChild<TSkinLabel *>(QStringLiteral("messageLabel"));
        QCOMPARE(label->text(), text);
        // Holds for the scrolling row too: the label stays as large as its text and only the view
        // onto it is smaller.
        QCOMPARE(label->size(), textSize);
        auto *ok = box->findChild<TSkinButton *>(QStringLiteral("okButton"));
        const QRect clientArea = client(box)->geometry();
        QVERIFY(box->rect().contains(clientArea));
        // The button's position counts from the client area's corner, hence a rectangle of the
        // same size placed at the origin.
        QVERIFY(QRect(QPoint(), clientArea.size()).contains(ok->geometry()));
        // This widget exists only when the text does not fit, so a null pointer is the expected
        // answer for the short text.
        auto *scroll = box->findChild<QWidget *>(QStringLiteral("messageScroll"));
        QCOMPARE(scroll != nullptr, scrolls);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        if (scrolls) {
            QCOMPARE(box->height(), screen.height());
            // The button stays below the scrolling part, in reach however long the text is. The
            // scroll area is compared, as the label inside it may reach far lower.
            QVERIFY(scroll->geometry().bottom() < ok->geometry().top());
        } else {
            QCOMPARE(clientArea.height(), 28 + 50 + textSize.height());
            QVERIFY(label->geometry().bottom() < ok->geometry().top());
        }
    });
}

// With OK as the only button, Escape answers OK, but closing the window answers Cancel although
// there is no such button.
void TestSkinMessage::keysAndClose_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");

    QTest::newRow("click OK") << "click" << int(TSkinMessage::OkResult);
    QTest::newRow("Enter") << "enter" << int(TSkinMessage::OkResult);
    QTest::newRow("Return") << "return" << int(TSkinMessage::OkResult);
    QTest::newRow("Space") << "space" << int(TSkinMessage::OkResult);
    QTest::newRow("Escape") << "escape" << int(TSkinMessage::OkResult);
    QTest::newRow("caption close button") << "caption" << int(TSkinMessage::CancelResult);
    QTest::newRow("Alt+F4") << "alt+f4" << int(TSkinMessage::CancelResult);
}

void TestSkinMessage::keysAndClose()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    TSkinMessage message;
    message.setSkinData(&m_skin);

    // Needed beside the answer: showBox closes a box that the check left open, and that could give
    // the expected result without the key or click having worked.
    bool closedByCheck = false;
    const int answer = showBox(
        message, QStringLiteral("Careful"), TSkinMessage::Warning, TSkinMessage::Ok,
        [&](QWidget *box) {
            auto *ok = box->findChild<TSkinButton *>(QStringLiteral("okButton"));
            // OK must have the focus from the start, or Enter and Space would not reach it for a
            // user.
            QCOMPARE(QApplication::focusWidget(), ok);
            // A name not listed below ends in the last branch, Alt+F4, so a new row needs a branch
            // of its own.
            if (how == QLatin1String("click"))
                QTest::mouseClick(ok, Qt::LeftButton);
            else if (how == QLatin1String("enter"))
                QTest::keyClick(ok, Qt::Key_Enter);
            else if (how == QLatin1String("return"))
                QTest::keyClick(ok, Qt::Key_Return);
            else if (how == QLatin1String("space"))
                QTest::keyClick(ok, Qt::Key_Space);
            else if (how == QLatin1String("escape"))
                QTest::keyClick(ok, Qt::Key_Escape);
            else if (how == QLatin1String("caption"))
                QTest::mouseClick(box->findChild<QWidget *>(QStringLiteral("captionCloseButton")),
                                  Qt::LeftButton);
            else
                QTest::keyClick(ok, Qt::Key_F4, Qt::AltModifier);
            // Stays false too when the focus comparison above fails and leaves the lambda early.
            closedByCheck = !box->isVisible();
        });
    QVERIFY(closedByCheck);
    QCOMPARE(answer, result);
}

// The names stand in their order from left to right, and the first is the button that has the
// focus.
void TestSkinMessage::severalButtons_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("enterResult");
    QTest::addColumn<int>("escapeResult");

    QTest::newRow("OK and Cancel")
        << int(TSkinMessage::Ok | TSkinMessage::Cancel) << QStringList {"okButton", "cancelButton"}
        << int(TSkinMessage::OkResult) << int(TSkinMessage::CancelResult);
    // Without a Cancel button Escape answers No.
    QTest::newRow("Yes and No") << int(TSkinMessage::Yes | TSkinMessage::No)
                                << QStringList {"yesButton", "noButton"}
                                << int(TSkinMessage::YesResult) << int(TSkinMessage::NoResult);
}

void TestSkinMessage::severalButtons()
{
    QFETCH(int, buttons);
    QFETCH(QStringList, names);
    QFETCH(int, enterResult);
    QFETCH(int, escapeResult);
    TSkinMessage message;
    message.setSkinData(&m_skin);

    // Each key closes the box, so every row shows it twice with the same message object.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        const int answer = showBox(message, QStringLiteral("Go on?"), TSkinMessage::Confirmation,
                                   TSkinMessage::Buttons(buttons), [&](QWidget *box) {
                                       auto *first = box->findChild<TSkinButton *>(names.at(0));
                                       auto *second = box->findChild<TSkinButton *>(names.at(1));
                                       // Two buttons of 70 pixels with 10 between them take 150.
                                       // In a client area 200 pixels wide they would start at 25
                                       // and 105.
                                       const int rowLeft = (client(box)->width() - 150) / 2;
                                       QCOMPARE(first->geometry().left(), rowLeft);
                                       QCOMPARE(second->geometry().left(), rowLeft + 80);
                                       QCOMPARE(QApplication::focusWidget(), first);
                                       // Escape also goes to the first button, so its result must
                                       // come from the box and not from the focused button.
                                       QTest::keyClick(first, key);
                                   });
        QCOMPARE(answer, key == Qt::Key_Return ? enterResult : escapeResult);
    }
}

void TestSkinMessage::captionsAndIcons_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("icon");

    QTest::newRow("warning") << int(TSkinMessage::Warning) << "Warning"
                             << int(QStyle::SP_MessageBoxWarning);
    QTest::newRow("information") << int(TSkinMessage::Information) << "Information"
                                 << int(QStyle::SP_MessageBoxInformation);
    QTest::newRow("error") << int(TSkinMessage::Error) << "Error"
                           << int(QStyle::SP_MessageBoxCritical);
    // The one kind whose caption differs from its name.
    QTest::newRow("confirmation") << int(TSkinMessage::Confirmation) << "Confirm"
                                  << int(QStyle::SP_MessageBoxQuestion);
}

void TestSkinMessage::captionsAndIcons()
{
    QFETCH(int, kind);
    QFETCH(QString, caption);
    QFETCH(int, icon);
    TSkinMessage message;
    message.setSkinData(&m_skin);

    showBox(
        message, QStringLiteral("Text"), TSkinMessage::Kind(kind), TSkinMessage::Ok,
        [&](QWidget *box) {
            QCOMPARE(box->windowTitle(), caption);
            QCOMPARE(box->windowModality(), Qt::ApplicationModal);
            QVERIFY(box->windowFlags() & Qt::FramelessWindowHint);
            // Taken from the box's own style, so the comparison holds whatever icons the
            // platform's style draws.
            const QImage expected
                = box->style()->standardIcon(QStyle::StandardPixmap(icon)).pixmap(32, 32).toImage();
            auto *iconLabel = box->findChild<QLabel *>(QStringLiteral("messageIcon"));
            QCOMPARE(iconLabel->pixmap().toImage(), expected);
            // Only the close button stands on the caption bar.
            QVERIFY(box->findChild<QWidget *>(QStringLiteral("captionCloseButton"))->isVisible());
            // These buttons must exist and be hidden, not be left out: each is looked up and
            // asked. The name is given to QVERIFY2 so that a failure tells which one showed.
            for (const char *hidden : {"captionMaximizeButton", "captionMinimizeButton",
                                       "captionRollUpButton", "captionSystemMenuButton"})
                QVERIFY2(!box->findChild<QWidget *>(QLatin1String(hidden))->isVisible(), hidden);
        });
}

// A screen reader gets the caption as the dialog's name and the message as its description,
// besides the label's own text.
void TestSkinMessage::accessibleTexts()
{
    TSkinMessage message;
    message.setSkinData(&m_skin);
    const QString text = QString::fromUtf8("科目編號不存在..!");

    showBox(message, text, TSkinMessage::Warning, TSkinMessage::Ok, [&](QWidget *box) {
        QAccessibleInterface *dialog = QAccessible::queryAccessibleInterface(box);
        QCOMPARE(dialog->role(), QAccessible::Dialog);
        QCOMPARE(dialog->text(QAccessible::Name), QStringLiteral("Warning"));
        QCOMPARE(dialog->text(QAccessible::Description), text);
        QAccessibleInterface *label = QAccessible::queryAccessibleInterface(
            box->findChild<QWidget *>(QStringLiteral("messageLabel")));
        QCOMPARE(label->role(), QAccessible::StaticText);
        QCOMPARE(label->text(QAccessible::Name), text);
        QAccessibleInterface *ok = QAccessible::queryAccessibleInterface(
            box->findChild<QWidget *>(QStringLiteral("okButton")));
        QCOMPARE(ok->role(), QAccessible::Button);
        QCOMPARE(ok->text(QAccessible::Name), QStringLiteral("OK"));
    });
}

void TestSkinMessage::textAsTyped_data()
{
    QTest::addColumn<bool>("withSkin");
    QTest::newRow("skinned") << true;
    QTest::newRow("no skin") << false;
}

// Comparing the stored text alone would not do, as a label that renders markup still returns its
// text with the tags; the drawn width tells the two apart.
void TestSkinMessage::textAsTyped()
{
    QFETCH(bool, withSkin);
    TSkinMessage message;
    message.setSkinData(withSkin ? &m_skin : &m_noSkin);
    // Codes and names come from the database as they were typed, markup or not.
    const QString text = QString::fromUtf8("<b>1101</b> 現金 & <i>x</i>");

    showBox(message, text, TSkinMessage::Warning, TSkinMessage::Ok, [&](QWidget *box) {
        auto *label = box->findChild<TSkinLabel *>(QStringLiteral("messageLabel"));
        QCOMPARE(label->text(), text);
        QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), text);
        // The tags drawn too: as wide as the text drawn as plain text, give or take a pixel.
        QVERIFY2(qAbs(drawnTextWidth(label) - plainTextWidth(text, label)) <= 1,
                 qPrintable(QStringLiteral("drawn %1 pixels wide, as typed %2")
                                .arg(drawnTextWidth(label))
                                .arg(plainTextWidth(text, label))));
    });
}

// The .moc file is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
TARNWICK_TEST_MAIN(TestSkinMessage)
#include "tst_skinmessage.moc"
