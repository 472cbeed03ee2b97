/*
 * Drives a skinned window with simulated mouse and key events and checks the geometry, state and
 * buttons that result. Each test builds its own TSkinTestWindow, waits for showActive() and then
 * works on child widgets found by type or object name, so no window state passes from one test or
 * data row to the next. Menu checks go through openSystemMenu(), which needs a focus widget and
 * therefore an active window. The expected numbers rest on a client area of 507 by 215 pixels in a
 * frame 4 pixels thick at the left, right and bottom and 30 at the top.
 */
#include "SkinTestWindow.h"

#include "TestMain.h"
#include "skin/SkinCaptionBar.h"
#include "skin/SkinFrameGrip.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

// Qt Test runs the private slots as tests, and a slot with a _data partner once per row of that
// partner. The helpers stand under a plain private label so that they are not taken for tests.
class TestSkinForm : public QObject
{
    Q_OBJECT

private slots:
    void framesTheClientArea();
    void captionButtonsOfTheStoredSkin();
    void systemMenuItems_data();
    void systemMenuItems();
    void systemMenuItemsAct();
    void rollUpAndBack();
    void maximizeFillsWorkAreaAndRestores_data();
    void maximizeFillsWorkAreaAndRestores();
    void minimizeAndRestore();
    void captionTogglesFromCombinedStates_data();
    void captionTogglesFromCombinedStates();
    void borderResize_data();
    void borderResize();
    void noBorderResizeUnlessNormal();
    void captionDragMovesWindow();
    void closes_data();
    void closes();

private:
    static TSkinCaptionButton *captionButton(TSkinTestWindow &form, const char *name);
    // With a menu pointer the popup stays open, so that the caller can send keys to it; without
    // one it is closed again before the return.
    static QStringList openSystemMenu(QMenu **menu = nullptr);
};

// Searches all descendants of the window and gives null when no caption button has this object
// name.
TSkinCaptionButton *TestSkinForm::captionButton(TSkinTestWindow &form, const char *name)
{
    return form.window.findChild<TSkinCaptionButton *>(QLatin1String(name));
}

// Opens the system menu with Alt+Space and lists its items as shown.
QStringList TestSkinForm::openSystemMenu(QMenu **openMenu)
{
    // The key goes to the focus widget and not to the window, so the shortcut has to work from
    // wherever the focus is.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space, Qt::AltModifier);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    // The marker makes a comparison of the items fail with a readable text. The caller's pointer
    // is not written on this path, so one that started as null can be tested afterwards.
    if (!menu)
        return {QStringLiteral("<no menu>")};
    QStringList items;
    for (QAction *action : menu->actions()) {
        // Text and shortcut are joined by a tab, and the mnemonic's ampersand is kept, so the last
        // item reads "&Close", a tab and "Alt+F4".
        const QString shortcut = action->shortcut().toString(QKeySequence::NativeText);
        items << (shortcut.isEmpty() ? action->text() : action->text() + u'\t' + shortcut);
    }
    if (openMenu)
        *openMenu = menu;
    else
        menu->close();
    return items;
}

void TestSkinForm::framesTheClientArea()
{
    TSkinTestWindow form;
    QVERIFY(form.showActive());

    QVERIFY(form.window.windowFlags() & Qt::FramelessWindowHint);
    // The frame adds 4 + 4 to the width and 30 + 4 to the height, which makes 515 by 249.
    QCOMPARE(form.window.size(), QSize(507 + 4 + 4, 215 + 30 + 4));
    QCOMPARE(form.window.contentsRect(), QRect(4, 30, 507, 215));
    QCOMPARE(form.topPanel->geometry(), QRect(4, 30, 507, 41));
    // The lower panel hangs from the bottom of the client area: its top is at 30 + 215 - 41 = 204
    // and its last row at 244, just above the 4-pixel frame.
    QCOMPARE(form.bottomPanel->geometry(), QRect(4, 30 + 215 - 41, 507, 41));
    auto *captionBar = form.window.findChild<TSkinCaptionBar *>();
    QVERIFY(captionBar);
    // The 30 pixels at the top are 4 of frame and 26 of caption bar.
    QCOMPARE(captionBar->geometry(), QRect(4, 4, 507, 26));
}

void TestSkinForm::captionButtonsOfTheStoredSkin()
{
    TSkinTestWindow form;
    QVERIFY(form.showActive());

    // Object name of the button first, then the name of the skin part that holds its picture.
    const std::pair<const char *, const char *> buttons[] = {
        {"captionCloseButton", "captionbutton.close"},
        {"captionMaximizeButton", "captionbutton.maximize"},
        {"captionMinimizeButton", "captionbutton.minimize"},
        {"captionRollUpButton", "captionbutton.rollup"},
        {"captionSystemMenuButton", "captionbutton.systemmenu"},
    };
    for (const auto &[name, part] : buttons) {
        TSkinCaptionButton *button = captionButton(form, name);
        QVERIFY2(button && button->isVisible(), name);
        // A button that took the focus when clicked would pull it out of the edit field, and
        // closes() checks that the field is not left.
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        const TSkinPart *picture = form.skinData.part(QLatin1String(part));
        QVERIFY2(picture && picture->hasPicture(), part);
        // The size is read from the skin's picture for the normal state, so no pixel numbers have
        // to be kept in step here.
        QCOMPARE(button->size(), picture->rect(TSkinPart::State::Normal).size());
    }
}

// The state column is the object name of the caption button that leads to the state, or empty for
// a normal window. The item for the current state is left out of the list and &Restore is offered;
// a minimized window has no Ro&llUp either.
void TestSkinForm::systemMenuItems_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("items");

    const QString close = QStringLiteral("&Close\tAlt+F4");
    QTest::newRow("normal") << "" << QStringList {"Mi&nimize", "Ma&ximize", "Ro&llUp", close};
    QTest::newRow("maximized") << "captionMaximizeButton"
                               << QStringList {"Mi&nimize", "&Restore", "Ro&llUp", close};
    QTest::newRow("minimized") << "captionMinimizeButton"
                               << QStringList {"&Restore", "Ma&ximize", close};
    QTest::newRow("rolled up") << "captionRollUpButton"
                               << QStringList {"Mi&nimize", "&Restore", "Ma&ximize", close};
}

void TestSkinForm::systemMenuItems()
{
    QFETCH(QString, state);
    QFETCH(QStringList, items);
    TSkinTestWindow form;
    QVERIFY(form.showActive());
    if (!state.isEmpty())
        QTest::mouseClick(captionButton(form, qPrintable(state)), Qt::LeftButton);

    // Called without a pointer, this closes the popup again, so the one found after the click
    // below is the button's own.
    QCOMPARE(openSystemMenu(), items);

    // The caption's system-menu button opens the same menu.
    if (state != QLatin1String("captionMinimizeButton")) {
        QTest::mouseClick(captionButton(form, "captionSystemMenuButton"), Qt::LeftButton);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        // The number of items is enough here, since the texts were compared above in the same
        // state.
        QCOMPARE(menu->actions().size(), items.size());
        menu->close();
    }
}

// Chooses items by mnemonic, the letter after the ampersand: L for Ro&llUp, R for &Restore, X for
// Ma&ximize and C for &Close. Each step starts from the state the one before left, so their order
// matters.
void TestSkinForm::systemMenuItemsAct()
{
    TSkinTestWindow form;
    QVERIFY(form.showActive());
    const QRect normal = form.window.geometry();
    QMenu *menu = nullptr;

    openSystemMenu(&menu);
    QTest::keyClick(menu, Qt::Key_L);
    QVERIFY(form.skinForm->isRolledUp());
    openSystemMenu(&menu);
    // Restore undoes the roll-up here and the maximizing further down; both times the geometry has
    // to return to the rectangle noted at the start.
    QTest::keyClick(menu, Qt::Key_R);
    QVERIFY(!form.skinForm->isRolledUp());
    QCOMPARE(form.window.geometry(), normal);

    openSystemMenu(&menu);
    QTest::keyClick(menu, Qt::Key_X);
    QCOMPARE(form.window.geometry(), form.window.screen()->availableGeometry());
    openSystemMenu(&menu);
    QTest::keyClick(menu, Qt::Key_R);
    QCOMPARE(form.window.geometry(), normal);

    openSystemMenu(&menu);
    // Close comes last because it leaves no visible window to go on with.
    QTest::keyClick(menu, Qt::Key_C);
    QVERIFY(!form.window.isVisible());
}

void TestSkinForm::rollUpAndBack()
{
    TSkinTestWindow form;
    QVERIFY(form.showActive());
    const QRect normal = form.window.geometry();
    // Noted before the roll-up, so that the last check proves the layout puts the field back
    // exactly after the client area had no height.
    const QRect editPlace = form.edit1->geometry();

    QTest::mouseClick(captionButton(form, "captionRollUpButton"), Qt::LeftButton);
    QVERIFY(form.skinForm->isRolledUp());
    // Only the top frame and the caption bar remain, 30 pixels together; the corner and the width
    // stay.
    QCOMPARE(form.window.geometry(), QRect(normal.topLeft(), QSize(normal.width(), 30)));

    QTest::mouseClick(captionButton(form, "captionRollUpButton"), Qt::LeftButton);
    QVERIFY(!form.skinForm->isRolledUp());
    // The layout may settle only after the click has returned, so these checks process events and
    // try again until they match or time out.
    QTRY_COMPARE(form.window.geometry(), normal);
    QTRY_COMPARE(form.middlePanel->height(), 215 - 2 * 41);
    QCOMPARE(form.edit1->geometry(), editPlace);
}

void TestSkinForm::maximizeFillsWorkAreaAndRestores_data()
{
    QTest::addColumn<bool>("byDoubleClick");
    QTest::newRow("maximize button") << false;
    QTest::newRow("double click on the caption") << true;
}

void TestSkinForm::maximizeFillsWorkAreaAndRestores()
{
    QFETCH(bool, byDoubleClick);
    TSkinTestWindow form;
    QVERIFY(form.showActive());
    // Restoring has to bring back a position chosen here, not just the place where the window
    // first opened.
    form.window.move(40, 30);
    const QRect normal = form.window.geometry();
    // The same action leads there and back, so the second call also shows that the button or the
    // caption works on a maximized window.
    auto toggle = [&] {
        if (byDoubleClick)
            QTest::mouseDClick(form.window.findChild<TSkinCaptionBar *>(), Qt::LeftButton, {},
                               QPoint(100, 10));
        else
            QTest::mouseClick(captionButton(form, "captionMaximizeButton"), Qt::LeftButton);
    };

    toggle();
    QVERIFY(form.skinForm->isMaximized());
    QCOMPARE(form.window.geometry(), form.window.screen()->availableGeometry());
    // The glyph shows what the next click will do, not the present state.
    QCOMPARE(captionButton(form, "captionMaximizeButton")->glyph(), TSkinCaptionButton::Restore);
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1: in a window 249
    // high it would be 249 - 4 - 1 = 244.
    QTRY_COMPARE(form.bottomPanel->geometry().bottom(), form.window.height() - 4 - 1);

    toggle();
    QVERIFY(!form.skinForm->isMaximized());
    QCOMPARE(form.window.geometry(), normal);
    QCOMPARE(captionButton(form, "captionMaximizeButton")->glyph(), TSkinCaptionButton::Maximize);
}

void TestSkinForm::minimizeAndRestore()
{
    TSkinTestWindow form;
    QVERIFY(form.showActive());

    QTest::mouseClick(captionButton(form, "captionMinimizeButton"), Qt::LeftButton);
    QVERIFY(form.window.isMinimized());
    QMenu *menu = nullptr;
    // A minimized window still has to answer Alt+Space, since its menu is the way back taken here.
    openSystemMenu(&menu);
    QVERIFY(menu);
    QTest::keyClick(menu, Qt::Key_R);
    QVERIFY(!form.window.isMinimized());
}

void TestSkinForm::captionTogglesFromCombinedStates_data()
{
    // The steps are words that captionTogglesFromCombinedStates() turns into clicks; "menu r"
    // opens the system menu and presses R. The two flags are the state expected after the last
    // step.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<bool>("rolledUp");

    // A toggle leaves its own state; the window always ends up on screen.
    QTest::newRow("maximized and rolled up: maximize button")
        << QStringList {"maximize", "roll up", "maximize"} << false << false;
    QTest::newRow("maximized and rolled up: caption double-click")
        << QStringList {"maximize", "roll up", "double-click"} << false << false;
    // The first maximize click after the roll-up clears both states, so the second starts from
    // normal and maximizes without a roll-up.
    QTest::newRow("maximized and rolled up: maximize button twice")
        << QStringList {"maximize", "roll up", "maximize", "maximize"} << true << false;
    // The roll-up button undoes the roll-up alone, whereas the maximize button drops both states.
    QTest::newRow("maximized and rolled up: roll-up button")
        << QStringList {"maximize", "roll up", "roll up"} << true << false;
    // Minimizing keeps the states beneath it, so the button acts as if the window had stayed on
    // screen.
    QTest::newRow("maximized and rolled up, minimized: maximize button")
        << QStringList {"maximize", "roll up", "minimize", "maximize"} << false << false;
    // Restore from the menu undoes the minimizing alone, and the window comes back both maximized
    // and rolled up.
    QTest::newRow("maximized and rolled up, minimized: restore from the menu")
        << QStringList {"maximize", "roll up", "minimize", "menu r"} << true << true;
    QTest::newRow("maximized, minimized: maximize button")
        << QStringList {"maximize", "minimize", "maximize"} << false << false;
    // Maximizing ends a roll-up, so the window fills the whole work area and not just a strip of
    // it.
    QTest::newRow("rolled up: maximize button")
        << QStringList {"roll up", "maximize"} << true << false;
    QTest::newRow("rolled up, minimized: restore from the menu")
        << QStringList {"roll up", "minimize", "menu r"} << false << true;
    QTest::newRow("rolled up, minimized: roll-up button")
        << QStringList {"roll up", "minimize", "roll up"} << false << false;
    QTest::newRow("rolled up, minimized: maximize from the menu")
        << QStringList {"roll up", "minimize", "menu x"} << true << false;
    // The button both brings the window back and sets its own state, since there was no roll-up to
    // undo.
    QTest::newRow("minimized: roll-up button")
        << QStringList {"minimize", "roll up"} << false << true;
    QTest::newRow("minimized: maximize button")
        << QStringList {"minimize", "maximize"} << true << false;
}

void TestSkinForm::captionTogglesFromCombinedStates()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, maximized);
    QFETCH(bool, rolledUp);
    TSkinTestWindow form;
    QVERIFY(form.showActive());
    form.window.move(40, 30);
    const QRect normal = form.window.geometry();
    const QRect workArea = form.window.screen()->availableGeometry();

    for (const QString &step : steps) {
        if (step == QLatin1String("maximize"))
            QTest::mouseClick(captionButton(form, "captionMaximizeButton"), Qt::LeftButton);
        else if (step == QLatin1String("roll up"))
            QTest::mouseClick(captionButton(form, "captionRollUpButton"), Qt::LeftButton);
        else if (step == QLatin1String("minimize"))
            QTest::mouseClick(captionButton(form, "captionMinimizeButton"), Qt::LeftButton);
        else if (step == QLatin1String("double-click"))
            QTest::mouseDClick(form.window.findChild<TSkinCaptionBar *>(), Qt::LeftButton, {},
                               QPoint(100, 10));
        else {
            QMenu *menu = nullptr;
            openSystemMenu(&menu);
            QVERIFY(menu);
            // The last letter of the step is the mnemonic. Qt::Key values of letters are the codes
            // of the capitals, so r has to become R, which is Qt::Key_R.
            QTest::keyClick(menu, Qt::Key(step.back().toUpper().unicode()));
        }
    }

    QVERIFY(!form.window.isMinimized());
    QCOMPARE(form.skinForm->isMaximized(), maximized);
    QCOMPARE(form.skinForm->isRolledUp(), rolledUp);
    // A roll-up keeps the position and width of the state beneath it: maximized and rolled up is a
    // strip 30 pixels high along the top of the work area.
    QRect expected = maximized ? workArea : normal;
    if (rolledUp)
        expected.setHeight(30);
    QCOMPARE(form.window.geometry(), expected);
    QCOMPARE(captionButton(form, "captionMaximizeButton")->glyph(),
             maximized ? TSkinCaptionButton::Restore : TSkinCaptionButton::Maximize);
}

void TestSkinForm::borderResize_data()
{
    QTest::addColumn<QString>("grip");
    QTest::addColumn<QPoint>("drag");
    // Holds differences to the old geometry, not a place. For the left grip a drag of -30 means x
    // - 30 and width + 30, so the right edge stays where it was.
    QTest::addColumn<QRect>("change");

    QTest::newRow("bottom") << "frameGripBottom" << QPoint(0, 60) << QRect(0, 0, 0, 60);
    QTest::newRow("right") << "frameGripRight" << QPoint(45, 0) << QRect(0, 0, 45, 0);
    QTest::newRow("left") << "frameGripLeft" << QPoint(-30, 0) << QRect(-30, 0, 30, 0);
    QTest::newRow("top") << "frameGripTop" << QPoint(0, -20) << QRect(0, -20, 0, 20);
    QTest::newRow("bottom right corner")
        << "frameGripBottomRight" << QPoint(25, 35) << QRect(0, 0, 25, 35);
    // A drag of -400 would take the 249-pixel window below zero. The null rectangle tells
    // borderResize() to expect the minimum height instead.
    QTest::newRow("shrinking stops at the layout's minimum")
        << "frameGripBottom" << QPoint(0, -400) << QRect();
}

void TestSkinForm::borderResize()
{
    QFETCH(QString, grip);
    QFETCH(QPoint, drag);
    QFETCH(QRect, change);
    TSkinTestWindow form;
    QVERIFY(form.showActive());
    // Leaves room for the grips that pull the window out to the left and to the top.
    form.window.move(200, 150);
    const QRect before = form.window.geometry();
    auto *handle = form.window.findChild<TSkinFrameGrip *>(grip);
    QVERIFY(handle && handle->isVisible());

    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    // Positions are relative to the grip, and the event is sent straight to it, so the target may
    // lie far outside its rectangle.
    QTest::mouseMove(handle, start + drag);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start + drag);

    // QRect::isNull() needs width and height both to be zero, so a change in one direction, such
    // as QRect(0, 0, 0, 60), still goes to the other branch.
    if (change.isNull()) {
        QCOMPARE(form.window.height(), form.window.minimumHeight());
    } else {
        QCOMPARE(form.window.geometry(),
                 QRect(before.x() + change.x(), before.y() + change.y(),
                       before.width() + change.width(), before.height() + change.height()));
    }
    // The layout follows; the gauge stays at the bottom of its panel across its full width.
    QTRY_COMPARE(form.bottomPanel->geometry().bottom(), form.window.height() - 4 - 1);
    // bottom() + 1 is the edge below the last row: with a last row of 132 the 12-pixel gauge
    // starts at 121.
    const QRect inner = form.middlePanel->contentsRect();
    QCOMPARE(form.gauge->geometry(),
             QRect(inner.left(), inner.bottom() + 1 - 12, inner.width(), 12));
    // The middle panel takes up the whole change in height; the outer panels keep their 41 pixels
    // and the field its place.
    QCOMPARE(form.topPanel->height(), 41);
    QCOMPARE(form.bottomPanel->height(), 41);
    QCOMPARE(form.edit1->pos(), QPoint(128, 24));
}

void TestSkinForm::noBorderResizeUnlessNormal()
{
    TSkinTestWindow form;
    QVERIFY(form.showActive());
    // Collected once and used to the end, so the test counts on grips being hidden and shown
    // again, not deleted and made anew.
    auto grips = form.window.findChildren<TSkinFrameGrip *>();
    QCOMPARE(grips.size(), 8);
    auto anyVisible = [&grips] {
        return std::any_of(grips.begin(), grips.end(),
                           [](QWidget *grip) { return grip->isVisible(); });
    };
    QVERIFY(anyVisible());

    for (const char *state : {"captionMaximizeButton", "captionRollUpButton"}) {
        QTest::mouseClick(captionButton(form, state), Qt::LeftButton);
        QVERIFY2(!anyVisible(), state);
        // The second click returns to the normal state, from which the next round has to start.
        QTest::mouseClick(captionButton(form, state), Qt::LeftButton);
        QVERIFY2(anyVisible(), state);
    }
}

void TestSkinForm::captionDragMovesWindow()
{
    TSkinTestWindow form;
    QVERIFY(form.showActive());
    form.window.move(100, 80);
    auto *captionBar = form.window.findChild<TSkinCaptionBar *>();

    const QPoint start(150, 12);
    QTest::mousePress(captionBar, Qt::LeftButton, {}, start);
    QTest::mouseMove(captionBar, start + QPoint(30, 20));
    // The release names the same point within the bar, which has moved with the window by now. The
    // window must still have moved just once, from (100, 80) to (130, 100).
    QTest::mouseRelease(captionBar, Qt::LeftButton, {}, start + QPoint(30, 20));
    QCOMPARE(form.window.pos(), QPoint(130, 100));
    QCOMPARE(form.window.size(), QSize(515, 249));
}

void TestSkinForm::closes_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("caption close button") << "button";
    QTest::newRow("Alt+F4") << "keys";
}

void TestSkinForm::closes()
{
    QFETCH(QString, how);
    TSkinTestWindow form;
    QVERIFY(form.showActive());
    // Created once the window is up, so it counts just what closing causes.
    QSignalSpy exited(form.edit1, &TSkinEdit::exited);

    if (how == QLatin1String("button"))
        QTest::mouseClick(captionButton(form, "captionCloseButton"), Qt::LeftButton);
    else
        QTest::keyClick(form.edit1, Qt::Key_F4, Qt::AltModifier);
    QVERIFY(!form.window.isVisible());
    // Closing does not move the focus out of the field.
    QCOMPARE(exited.count(), 0);
}

TARNWICK_TEST_MAIN(TestSkinForm)
#include "tst_skinform.moc"
