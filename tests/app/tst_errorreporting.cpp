// Failures raised while the window handles an event are reported and the window goes on.
#include "DrawnText.h"
#include "ModalBoxes.h"
#include "TestMain.h"
#include "app/TarnwickApplication.h"
#include "core/Failure.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <stdexcept>

namespace {

// A key press that fails on its own, outside any bound handler: only the loop's guard sees it.
class FailingEdit : public QLineEdit
{
public:
    // Must be set before F2 is sent: calling an empty std::function throws std::bad_function_call
    // instead of the failure under test.
    std::function<void()> onF2;

protected:
    // The callback runs before the base class, so when it throws, the line edit never handles F2
    // and the exception leaves the event handler unguarded.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_F2)
            onF2();
        QLineEdit::keyPressEvent(event);
    }
};

} // namespace

// QTest runs init() and cleanup() around each test and each data row, so each gets a fresh window.
// Failures come by two ways: through the button, whose slot calls the guard itself, or through the
// edit, which leaves them to the event loop.
class TestErrorReporting : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void handlerFailureIsReported_data();
    void handlerFailureIsReported();
    void errorBoxShowsTextAsTyped();
    void silentAbortShowsNothing();
    void loopGuardReportsEventFailures();
    void foreignFailureGetsLastResortText();
    void failureWhileCreatingTheWindowEndsTheProgram();
    void closingTheMainWindowEndsTheProgramWithZero();

private:
    void clickFailingButton(std::function<void()> failure);

    // Owns the edit and the button through its layout; the two pointers below dangle once
    // cleanup() has deleted it.
    QWidget *m_window = nullptr;
    FailingEdit *m_edit = nullptr;
    QPushButton *m_button = nullptr;
    // Looked up at click time, so each test can set its failure after init() has made the
    // connection.
    std::function<void()> m_handler;
};

void TestErrorReporting::init()
{
    m_window = new QWidget;
    auto *layout = new QVBoxLayout(m_window);
    m_edit = new FailingEdit;
    m_button = new QPushButton(QStringLiteral("Go"));
    layout->addWidget(m_edit);
    layout->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, m_window,
            [this] { TApplication::guard([this] { m_handler(); }); });
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_edit->setFocus();
}

void TestErrorReporting::cleanup()
{
    delete m_window;
}

void TestErrorReporting::clickFailingButton(std::function<void()> failure)
{
    // Must be set before the click: QTest delivers the click synchronously, and the handler has
    // run when mouseClick returns.
    m_handler = std::move(failure);
    QTest::mouseClick(m_button, Qt::LeftButton);
}

void TestErrorReporting::handlerFailureIsReported_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter gets a period") << "Missing Database property"
                                          << "Missing Database property.";
    QTest::newRow("..! stays") << "處理完成..!"
                               << "處理完成..!";
    QTest::newRow("empty stays empty") << ""
                                       << "";
}

void TestErrorReporting::handlerFailureIsReported()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    ModalBoxes boxes;
    clickFailingButton([message] { throw TDatabaseFailure(message); });

    // QCOMPARE leaves the test on a mismatch, so first() is not reached on an empty list.
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen().first().caption, QStringLiteral("Tst_errorreporting"));
    QCOMPARE(boxes.seen().first().text, shown);

    // The window is still there and takes input.
    QTRY_VERIFY(m_window->isActiveWindow());
    // The mouse click may have moved the focus to the button.
    m_edit->setFocus();
    QTest::keyClicks(m_edit, QStringLiteral("ok"));
    QCOMPARE(m_edit->text(), QStringLiteral("ok"));
}

void TestErrorReporting::errorBoxShowsTextAsTyped()
{
    // The database's words name codes and names as they were typed, markup or not.
    const QString message = QString::fromUtf8("<b>1101</b> 現金 & <i>x</i>");
    const QString shown = message + u'.';
    QString labelText;
    // Both widths start equal, so if no box were measured the width check would pass; the
    // comparison of labelText before it catches that case.
    int drawnWidth = -1;
    int typedWidth = -1;
    QTimer watch;
    watch.setInterval(5);
    // The box blocks the click below in its own event loop, and this timer keeps firing there. It
    // must therefore be started before the click.
    connect(&watch, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Stopped first, so that no later tick measures or answers the box again.
        watch.stop();
        auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        labelText = label->text();
        drawnWidth = drawnTextWidth(label);
        typedWidth = plainTextWidth(shown, label);
        // Closing the box lets the click return; the label is measured before this because it
        // belongs to the box.
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
    });
    watch.start();
    clickFailingButton([message] { throw TDatabaseFailure(message); });

    QCOMPARE(labelText, shown);
    // The tags drawn too: as wide as the text drawn as plain text, give or take a pixel.
    QVERIFY2(
        qAbs(drawnWidth - typedWidth) <= 1,
        qPrintable(
            QStringLiteral("drawn %1 pixels wide, as typed %2").arg(drawnWidth).arg(typedWidth)));
}

void TestErrorReporting::silentAbortShowsNothing()
{
    ModalBoxes boxes;
    clickFailingButton([] { throw TSilentAbort(); });
    // Gives a box that opens late the time to appear before the list is checked.
    QTest::qWait(50);
    QVERIFY(boxes.seen().isEmpty());
}

void TestErrorReporting::loopGuardReportsEventFailures()
{
    ModalBoxes boxes;
    // Thrown from keyPressEvent, not from the button's slot, so the guard connected in init()
    // takes no part.
    m_edit->onF2 = [] { throw TFailure(QStringLiteral("Key refused")); };
    QTest::keyClick(m_edit, Qt::Key_F2);
    QCOMPARE(boxes.texts(), QStringList {QStringLiteral("Key refused.")});
    QTRY_VERIFY(m_window->isActiveWindow());
    QTest::keyClicks(m_edit, QStringLiteral("a"));
    QCOMPARE(m_edit->text(), QStringLiteral("a"));
}

void TestErrorReporting::foreignFailureGetsLastResortText()
{
    ModalBoxes boxes;
    clickFailingButton([] { throw std::runtime_error("out of order"); });
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen().first().caption, QStringLiteral("Application Error"));
    QVERIFY2(boxes.seen().first().text.startsWith("Exception std::runtime_error in module "),
             qPrintable(boxes.seen().first().text));
    QVERIFY(boxes.seen().first().text.endsWith("\r\nout of order.\r\n"));
}

namespace {

class UnbuildableWindow : public QWidget
{
public:
    // Throws before any object is complete, so there is no window to hand back.
    UnbuildableWindow() { throw TFailure(QStringLiteral("The stored skin is damaged")); }
};

} // namespace

void TestErrorReporting::failureWhileCreatingTheWindowEndsTheProgram()
{
    ModalBoxes boxes;
    UnbuildableWindow *instance = nullptr;
    const int exitCode = static_cast<TApplication *>(qApp)->runMainWindow(instance);
    QCOMPARE(exitCode, 1);
    QVERIFY(!instance);
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen().first().caption, QStringLiteral("Application Error"));
    const QString text = boxes.seen().first().text;
    // Only the start and the end are compared; what follows "at " is left open.
    QVERIFY2(text.startsWith("Exception TFailure in module tst_errorreporting at "),
             qPrintable(text));
    QVERIFY(text.endsWith("\r\nThe stored skin is damaged.\r\n"));
}

void TestErrorReporting::closingTheMainWindowEndsTheProgramWithZero()
{
    // The loop ends when the last window closes, so the fixture's window goes first.
    m_window->close();
    QWidget *instance = nullptr;
    // Fires once the loop runs. The pointer is captured by reference because it is still null here
    // and runMainWindow fills it in.
    QTimer::singleShot(0, [&instance] { instance->close(); });
    QCOMPARE(static_cast<TApplication *>(qApp)->runMainWindow(instance), 0);
    // The pointer is null again after the run, so nothing is left here to delete.
    QVERIFY(!instance);
}

// The tests cast qApp to TApplication, which holds only because the application object is made
// from that class here.
TARNWICK_TEST_MAIN_WITH(TApplication, TestErrorReporting)

#include "tst_errorreporting.moc"
