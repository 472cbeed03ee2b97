/*
 * Writes the settings files a test wants and drives the real window with mouse and key events.
 * useFolder() and writeConnections() have to come before open(), because the window's connection
 * reads the settings named at that time. After open(), enter(), tabFrom() and click() each wait
 * until the window is active before they send anything, while the watcher that open() made gathers
 * the boxes that come up. close() takes both down, after which the helpers need a new open().
 */
#include "OperatorWindow.h"

#include "skin/SkinButton.h"
#include "skin/SkinEdit.h"
#include "skin/SkinGauge.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <algorithm>

namespace settingsfiles {

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

} // namespace

void useFolder(const QString &folder)
{
    QSettings registry(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("SqlDrivers"));
    registry.setValue(QStringLiteral("Driver Registry File"), folder + "/drivers.ini");
    registry.setValue(QStringLiteral("Connection Registry File"), folder + "/connections.ini");
    // Puts the values on the disk now, so that a program started next reads them.
    registry.sync();
    QCOMPARE(registry.status(), QSettings::NoError);
    writeDrivers(folder, firebirdDrivers);
}

void writeConnections(const QString &folder, const QByteArray &content)
{
    writeFile(folder + "/connections.ini", content);
}

void writeDrivers(const QString &folder, const QByteArray &content)
{
    writeFile(folder + "/drivers.ini", content);
}

QByteArray halvane(const QString &database, const QString &userName, const QString &password,
                   const QStringList &moreLines)
{
    return section(QStringLiteral("Halvane"), database, userName, password, moreLines);
}

QByteArray section(const QString &name, const QString &database, const QString &userName,
                   const QString &password, const QStringList &moreLines)
{
    // The extra lines come last, still within the section.
    const QStringList lines
        = QStringList {'[' + name + ']',        "DriverName=Firebird",  "Database=" + database,
                       "User_Name=" + userName, "Password=" + password, "SQLDialect=3"}
        + moreLines;
    return lines.join(u'\n').toUtf8() + '\n';
}

} // namespace settingsfiles

void OperatorWindow::open()
{
    m_window = std::make_unique<TFormTarnwick>();
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_boxes = std::make_unique<ModalBoxes>();
}

void OperatorWindow::close()
{
    // The watcher goes before the window it watches.
    m_boxes.reset();
    m_window.reset();
}

void OperatorWindow::enter(const char *field, const QString &text)
{
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    TSkinEdit *target = edit(field);
    QTest::mouseClick(target, Qt::LeftButton);
    QVERIFY(target->hasFocus());
    // Select all, then delete, so that what the field held before does not mix with the new text.
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_Delete);
    // 1103 is typed and 現金 pasted. Empty text counts as typable: no key is sent and the field
    // stays empty.
    const bool typable = text.size() <= 80 && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
                             return c.unicode() >= u' ' && c.unicode() < 0x7f;
                         });
    if (typable) {
        QTest::keyClicks(target, text);
    } else {
        QApplication::clipboard()->setText(text);
        QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
    }
    // Fails here when the field cut or changed what was entered.
    QCOMPARE(target->text(), text);
}

void OperatorWindow::tabFrom(const char *field)
{
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTest::keyClick(edit(field), Qt::Key_Tab);
}

void OperatorWindow::click(const char *button)
{
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTest::mouseClick(m_window->findChild<TSkinButton *>(button), Qt::LeftButton);
}

TSkinEdit *OperatorWindow::edit(const char *name) const
{
    return m_window->findChild<TSkinEdit *>(name);
}

TSkinGauge *OperatorWindow::gauge() const
{
    return m_window->findChild<TSkinGauge *>(QStringLiteral("bsSkinGauge1"));
}
