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
    void compose_data();
    void compose();
};

void TestDriverFailure::codeText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("0x01") << 0x01 << "[0x0001]: Warning";
    QTest::newRow("0x02") << 0x02 << "[0x0002]: Insufficient Memory for Operation";
    QTest::newRow("0x03") << 0x03 << "[0x0003]: Invalid Field Type";
    QTest::newRow("0x04") << 0x04 << "[0x0004]: Invalid Handle";
    QTest::newRow("0x05") << 0x05 << "[0x0005]: Operation Not Supported";
    QTest::newRow("0x06") << 0x06 << "[0x0006]: Invalid Time";
    QTest::newRow("0x07") << 0x07 << "[0x0007]: Invalid Data Translation";
    QTest::newRow("0x08") << 0x08 << "[0x0008]: Parameter/Column out of Range";
    QTest::newRow("0x09") << 0x09 << "[0x0009]: Invalid Parameter";
    QTest::newRow("0x0A") << 0x0A << "[0x000A]: Result set at EOF";
    QTest::newRow("0x0B") << 0x0B << "Driver Error [0x000B]: Parameter Not Set";
    QTest::newRow("0x0C") << 0x0C << "[0x000C] Invalid Username/Password";
    QTest::newRow("0x0D") << 0x0D << "[0x000D]: Invalid Precision";
    QTest::newRow("0x0E") << 0x0E << "[0x000E]: Invalid Length";
    QTest::newRow("0x0F") << 0x0F << "[0x000F]: Invalid Transaction Isolation Level";
    QTest::newRow("0x10") << 0x10 << "[0x0010]: Invalid Transaction ID";
    QTest::newRow("0x11") << 0x11 << "[0x0011]: Duplicate Transaction ID";
    QTest::newRow("0x12 has none") << 0x12 << "";
    QTest::newRow("0x13") << 0x13 << "[0x0013]: Local Transaction already active";
    QTest::newRow("0x14") << 0x14 << "[0x0014]: Multiple Transactions not Enabled";
    QTest::newRow("0x15") << 0x15 << "[0x0015]: Connection failed";
    QTest::newRow("0x16") << 0x16 << "[0x0016]: Driver initialization failed";
    QTest::newRow("0x17") << 0x17 << "[0x0017]: Optimistic Locking failed";
    QTest::newRow("0x18") << 0x18 << "[0x0018]: Invalid REF";
    QTest::newRow("0x19") << 0x19 << "[0x0019]: No table found";
    QTest::newRow("0x1A has none") << 0x1A << "";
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
    QTest::newRow("unknown code as the first failure") << 0x12 << ""
                                                       << ""
                                                       << "Driver Error: Unknown Error Code '18'";
    QTest::newRow("largest code") << 0xFFFF << ""
                                  << ""
                                  << "Driver Error: Unknown Error Code '65535'";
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
