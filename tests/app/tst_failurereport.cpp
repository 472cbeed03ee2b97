// The texts with which the program names itself and reports failures, and where its window goes.
#include "TestMain.h"
#include "app/Form.h"
#include "app/TarnwickApplication.h"
#include "core/FailureText.h"

#include <QTest>

// Checks functions that turn plain values into text or a position, so no window is created and a
// GUI-less main is enough. Each data method lists inputs beside the exact result expected, and the
// test of the same name compares one row at a time. lastResortText() needs no table, as it varies
// one call by hand.
class TestFailureReport : public QObject
{
    Q_OBJECT

private slots:
    void titleFromProgramFile_data();
    void titleFromProgramFile();
    void boxText_data();
    void boxText();
    void lastResortText();
    void desktopCentredPosition_data();
    void desktopCentredPosition();
};

// The title is the file name up to its first period, with the first letter raised and the others
// lowered: my.tool.exe gives "my", then "My". A name that starts with a period has nothing before
// it, so the title is empty.
void TestFailureReport::titleFromProgramFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "/opt/tarnwick/tarnwick"
                           << "Tarnwick";
    QTest::newRow("mixed case") << "C:/Tools/ABCDef.exe"
                                << "Abcdef";
    QTest::newRow("several periods") << "/usr/bin/my.tool.exe"
                                     << "My";
    QTest::newRow("one letter") << "x"
                                << "X";
    QTest::newRow("leading period") << "/tmp/.hidden"
                                    << "";
}

void TestFailureReport::titleFromProgramFile()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(TApplication::titleFromProgramFile(path), title);
}

// A period is added when the last character sorts after the period itself. The slash (0x2F) comes
// just after the period (0x2E) and gets one, as do digits, colon, question mark and Chinese
// characters. Hyphen (0x2D), comma, parenthesis, exclamation mark, space and line feed sort before
// it and leave the text alone, and so does an empty message.
void TestFailureReport::boxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Missing Database property"
                            << "Missing Database property.";
    QTest::newRow("digit") << "Error 42"
                           << "Error 42.";
    QTest::newRow("colon") << "Failed:"
                           << "Failed:.";
    QTest::newRow("question mark") << "Why?"
                                   << "Why?.";
    QTest::newRow("chinese") << "新代號不可為空白"
                             << "新代號不可為空白.";
    QTest::newRow("ends in period") << "Done."
                                    << "Done.";
    QTest::newRow("ends in ..!") << "處理完成..!"
                                 << "處理完成..!";
    QTest::newRow("space") << "trailing "
                           << "trailing ";
    QTest::newRow("line break") << "two\r\nlines\r\n"
                                << "two\r\nlines\r\n";
    QTest::newRow("parenthesis") << "(x)"
                                 << "(x)";
    QTest::newRow("comma") << "a,"
                           << "a,";
    QTest::newRow("hyphen") << "a-"
                            << "a-";
    QTest::newRow("slash sorts after period") << "a/"
                                              << "a/.";
    QTest::newRow("empty") << ""
                           << "";
}

void TestFailureReport::boxText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(FailureText::boxText(message), shown);
}

void TestFailureReport::lastResortText()
{
    const QString text = FailureText::lastResortText("TDatabaseFailure", "tarnwick", 0x1234,
                                                     "Unable to Load libsqlfb.so");
    // The address is hexadecimal, filled with zeros to the width of a pointer: with 8-byte
    // pointers 0x1234 becomes 0000000000001234. Lines end in CR LF on every platform.
    QCOMPARE(text,
             QString("Exception TDatabaseFailure in module tarnwick at %1.\r\n"
                     "Unable to Load libsqlfb.so.\r\n")
                 .arg("1234", QT_POINTER_SIZE * 2, QLatin1Char('0')));
    // A message that has its period does not get a second one.
    QVERIFY(FailureText::lastResortText("E", "m", 0, "ends.").endsWith("\r\nends.\r\n"));
    // An empty message still takes up its line, so the address line is followed by a bare line
    // break.
    QVERIFY(FailureText::lastResortText("E", "m", 0, "").endsWith(".\r\n\r\n"));
}

void TestFailureReport::desktopCentredPosition_data()
{
    QTest::addColumn<QSize>("desktop");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("position");
    // Half of what the window leaves free, rounded down: (1024 - 515) / 2 = 254 and (768 - 249) /
    // 2 = 259. The next row reaches the same differences, 509 and 519, from other sizes.
    QTest::newRow("fits") << QSize(1024, 768) << QSize(515, 249) << QPoint(254, 259);
    QTest::newRow("odd remainder rounds down")
        << QSize(1025, 769) << QSize(516, 250) << QPoint(254, 259);
    QTest::newRow("larger than the desktop") << QSize(400, 200) << QSize(515, 249) << QPoint(0, 0);
    // Each axis is held at zero on its own: 400 - 515 is negative and gives x = 0, while y stays
    // centred at 259. The window's top left corner thus stays on the desktop.
    QTest::newRow("wider only") << QSize(400, 768) << QSize(515, 249) << QPoint(0, 259);
}

void TestFailureReport::desktopCentredPosition()
{
    QFETCH(QSize, desktop);
    QFETCH(QSize, window);
    QFETCH(QPoint, position);
    QCOMPARE(TForm::desktopCentredPosition(desktop, window), position);
}

TARNWICK_TEST_GUILESS_MAIN(TestFailureReport)
#include "tst_failurereport.moc"
