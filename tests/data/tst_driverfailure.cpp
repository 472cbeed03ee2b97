/*
 * Checks the text driverfailure gives for an error code, and the message it composes from that
 * text, the client's message and the text of the last failure. Each _data() slot fills a table,
 * and Qt Test runs the slot of the same name once per row. codesWithText() has no table and walks
 * the 16-bit range itself. The slots share no state, so each can run alone.
 */
#include "DriverFailure.h"
#include "TestMain.h"

#include <QTest>

using namespace sqldriver;

class TestDriverFailure : public QObject
{
    Q_OBJECT

private slots:
    void codeText_data();
    void codeText();
    void codesWithText();
    void compose_data();
    void compose();
};

// The table's irregular rows, its first and last codes and its gaps; codesWithText() covers the
// rest.
void TestDriverFailure::codeText_data()
{
    // Column types must match what the rows stream in and what QFETCH names; Qt Test turns a plain
    // string literal into a QString. An empty text stands for a code without one.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("0x00 has none") << 0x00 << "";
    QTest::newRow("0x01, the first") << 0x01 << "[0x0001]: Warning";
    // Here the code follows other words, so codesWithText() looks for it with contains() and not
    // at the start.
    QTest::newRow("0x0B, with Driver Error of its own")
        << 0x0B << "Driver Error [0x000B]: Parameter Not Set";
    QTest::newRow("0x0C, without a colon") << 0x0C << "[0x000C] Invalid Username/Password";
    QTest::newRow("0x11, before the gap") << 0x11 << "[0x0011]: Duplicate Transaction ID";
    QTest::newRow("0x12 has none") << 0x12 << "";
    QTest::newRow("0x13, after the gap") << 0x13 << "[0x0013]: Local Transaction already active";
    QTest::newRow("0x15") << 0x15 << "[0x0015]: Connection failed";
    QTest::newRow("0x19, the last of the run") << 0x19 << "[0x0019]: No table found";
    QTest::newRow("0x1A has none") << 0x1A << "";
    QTest::newRow("0x63 has none") << 0x63 << "";
    QTest::newRow("0x64") << 0x64 << "[0x0064]: No more data";
    QTest::newRow("0x65") << 0x65 << "[0x0065]: SQL Error";
    QTest::newRow("0x66 has none") << 0x66 << "";
}

void TestDriverFailure::codeText()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(driverfailure::codeText(TResult(code)), text);
}

// Exactly the codes of the table have a text, and each names its own code: no row missing,
// shifted or added.
void TestDriverFailure::codesWithText()
{
    QList<int> listed;
    for (int code = 0x01; code <= 0x19; ++code) {
        if (code != 0x12)
            listed << code;
    }
    // The order matters, since the lists are compared element by element and the walk below
    // collects upwards: 24 codes from the run and these two make 26.
    listed << 0x64 << 0x65;

    QList<int> withText;
    // The counter is an int because a 16-bit one would wrap after 0xFFFF and never end the loop.
    for (int code = 0; code <= 0xFFFF; ++code) {
        const QString text = driverfailure::codeText(TResult(code));
        if (text.isEmpty())
            continue;
        withText << code;
        // Only the digits are put in upper case, so the x stays small: 0x0B gives b, B, 000B and
        // then [0x000B].
        const QString ownCode = QStringLiteral("[0x%1]").arg(
            QString::number(code, 16).toUpper().rightJustified(4, QLatin1Char('0')));
        QVERIFY2(text.contains(ownCode), qPrintable(text));
    }
    QCOMPARE(withText, listed);
}

void TestDriverFailure::compose_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("clientMessage");
    QTest::addColumn<QString>("lastFailureText");
    QTest::addColumn<QString>("message");

    const QString refused = QStringLiteral("Your user name and password are not defined.");
    QTest::newRow("known code and client message")
        << 0x15 << refused << ""
        << "Driver Error: [0x0015]: Connection failed\r\nSQL Server Error: " + refused;
    // The last failure text is filled in to show that it is left out once the code has a text.
    QTest::newRow("known code alone") << 0x65 << ""
                                      << "earlier"
                                      << "Driver Error: [0x0065]: SQL Error";
    QTest::newRow("0x0B says Driver Error twice")
        << 0x0B << ""
        << ""
        << "Driver Error: Driver Error [0x000B]: Parameter Not Set";
    QTest::newRow("0x0C without colon") << 0x0C << ""
                                        << ""
                                        << "Driver Error: [0x000C] Invalid Username/Password";
    QTest::newRow("unknown code, client message only") << 0x12 << "lost"
                                                       << "earlier"
                                                       << "SQL Server Error: lost";
    QTest::newRow("unknown code, last failure text stands in") << 0x12 << ""
                                                               << "earlier"
                                                               << "earlier";
    // With nothing else to report, the code itself is shown in decimal: 0x12 becomes 18.
    QTest::newRow("unknown code as the first failure") << 0x12 << ""
                                                       << ""
                                                       << "Driver Error: Unknown Error Code '18'";
    QTest::newRow("largest code") << 0xFFFF << ""
                                  << ""
                                  << "Driver Error: Unknown Error Code '65535'";
    // Placeholders in the client's message must survive; a further arg() call on a string already
    // holding them would replace them.
    QTest::newRow("client message taken literally")
        << 0x65 << "%1 %2 \r\n 現金"
        << ""
        << QStringLiteral("Driver Error: [0x0065]: SQL Error\r\nSQL Server Error: %1 %2 \r\n 現金");
}

void TestDriverFailure::compose()
{
    QFETCH(int, code);
    QFETCH(QString, clientMessage);
    QFETCH(QString, lastFailureText);
    QFETCH(QString, message);
    QCOMPARE(driverfailure::compose(TResult(code), clientMessage, lastFailureText), message);
}

TARNWICK_TEST_GUILESS_MAIN(TestDriverFailure)
#include "tst_driverfailure.moc"
