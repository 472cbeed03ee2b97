/*
 * Tests how the skinned controls size, paint and handle focus, keys and clicks when they work
 * together in one window. Each test builds its own TSkinTestWindow, so no focus, skin or gauge
 * state passes from one test or data row to the next. Input is sent as simulated keys and mouse
 * clicks, and results are read from geometry, the focus widget, signal spies, grabbed images and
 * accessible interfaces. Tests that depend on the focus first bring the window to the front with
 * showActive(), since Qt reports a focus widget only for an active window.
 */
#include "SkinTestWindow.h"

#include "TestMain.h"
#include "skin/SkinFont.h"
#include "skin/SkinMessage.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <type_traits>

// Were the gauge a progress bar, a caller holding it as one, or connected to the progress bar's
// own setters, would set values out of range and leave them unpainted.
static_assert(!std::is_convertible_v<TSkinGauge *, QProgressBar *>);

namespace {

// Closes the modal box the next nested event loop shows.
void closeNextModalBox()
{
    // Has to be set up before the box opens, as opening it blocks the caller. The timer waits
    // until an event loop runs, which is then the box's own; with no modal widget up by that time
    // it does nothing.
    QTimer::singleShot(0, [] {
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
    });
}

// Counts the paint events a widget receives.
class TPaintCounter : public QObject
{
public:
    // The widget's events pass through eventFilter() first. Qt drops the filter when the counter
    // is destroyed, so a counter may go before its widget.
    explicit TPaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // False lets the widget still handle the event, so counting does not stop the painting.
        return false;
    }
};

} // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name
// ending in _data, where there is one.
class TestSkinControls : public QObject
{
    Q_OBJECT

private slots:
    void heights_data();
    void heights();
    void fonts_data();
    void fonts();
    void bottomAlignedChildFollowsPanel();

    void editExitsOnFocusMove_data();
    void editExitsOnFocusMove();
    void editStaysQuietWhenFocusLeavesWindow_data();
    void editStaysQuietWhenFocusLeavesWindow();
    void editIgnoresEnterAndEscape();
    void refusedLeaveDoesNotLeaveTheNextEdit_data();
    void refusedLeaveDoesNotLeaveTheNextEdit();

    void clickFollowsLeaveHandler_data();
    void clickFollowsLeaveHandler();
    void buttonKeys_data();
    void buttonKeys();
    void arrowsMoveBetweenButtons_data();
    void arrowsMoveBetweenButtons();
    void buttonsAreNeverDefault();
    void onlyEditsAndButtonsTakeFocus();

    void gaugeHoldsValueInRange_data();
    void gaugeHoldsValueInRange();
    void gaugePaintsEveryChangeAtOnce();
    void gaugeIsNoProgressBarToFind();
    void plainGaugeLooksLikeAProgressBar_data();
    void plainGaugeLooksLikeAProgressBar();
    void skinnedGaugeWritesItsPercentageOnlyWhenAsked();

    void accessibleRolesAndTexts();
};

void TestSkinControls::heights_data()
{
    QTest::addColumn<bool>("withSkin");
    QTest::addColumn<int>("buttonHeight");
    QTest::addColumn<int>("labelHeight");
    QTest::addColumn<int>("editHeight");
    QTest::addColumn<int>("gaugeHeight");

    // The heights with the skin equal its picture heights for the same parts, as
    // storedSkinPartsAndSizes_data() in tst_skindata.cpp lists them. Without a skin they are the
    // heights given to place().
    QTest::newRow("stored skin") << true << 28 << 16 << 18 << 12;
    QTest::newRow("no skin: designed heights") << false << 25 << 21 << 20 << 20;
}

void TestSkinControls::heights()
{
    QFETCH(bool, withSkin);
    QFETCH(int, buttonHeight);
    QFETCH(int, labelHeight);
    QFETCH(int, editHeight);
    QFETCH(int, gaugeHeight);
    // Built without the skin form and never shown, so only linking the skin data can have changed
    // a height.
    TSkinTestWindow form(withSkin, false);

    // Widths and top-left corners stay as designed.
    QCOMPARE(form.button1->geometry(), QRect(160, 8, 75, buttonHeight));
    QCOMPARE(form.label1->geometry(), QRect(32, 24, 75, labelHeight));
    QCOMPARE(form.edit1->geometry(), QRect(128, 24, 121, editHeight));
    QCOMPARE(form.edit4->geometry(), QRect(249, 56, 217, editHeight));
    // The gauge spans its panel, which the layout sizes at the first show.
    QCOMPARE(form.gauge->width(), form.middlePanel->contentsRect().width());
    QCOMPARE(form.gauge->height(), gaugeHeight);
}

void TestSkinControls::fonts_data()
{
    QTest::addColumn<bool>("withSkin");
    QTest::addColumn<bool>("useSkinFont");
    QTest::addColumn<int>("panelCell");
    QTest::addColumn<QColor>("textColor");

    const QColor skinText(0x1f, 0x2d, 0x3d);
    // Read from the application, because the colour of plain text depends on the platform's
    // palette.
    const QColor windowText = QApplication::palette().color(QPalette::WindowText);
    QTest::newRow("skin fonts") << true << true << 12 << skinText;
    QTest::newRow("skin without its fonts") << true << false << 14 << windowText;
    // The flag is on but there is no skin to take a font from, so the result is the same as with
    // the flag off.
    QTest::newRow("no skin") << false << true << 14 << windowText;
}

void TestSkinControls::fonts()
{
    QFETCH(bool, withSkin);
    QFETCH(bool, useSkinFont);
    QFETCH(int, panelCell);
    QFETCH(QColor, textColor);
    TSkinTestWindow form(withSkin, false);
    // The flag is set after the controls have their skin data, so whatever its default, one of the
    // two rows with a skin passes only if the setter refreshes font and colours itself.
    form.forEachControl([useSkinFont](auto *control) { control->setUseSkinFont(useSkinFont); });

    // Arial with a 14-pixel cell everywhere but the panels, whose skin font is 12.
    for (QWidget *control : QList<QWidget *> {form.label1, form.edit1, form.button1, form.gauge}) {
        QCOMPARE(control->font().family(), QStringLiteral("Arial"));
        QCOMPARE(QFontMetrics(control->font()).height(), 14);
        QVERIFY(!control->font().bold());
    }
    QCOMPARE(QFontMetrics(form.middlePanel->font()).height(), panelCell);
    QCOMPARE(form.label1->palette().color(QPalette::WindowText), textColor);
    QCOMPARE(form.edit1->palette().color(QPalette::Text), textColor);
    QCOMPARE(form.button1->palette().color(QPalette::ButtonText), textColor);
}

void TestSkinControls::bottomAlignedChildFollowsPanel()
{
    TSkinTestWindow form(true, false);
    form.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));

    // QRect::bottom() is top + height - 1, hence the + 1. In the 133-pixel panel with a one-pixel
    // border, inner runs from 1 to 131, and a 12-pixel gauge starts at 131 + 1 - 12 = 120.
    auto expected = [&form] {
        const QRect inner = form.middlePanel->contentsRect();
        return QRect(inner.left(), inner.bottom() + 1 - 12, inner.width(), 12);
    };
    QCOMPARE(form.gauge->geometry(), expected());
    form.window.resize(640, 400);
    // The layout may resize the panel only after events have run, so this waits for it: 400 - 82 =
    // 318.
    QTRY_COMPARE(form.middlePanel->height(), 400 - 2 * 41);
    QCOMPARE(form.gauge->geometry(), expected());
    // expected() follows whatever border the panel reports; this fixes the border at one pixel. In
    // the 318-pixel panel the last row is 317 and the gauge ends at 316.
    QCOMPARE(form.gauge->geometry().bottom(), form.middlePanel->height() - 2);
}

void TestSkinControls::editExitsOnFocusMove_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Tab") << "tab";
    QTest::newRow("Shift+Tab") << "backtab";
    QTest::newRow("click into another edit") << "click edit";
    QTest::newRow("click on a button") << "click button";
}

void TestSkinControls::editExitsOnFocusMove()
{
    QFETCH(QString, how);
    TSkinTestWindow form;
    QVERIFY(form.showActive());
    // Starting from the second edit gives Tab and Shift+Tab an edit on either side to move to.
    form.edit2->setFocus(Qt::TabFocusReason);
    QSignalSpy exited(form.edit2, &TSkinEdit::exited);

    QWidget *expectedFocus = nullptr;
    if (how == QLatin1String("tab")) {
        QTest::keyClick(form.edit2, Qt::Key_Tab);
        expectedFocus = form.edit3;
    } else if (how == QLatin1String("backtab")) {
        QTest::keyClick(form.edit2, Qt::Key_Backtab, Qt::ShiftModifier);
        expectedFocus = form.edit1;
    } else if (how == QLatin1String("click edit")) {
        QTest::mouseClick(form.edit4, Qt::LeftButton);
        expectedFocus = form.edit4;
    } else {
        // Clicking a button takes the focus too, so it counts as leaving the edit.
        QTest::mouseClick(form.button2, Qt::LeftButton);
        expectedFocus = form.button2;
    }
    QCOMPARE(QApplication::focusWidget(), expectedFocus);
    // Exactly one: a move must neither miss the signal nor send it twice.
    QCOMPARE(exited.count(), 1);
}

void TestSkinControls::editStaysQuietWhenFocusLeavesWindow_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("another window activated") << "other window";
    QTest::newRow("message box") << "message box";
    QTest::newRow("context menu") << "menu";
    QTest::newRow("window closed") << "close";
}

// The edit loses the focus in different ways here, but no other control of its window gains it,
// which is what separates these cases from editExitsOnFocusMove().
void TestSkinControls::editStaysQuietWhenFocusLeavesWindow()
{
    QFETCH(QString, how);
    TSkinTestWindow form;
    QVERIFY(form.showActive());
    QSignalSpy exited(form.edit1, &TSkinEdit::exited);

    QWidget other;
    if (how == QLatin1String("other window")) {
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!form.edit1->hasFocus());
        // Coming back is part of the case: the edit regains the focus and still must not report an
        // exit.
        form.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
    } else if (how == QLatin1String("message box")) {
        bool boxSeen = false;
        QTimer::singleShot(0, [&boxSeen] {
            boxSeen = QApplication::activeModalWidget() != nullptr;
            QApplication::activeModalWidget()->close();
        });
        // Blocks until the box closes, so the timer that closes it is started beforehand.
        QMessageBox::warning(&form.window, QStringLiteral("Warning"), QStringLiteral("Careful"));
        QVERIFY(boxSeen);
    } else if (how == QLatin1String("menu")) {
        QMenu menu;
        menu.addAction(QStringLiteral("Copy"));
        // popup() returns at once, unlike exec(), so the test can wait for the menu and close it
        // itself.
        menu.popup(form.edit1->mapToGlobal(QPoint(5, 5)));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QTRY_COMPARE(QApplication::activePopupWidget(), &menu);
        menu.close();
    } else {
        form.window.close();
    }
    // Runs events still pending, so that an exit sent late would be counted.
    QTest::qWait(0);
    QCOMPARE(exited.count(), 0);
}

void TestSkinControls::editIgnoresEnterAndEscape()
{
    TSkinTestWindow form;
    QVERIFY(form.showActive());
    QSignalSpy exited(form.edit1, &TSkinEdit::exited);
    // QLineEdit normally emits this on Enter, so a count of 0 means the edit holds the key back
    // from it.
    QSignalSpy returnPressed(form.edit1, &QLineEdit::returnPressed);
    QSignalSpy clicked1(form.button1, &QAbstractButton::clicked);
    QSignalSpy clicked2(form.button2, &QAbstractButton::clicked);
    form.edit1->setText(QStringLiteral("1101"));

    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
        QTest::keyClick(form.edit1, key);
    QVERIFY(form.edit1->hasFocus());
    QCOMPARE(form.edit1->text(), QStringLiteral("1101"));
    // Counts cannot be negative, so a sum of 0 means that none of the four signals was sent.
    QCOMPARE(exited.count() + returnPressed.count() + clicked1.count() + clicked2.count(), 0);
    QVERIFY(form.window.isVisible());
}

void TestSkinControls::refusedLeaveDoesNotLeaveTheNextEdit_data()
{
    QTest::addColumn<bool>("warns");
    QTest::newRow("focus put back") << false;
    QTest::newRow("warning, then focus put back") << true;
}

// Tab takes the focus from edit1, whose handler runs during the move and sets it back. The test
// expects one exit of edit1 for each attempt and none of edit2; the second attempt shows that a
// refusal does not silence the next exit.
void TestSkinControls::refusedLeaveDoesNotLeaveTheNextEdit()
{
    QFETCH(bool, warns);
    TSkinTestWindow form;
    QVERIFY(form.showActive());
    TSkinMessage message;
    message.setSkinData(&form.skinData);
    QSignalSpy exited1(form.edit1, &TSkinEdit::exited);
    QSignalSpy exited2(form.edit2, &TSkinEdit::exited);
    QObject::connect(form.edit1, &TSkinEdit::exited, form.edit1, [&] {
        if (warns) {
            closeNextModalBox();
            message.messageDlg(QStringLiteral("No"), TSkinMessage::Warning, TSkinMessage::Ok, 0);
        }
        form.edit1->setFocus();
    });

    // edit2 was about to take the focus but never had it: it is not left.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // A box takes the activation from the window, and the focus can be compared only once it
        // is back.
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        QCOMPARE(QApplication::focusWidget(), form.edit1);
        QCOMPARE(exited1.count(), attempt);
        QCOMPARE(exited2.count(), 0);
    }
}

void TestSkinControls::clickFollowsLeaveHandler_data()
{
    QTest::addColumn<QString>("handler");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<bool>("focusOnButton");

    QTest::newRow("handler accepts") << "accept" << 1 << true;
    QTest::newRow("handler puts the focus back") << "refuse" << 0 << false;
    // The box interrupts the mouse press: the button has the focus, but no click follows.
    QTest::newRow("handler shows a box") << "box" << 0 << true;
    // The handler looks for each word with contains(), so this row does both: first the box, then
    // the focus put back.
    QTest::newRow("handler warns and puts the focus back") << "box refuse" << 0 << false;
}

void TestSkinControls::clickFollowsLeaveHandler()
{
    QFETCH(QString, handler);
    QFETCH(int, clicks);
    QFETCH(bool, focusOnButton);
    TSkinTestWindow form;
    QVERIFY(form.showActive());

    TSkinMessage message;
    message.setSkinData(&form.skinData);
    QStringList order;
    // This handler and the button's write to one list, so it shows the order of exit and click as
    // well as their number.
    QObject::connect(form.edit1, &TSkinEdit::exited, form.edit1, [&] {
        order << QStringLiteral("exit");
        if (handler.contains(QLatin1String("box"))) {
            closeNextModalBox();
            message.messageDlg(QStringLiteral("No"), TSkinMessage::Warning, TSkinMessage::Ok, 0);
        }
        if (handler.contains(QLatin1String("refuse")))
            form.edit1->setFocus();
    });
    QObject::connect(form.button1, &QAbstractButton::clicked, form.button1,
                     [&] { order << QStringLiteral("click"); });

    QTest::mouseClick(form.button1, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowActive(&form.window));
    QCOMPARE(order.count(QStringLiteral("click")), clicks);
    // value() gives an empty string for an empty list, so a missing exit fails here instead of
    // reading out of range.
    QCOMPARE(order.value(0), QStringLiteral("exit"));
    // The cast gives both branches the common type QWidget *, which pointers to a button and to an
    // edit do not find by themselves.
    QCOMPARE(QApplication::focusWidget(),
             focusOnButton ? static_cast<QWidget *>(form.button1) : form.edit1);
    // A press cut short by the handler must not leave the button held down.
    QVERIFY(!form.button1->isDown());

    // A later click, with nothing in the way, works again.
    if (focusOnButton) {
        // The focus is already on the button, so edit1 is not left again and its handler does not
        // run. The count goes from 1 to 2 after an accepted exit and from 0 to 1 after the box.
        QTest::mouseClick(form.button1, Qt::LeftButton);
        QCOMPARE(order.count(QStringLiteral("click")), clicks + 1);
    }
}

void TestSkinControls::buttonKeys_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<bool>("clicksOnPress");
    QTest::addColumn<bool>("clicksOnRelease");

    // Enter and Return click on the press and Space on the release, so no row sets both columns.
    QTest::newRow("Enter") << Qt::Key_Enter << true << false;
    QTest::newRow("Return") << Qt::Key_Return << true << false;
    QTest::newRow("Space") << Qt::Key_Space << false << true;
    QTest::newRow("Escape") << Qt::Key_Escape << false << false;
    QTest::newRow("a letter") << Qt::Key_A << false << false;
}

void TestSkinControls::buttonKeys()
{
    QFETCH(Qt::Key, key);
    QFETCH(bool, clicksOnPress);
    QFETCH(bool, clicksOnRelease);
    TSkinTestWindow form;
    QVERIFY(form.showActive());
    form.button1->setFocus(Qt::TabFocusReason);
    QSignalSpy clicked(form.button1, &QAbstractButton::clicked);

    // Press and release are sent apart to see which of them clicks.
    QTest::keyPress(form.button1, key);
    QCOMPARE(clicked.count(), clicksOnPress ? 1 : 0);
    QTest::keyRelease(form.button1, key);
    // The condition reads as (press || release) ? 1 : 0, so a key that clicked on the press must
    // not click again on the release: Return stays at 1, Space goes from 0 to 1.
    QCOMPARE(clicked.count(), clicksOnPress || clicksOnRelease ? 1 : 0);
}

void TestSkinControls::arrowsMoveBetweenButtons_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("Left") << Qt::Key_Left;
    QTest::newRow("Right") << Qt::Key_Right;
    QTest::newRow("Up") << Qt::Key_Up;
    QTest::newRow("Down") << Qt::Key_Down;
}

void TestSkinControls::arrowsMoveBetweenButtons()
{
    QFETCH(Qt::Key, key);
    TSkinTestWindow form;
    QVERIFY(form.showActive());
    form.button1->setFocus(Qt::TabFocusReason);

    // With just two buttons each arrow gives the same result: Right from the first goes to the
    // second, and Left from the first wraps round to it. The edits are not part of this round.
    QTest::keyClick(form.button1, key);
    QCOMPARE(QApplication::focusWidget(), form.button2);
    QTest::keyClick(form.button2, key);
    QCOMPARE(QApplication::focusWidget(), form.button1);
}

void TestSkinControls::buttonsAreNeverDefault()
{
    TSkinTestWindow form;
    for (TSkinButton *button : {form.button1, form.button2}) {
        // Qt hands Enter to a default button through QDialog, and this window is a plain QWidget,
        // so key presses here would not reveal the flags. They are read directly.
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
    }
}

void TestSkinControls::onlyEditsAndButtonsTakeFocus()
{
    TSkinTestWindow form;
    QVERIFY(form.showActive());

    // Tab runs through edits and buttons only, and wraps round.
    const QList<QWidget *> order
        = {form.edit2, form.edit3, form.edit4, form.button1, form.button2, form.edit1};
    for (QWidget *next : order) {
        // Six Tabs from edit1 lead back to edit1, and the clicks below rely on the focus being
        // there.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    for (QWidget *control : QList<QWidget *> {form.label1, form.middlePanel, form.gauge}) {
        QTest::mouseClick(control, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), form.edit1);
    }
}

void TestSkinControls::gaugeHoldsValueInRange_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");

    QTest::newRow("as designed") << "" << 0 << 100 << 50;
    // The value follows the range: 50 is cut to 30 here, and a minimum of 70 further down lifts it
    // to 70.
    QTest::newRow("maximum below the value") << "maximum 30" << 0 << 30 << 30;
    QTest::newRow("maximum of 0") << "maximum 0" << 0 << 0 << 0;
    // Pulled to the nearest limit, where a QProgressBar would ignore a value out of range.
    QTest::newRow("value above the maximum") << "value 150" << 0 << 100 << 100;
    QTest::newRow("value below the minimum") << "value -5" << 0 << 100 << 0;
    QTest::newRow("minimum above the value") << "minimum 70" << 70 << 100 << 70;
    QTest::newRow("maximum raised") << "maximum 400" << 0 << 400 << 50;
    // The minimum wins: the maximum asked for, 10, lies below it and becomes 60, and the value
    // rises from 50 to 60.
    QTest::newRow("range upside down") << "range 60 10" << 60 << 60 << 60;
}

void TestSkinControls::gaugeHoldsValueInRange()
{
    QFETCH(QString, change);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, value);
    TSkinTestWindow form;

    // A change is a word for the setter followed by its arguments, so "range 60 10" becomes
    // setRange(60, 10).
    const QStringList words = change.split(QLatin1Char(' '));
    if (words.value(0) == QLatin1String("maximum"))
        form.gauge->setMaximum(words.value(1).toInt());
    else if (words.value(0) == QLatin1String("minimum"))
        form.gauge->setMinimum(words.value(1).toInt());
    else if (words.value(0) == QLatin1String("value"))
        form.gauge->setValue(words.value(1).toInt());
    else if (words.value(0) == QLatin1String("range"))
        form.gauge->setRange(words.value(1).toInt(), words.value(2).toInt());
    QCOMPARE(form.gauge->minimum(), minimum);
    QCOMPARE(form.gauge->maximum(), maximum);
    QCOMPARE(form.gauge->value(), value);
    QVERIFY(!form.gauge->isTextVisible());
}

void TestSkinControls::gaugePaintsEveryChangeAtOnce()
{
    TSkinTestWindow form;
    form.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));
    // Installed after the window is exposed, so the painting of the first show is left out.
    TPaintCounter paints(form.gauge);

    // No event loop runs between these, as in the re-coding run.
    int before = paints.count;
    // Lowering the maximum also pulls the value from 50 to 3, so more than one paint is accepted
    // here.
    form.gauge->setMaximum(3);
    QVERIFY(paints.count > before);
    // The value stands at 3 when the loop starts, so 0 is a change, and so is each later step.
    for (int value = 0; value <= 3; ++value) {
        before = paints.count;
        form.gauge->setValue(value);
        // The count is read right after the setter: a paint only posted for later would add 0, and
        // a needless second one would add 2.
        QCOMPARE(paints.count, before + 1);
    }
}

void TestSkinControls::gaugeIsNoProgressBarToFind()
{
    TSkinTestWindow form;
    // The static_assert above covers the C++ type; these two cover lookups at run time, by
    // findChildren() and by class name.
    QVERIFY(form.window.findChildren<QProgressBar *>().isEmpty());
    QVERIFY(!form.gauge->inherits("QProgressBar"));
}

void TestSkinControls::plainGaugeLooksLikeAProgressBar_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("textVisible");
    QTest::newRow("empty") << 0 << false;
    QTest::newRow("half") << 50 << false;
    QTest::newRow("full") << 100 << false;
    QTest::newRow("half, with its percentage") << 50 << true;
}

void TestSkinControls::plainGaugeLooksLikeAProgressBar()
{
    QFETCH(int, value);
    QFETCH(bool, textVisible);
    TSkinTestWindow form(false, false);
    form.gauge->setValue(value);
    form.gauge->setTextVisible(textVisible);
    form.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));
    // A child of the same panel, so that it inherits what the gauge inherits. Its geometry is
    // copied after the window is exposed, when the gauge has its final one. Declared after the
    // form, the bar is destroyed before the panel that is its parent.
    QProgressBar bar(form.middlePanel);
    bar.setFont(form.gauge->font());
    bar.setGeometry(form.gauge->geometry());
    bar.setRange(0, 100);
    bar.setValue(value);
    bar.setTextVisible(textVisible);
    // A child added to a window already shown stays hidden until it is shown itself.
    bar.show();

    // grab() draws each widget by itself, so it does not matter that the two cover each other.
    QCOMPARE(form.gauge->grab().toImage(), bar.grab().toImage());
}

void TestSkinControls::skinnedGaugeWritesItsPercentageOnlyWhenAsked()
{
    TSkinTestWindow form;
    form.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));
    // Taken as the reference: the text must change the picture, and switching it off must restore
    // it pixel for pixel.
    const QImage withoutText = form.gauge->grab().toImage();
    QVERIFY(!form.gauge->isTextVisible());

    form.gauge->setTextVisible(true);
    QVERIFY(form.gauge->grab().toImage() != withoutText);
    form.gauge->setTextVisible(false);
    QCOMPARE(form.gauge->grab().toImage(), withoutText);
}

void TestSkinControls::accessibleRolesAndTexts()
{
    TSkinTestWindow form;
    form.edit1->setText(QStringLiteral("1101"));
    QVERIFY(form.showActive());

    // text selects which of the control's accessible texts is compared with value.
    struct TExpected
    {
        QObject *control;
        QAccessible::Role role;
        QAccessible::Text text;
        QString value;
    };
    const TExpected expected[] = {
        {form.label1, QAccessible::StaticText, QAccessible::Name, QStringLiteral("Old code")},
        {form.edit1, QAccessible::EditableText, QAccessible::Value, QStringLiteral("1101")},
        {form.button1, QAccessible::Button, QAccessible::Name, QStringLiteral("Confirm")},
        {form.gauge, QAccessible::ProgressBar, QAccessible::Name, QString()},
    };
    for (const TExpected &item : expected) {
        // Qt keeps the interface in its own cache, so it is not deleted here.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item.control);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), item.role);
        // The gauge's row gives no text to compare; its value text is checked after the loop.
        if (!item.value.isEmpty())
            QCOMPARE(accessible->text(item.text), item.value);
    }
    QAccessibleInterface *gauge = QAccessible::queryAccessibleInterface(form.gauge);
    QVERIFY(gauge->state().readOnly);
    // The bare number, with no percent sign, even though the range of 0 to 100 makes it a
    // percentage.
    QCOMPARE(gauge->text(QAccessible::Value), QStringLiteral("50"));
    QCOMPARE(gauge->valueInterface()->currentValue().toInt(), 50);
    QCOMPARE(gauge->valueInterface()->maximumValue().toInt(), 100);
}

TARNWICK_TEST_MAIN(TestSkinControls)
#include "tst_skincontrols.moc"
