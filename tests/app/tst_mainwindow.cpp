// The main window as the operator meets it: its controls, their places, the focus order, the
// leave events, the buttons' keys and the ways of closing it.
#include "TestMain.h"
#include "app/FrmTarnwick.h"
#include "app/TarnwickApplication.h"

#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// Puts up a fresh main window for each test, waits until it is the active one, then works it with
// simulated keys and clicks and compares places, texts, focus and signal counts with the design.
// The controls are reached by object name, so renaming one breaks these tests. Focus and
// activation belong to the whole application, which is why the window is made active before a test
// begins and is destroyed after it. The scaling test works on small forms of its own.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void holdsEveryComponentByName();
    void carriesTheProgramsIcon();
    // Qt Test pairs a slot with the one named after it plus _data, and runs it once per row, with
    // init() and cleanup() around each row.
    void controlsSitWhereDesigned_data();
    void controlsSitWhereDesigned();
    void showsItsTextsAndAHalfFullGauge();
    void isCentredOnTheDesktopAtFirstShow();
    void focusStartsInTheOldCodeField();
    void tabCyclesThroughTheFieldsThenTheButtons();
    void leavingAFieldFiresItsExitEvent();
    void exitEventIgnoresOtherWindows();
    void enterAndEscapeInAFieldDoNothing();
    void arrowsMoveBetweenTheButtons();
    void leaveButtonClosesOnClickEnterAndSpace_data();
    void leaveButtonClosesOnClickEnterAndSpace();
    void captionCloseRunsNoExitEvent();
    void closingEndsTheEventLoop();
    void bottomPanelsKeepTheirHeightWhenResized();
    void layoutFollowsTheTextHeightOfTheFont();

private:
    // Searches the children at every depth. The object must be a T as well as bear the name: a
    // control of another class counts as not found, and the assert then names it.
    template<typename T> T *control(const char *name) const
    {
        T *found = m_window->findChild<T *>(QLatin1String(name));
        Q_ASSERT_X(found, "control", name);
        return found;
    }
    // Null while no widget of the application has the focus. The tests use the result directly,
    // relying on init() having made the window active.
    QWidget *focused() const { return QApplication::focusWidget(); }

    // Owned by the test: made in init(), deleted in cleanup().
    TFormTarnwick *m_window = nullptr;
};

void TestMainWindow::init()
{
    m_window = new TFormTarnwick;
    m_window->show();
    m_window->activateWindow();
    // Activation comes from the window system some time after the request. Without this wait the
    // focus could still be nowhere when the first key is sent.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void TestMainWindow::cleanup()
{
    // Several tests close the window and then ask whether it is visible, so closing must only hide
    // it; it is destroyed here.
    delete m_window;
}

void TestMainWindow::holdsEveryComponentByName()
{
    const QStringList components {
        "bsSkinForm1",   "bsSkinData1",   "bsCompressedStoredSkin1",
        "bsSkinPanel1",  "bsSkinPanel2",  "bsSkinPanel3",
        "bsSkinButton1", "bsSkinButton2", "bsSkinLabel1",
        "bsSkinLabel2",  "bsSkinEdit1",   "bsSkinEdit2",
        "bsSkinEdit3",   "bsSkinGauge1",  "bsSkinMessage1",
        "bsSkinEdit4",
    };
    // Looked up as plain QObjects, so a component that is not a widget counts too.
    for (const QString &name : components)
        QVERIFY2(m_window->findChild<QObject *>(name), qPrintable(name));
    // findChild() does not consider the object it starts from, so the window's own name is
    // compared apart.
    QCOMPARE(m_window->objectName(), QStringLiteral("FormTarnwick"));
}

// The icon the application sets is the picture installed as the program's icon.
void TestMainWindow::carriesTheProgramsIcon()
{
    // Brings both pictures to one 32-bit format before comparing bytes. Premultiplying makes fully
    // transparent pixels equal whatever colour they carried, and at four bytes a pixel the rows
    // have no padding that could differ. The byte array copies the pixels, so it outlives the
    // converted image.
    const auto pixels = [](const QImage &image) {
        const QImage premultiplied = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return QByteArray(reinterpret_cast<const char *>(premultiplied.constBits()),
                          premultiplied.sizeInBytes());
    };
    const QImage installed(QStringLiteral(TARNWICK_SOURCE_DIR "/resources/tarnwick.png"));
    // A file that failed to load would have an empty size and stop here, before its pixels are
    // compared.
    QCOMPARE(installed.size(), QSize(32, 32));
    QCOMPARE(pixels(QApplication::windowIcon().pixmap(32, 32).toImage()), pixels(installed));
}

void TestMainWindow::controlsSitWhereDesigned_data()
{
    // Heights are those the stored skin gives: buttons 28, labels 16, edits 18, gauge 12.
    QTest::addColumn<QString>("name");
    // Relative to the parent: panels to the client area, the other controls to their panel.
    QTest::addColumn<QRect>("geometry");
    // The three panels stack without a gap: 41 + 133 + 41 = 215, the client height the test
    // expects.
    QTest::newRow("top panel") << "bsSkinPanel1" << QRect(0, 0, 507, 41);
    QTest::newRow("middle panel") << "bsSkinPanel2" << QRect(0, 41, 507, 133);
    QTest::newRow("bottom panel") << "bsSkinPanel3" << QRect(0, 174, 507, 41);
    QTest::newRow("old code label") << "bsSkinLabel1" << QRect(32, 24, 75, 16);
    QTest::newRow("new code label") << "bsSkinLabel2" << QRect(32, 56, 75, 16);
    QTest::newRow("old code") << "bsSkinEdit1" << QRect(128, 24, 121, 18);
    QTest::newRow("new code") << "bsSkinEdit2" << QRect(128, 56, 121, 18);
    // The two name fields start a pixel apart, at 248 here and 249 in the next row, so the rows
    // are not to be evened out.
    QTest::newRow("old name") << "bsSkinEdit3" << QRect(248, 24, 217, 18);
    QTest::newRow("new name") << "bsSkinEdit4" << QRect(249, 56, 217, 18);
    // One pixel is left free at the sides and below: 133 - 12 - 1 = 120 from the top, and 507 - 2
    // = 505 wide.
    QTest::newRow("gauge at the bottom, full width") << "bsSkinGauge1" << QRect(1, 120, 505, 12);
    QTest::newRow("confirm") << "bsSkinButton1" << QRect(160, 8, 75, 28);
    QTest::newRow("leave") << "bsSkinButton2" << QRect(272, 8, 75, 28);
}

void TestMainWindow::controlsSitWhereDesigned()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QWidget *widget = m_window->findChild<QWidget *>(name);
    QVERIFY(widget);
    QRect actual = widget->geometry();
    // Panels are placed within the client area, which starts inside the skin's frame.
    if (widget->parentWidget() == m_window)
        actual.translate(-m_window->contentsRect().topLeft());
    QCOMPARE(actual, geometry);
    QCOMPARE(m_window->contentsRect().size(), QSize(507, 215));
}

void TestMainWindow::showsItsTextsAndAHalfFullGauge()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("會計科目更新"));
    QCOMPARE(control<TSkinLabel>("bsSkinLabel1")->text(), QStringLiteral("原科目編號"));
    QCOMPARE(control<TSkinLabel>("bsSkinLabel2")->text(), QStringLiteral("新科目編號"));
    QCOMPARE(control<TSkinButton>("bsSkinButton1")->text(), QStringLiteral("確定"));
    QCOMPARE(control<TSkinButton>("bsSkinButton2")->text(), QStringLiteral("離開"));
    for (const char *edit : {"bsSkinEdit1", "bsSkinEdit2", "bsSkinEdit3", "bsSkinEdit4"}) {
        QVERIFY(control<TSkinEdit>(edit)->text().isEmpty());
        QVERIFY(!control<TSkinEdit>(edit)->isReadOnly());
    }
    auto *gauge = control<TSkinGauge>("bsSkinGauge1");
    QCOMPARE(gauge->minimum(), 0);
    QCOMPARE(gauge->maximum(), 100);
    QCOMPARE(gauge->value(), 50);
    // Neither button may claim an Enter typed elsewhere; enterAndEscapeInAFieldDoNothing() checks
    // the same from the keyboard.
    for (const char *button : {"bsSkinButton1", "bsSkinButton2"}) {
        QVERIFY(!control<TSkinButton>(button)->isDefault());
        QVERIFY(!control<TSkinButton>(button)->autoDefault());
    }
}

void TestMainWindow::isCentredOnTheDesktopAtFirstShow()
{
    // The size of the whole virtual desktop, all its screens together, not of the one screen the
    // window is on.
    const QSize desktop = m_window->screen()->virtualSize();
    QCOMPARE(m_window->frameGeometry().topLeft(),
             TForm::desktopCentredPosition(desktop, m_window->frameGeometry().size()));

    // Once only: afterwards the window stays where it is put.
    m_window->move(10, 20);
    // A second show is what would centre the window again if the placing were not limited to the
    // first.
    m_window->hide();
    m_window->show();
    QCOMPARE(m_window->pos(), QPoint(10, 20));
}

void TestMainWindow::focusStartsInTheOldCodeField()
{
    // init() sets no focus itself, so this is the window's own choice.
    QCOMPARE(focused(), control<QWidget>("bsSkinEdit1"));
}

void TestMainWindow::tabCyclesThroughTheFieldsThenTheButtons()
{
    const QStringList order {"bsSkinEdit1", "bsSkinEdit2",   "bsSkinEdit3",
                             "bsSkinEdit4", "bsSkinButton1", "bsSkinButton2"};
    QStringList forward;
    // Seven rounds for six controls. The name is taken before the key is sent, so the seventh name
    // is the old code field again, and the seventh Tab then moves on to the new code field.
    for (int step = 0; step <= order.size(); ++step) {
        forward << focused()->objectName();
        QTest::keyClick(focused(), Qt::Key_Tab);
    }
    QCOMPARE(forward, order + QStringList {"bsSkinEdit1"});

    // The forward round ended one step on, in the new code field.
    QStringList backward;
    // Here the name is taken after the key: starting from the new code field, the first of the
    // seven is the old code field and the last is that field once more.
    for (int step = 0; step <= order.size(); ++step) {
        QTest::keyClick(focused(), Qt::Key_Tab, Qt::ShiftModifier);
        backward << focused()->objectName();
    }
    QCOMPARE(backward,
             (QStringList {"bsSkinEdit1", "bsSkinButton2", "bsSkinButton1", "bsSkinEdit4",
                           "bsSkinEdit3", "bsSkinEdit2", "bsSkinEdit1"}));
}

void TestMainWindow::leavingAFieldFiresItsExitEvent()
{
    auto *oldCode = control<TSkinEdit>("bsSkinEdit1");
    // Hears this field alone, so the later step back out of the new code field adds nothing to the
    // count.
    QSignalSpy exits(oldCode, &TSkinEdit::exited);
    QTest::keyClick(oldCode, Qt::Key_Tab);
    QCOMPARE(exits.count(), 1);

    // Leaving again without a change fires again; so does a click into another field.
    oldCode->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(control<QWidget>("bsSkinEdit3"), Qt::LeftButton);
    QCOMPARE(exits.count(), 2);
    QCOMPARE(focused(), control<QWidget>("bsSkinEdit3"));
}

void TestMainWindow::exitEventIgnoresOtherWindows()
{
    auto *oldCode = control<TSkinEdit>("bsSkinEdit1");
    QSignalSpy exits(oldCode, &TSkinEdit::exited);
    // Has no parent, so it is a window of its own and takes the activation away from the main one.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    // The field kept its place as the window's focus through both switches, and neither switch
    // counted as leaving it.
    QCOMPARE(focused(), oldCode);
    QCOMPARE(exits.count(), 0);
}

void TestMainWindow::enterAndEscapeInAFieldDoNothing()
{
    auto *oldCode = control<TSkinEdit>("bsSkinEdit1");
    QSignalSpy confirm(control<TSkinButton>("bsSkinButton1"), &TSkinButton::clicked);
    QSignalSpy leave(control<TSkinButton>("bsSkinButton2"), &TSkinButton::clicked);
    QTest::keyClick(oldCode, Qt::Key_Return);
    QTest::keyClick(oldCode, Qt::Key_Escape);
    QCOMPARE(confirm.count() + leave.count(), 0);
    QVERIFY(m_window->isVisible());
    QCOMPARE(focused(), oldCode);
}

void TestMainWindow::arrowsMoveBetweenTheButtons()
{
    auto *confirm = control<TSkinButton>("bsSkinButton1");
    auto *leave = control<TSkinButton>("bsSkinButton2");
    confirm->setFocus(Qt::TabFocusReason);
    // Each key is tried with its opposite, Right then Left and Down then Up, so every round ends
    // on the confirm button where the next begins.
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Down}) {
        QTest::keyClick(confirm, key);
        QCOMPARE(focused(), leave);
        QTest::keyClick(leave, key == Qt::Key_Right ? Qt::Key_Left : Qt::Key_Up);
        QCOMPARE(focused(), confirm);
    }
    // Moving onto the leave button must not press it, which would have closed the window.
    QVERIFY(m_window->isVisible());
}

void TestMainWindow::leaveButtonClosesOnClickEnterAndSpace_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("mouse") << "mouse";
    QTest::newRow("enter") << "enter";
    QTest::newRow("space") << "space";
}

void TestMainWindow::leaveButtonClosesOnClickEnterAndSpace()
{
    QFETCH(QString, how);
    auto *leave = control<TSkinButton>("bsSkinButton2");
    if (how == "mouse") {
        QTest::mouseClick(leave, Qt::LeftButton);
    } else {
        leave->setFocus(Qt::TabFocusReason);
        if (how == "enter") {
            // Enter acts as the key goes down.
            QTest::keyPress(leave, Qt::Key_Return);
            QVERIFY(!m_window->isVisible());
            // Ends the key stroke on a window already hidden; the check after the branches shows
            // that it stays closed.
            QTest::keyRelease(leave, Qt::Key_Return);
        } else {
            // Space acts as the key comes up.
            QTest::keyPress(leave, Qt::Key_Space);
            QVERIFY(m_window->isVisible());
            QTest::keyRelease(leave, Qt::Key_Space);
        }
    }
    QVERIFY(!m_window->isVisible());
}

void TestMainWindow::captionCloseRunsNoExitEvent()
{
    auto *oldCode = control<TSkinEdit>("bsSkinEdit1");
    oldCode->setText(QStringLiteral("1101"));
    QSignalSpy exits(oldCode, &TSkinEdit::exited);
    QTest::mouseClick(control<QWidget>("captionCloseButton"), Qt::LeftButton);
    QVERIFY(!m_window->isVisible());
    // Neither the click on the caption button nor the closing counts as leaving the field, whereas
    // a Tab out of it does.
    QCOMPARE(exits.count(), 0);
}

void TestMainWindow::closingEndsTheEventLoop()
{
    // The main window's close cannot be refused, and it ends the loop with exit code 0.
    QTimer::singleShot(0, m_window,
                       [this] { QTest::keyClick(focused(), Qt::Key_F4, Qt::AltModifier); });
    // exec() blocks, so the key has to come from the timer, which fires once the loop is running.
    // Alt+F4 goes straight to the focused widget, not through the window manager. If closing did
    // not end the loop, this call would not return.
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!m_window->isVisible());
}

void TestMainWindow::bottomPanelsKeepTheirHeightWhenResized()
{
    m_window->resize(m_window->width() + 100, m_window->height() + 60);
    // Retried, as the new size may reach the panels only after events are handled. The middle
    // panel takes all 60 extra pixels.
    QTRY_COMPARE(control<QWidget>("bsSkinPanel2")->height(), 133 + 60);
    QCOMPARE(control<QWidget>("bsSkinPanel1")->height(), 41);
    QCOMPARE(control<QWidget>("bsSkinPanel3")->height(), 41);
    auto *gauge = control<QWidget>("bsSkinGauge1");
    // The gauge follows the bottom edge and the width: top at 133 + 60 - 1 - 12 = 180, width 507 +
    // 100 - 2 = 605.
    QCOMPARE(gauge->geometry(), QRect(1, 133 + 60 - 1 - 12, 507 + 100 - 2, 12));
    QCOMPARE(control<QWidget>("bsSkinEdit1")->pos(), QPoint(128, 24));
    QCOMPARE(control<QWidget>("bsSkinButton2")->pos(), QPoint(272, 8));
}

namespace {

// A window designed like the main one: a control placed by hand and one held by a layout.
class DesignedForm : public TForm
{
public:
    // One child has its full geometry set, the other just a fixed height. A fixed height is a
    // minimum and a maximum at once, so scaling must change those limits too, or they would hold
    // the child at 41.
    DesignedForm()
    {
        resize(260, 130);
        placed = new QWidget(this);
        placed->setGeometry(26, 39, 104, 26);
        fixed = new QWidget(this);
        fixed->setFixedHeight(41);
    }
    using TForm::scaleToScreen;
    // Both children belong to the form, which deletes them.
    QWidget *placed;
    QWidget *fixed;
};

} // namespace

void TestMainWindow::layoutFollowsTheTextHeightOfTheFont()
{
    // The designed text height keeps the design as it is.
    DesignedForm designed;
    designed.scaleToScreen(QStringLiteral("MS Sans Serif"), 11);
    // Which font stands in for the name, and so its text height, depends on the machine. The
    // unchanged design is compared only when that height equals the designed one.
    if (QFontMetrics(designed.font()).height() == TForm::DesignedTextHeight) {
        QCOMPARE(designed.placed->geometry(), QRect(26, 39, 104, 26));
        QCOMPARE(designed.size(), QSize(260, 130));
    }

    // A taller font scales every position and size by its text height over the designed one.
    DesignedForm larger;
    larger.scaleToScreen(QStringLiteral("MS Sans Serif"), 22);
    const int textHeight = QFontMetrics(larger.font()).height();
    // Without a taller font the comparisons below would not show any enlarging.
    QVERIFY(textHeight > TForm::DesignedTextHeight);
    // Multiplies before dividing, as whole numbers: dividing first would turn any ratio below 2
    // into 1 and scale nothing. At twice the designed text height, 41 becomes 82.
    const auto scaled = [=](int length) { return length * textHeight / TForm::DesignedTextHeight; };
    QCOMPARE(larger.placed->geometry(), QRect(scaled(26), scaled(39), scaled(104), scaled(26)));
    QCOMPARE(larger.fixed->height(), scaled(41));
    QCOMPARE(larger.size(), QSize(scaled(260), scaled(130)));
}

// Runs under the program's own application class, from which the icon test takes the window icon.
TARNWICK_TEST_MAIN_WITH(TApplication, TestMainWindow)

#include "tst_mainwindow.moc"
