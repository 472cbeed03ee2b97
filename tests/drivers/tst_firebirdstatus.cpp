#include "FirebirdClient.h"
#include "TestMain.h"

#include <QTest>

using namespace fbdriver;

// The status object the driver lends to one call at a time.
class TestFirebirdStatus : public QObject
{
    Q_OBJECT

private slots:
    void staleErrorsDoNotSurface();
};

// A clean-up call that failed leaves its errors in the thread's status; a later call that
// reports only a warning must not be taken for a failure.
void TestFirebirdStatus::staleErrorsDoNotSurface()
{
    const auto client = FirebirdClient::load("libfbclient.so.2");
    QVERIFY(client);
    const intptr_t failure[] = {isc_arg_gds, isc_network_error, isc_arg_string,
                                intptr_t("the link is gone"), isc_arg_end};
    const intptr_t warning[]
        = {isc_arg_gds, isc_random, isc_arg_string, intptr_t("a warning only"), isc_arg_end};
    {
        CheckingStatus cleanUp(*client);
        cleanUp.setErrors(failure);
        QVERIFY(cleanUp.failed());
    }

    ThrowingStatus call(*client);
    call.setWarnings(warning);
    // The warning is there, and no failure: the clean-up's errors did not carry over.
    QCOMPARE(call.getState(), unsigned(Firebird::IStatus::STATE_WARNINGS));
    try {
        Firebird::ThrowStatusWrapper::checkException(&call);
    } catch (const Firebird::FbException &exception) {
        QFAIL(qPrintable("A call that warned was taken for a failure: "
                         + QString::fromStdString(client->formatStatus(exception.getStatus()))));
    }
}

TARNWICK_TEST_GUILESS_MAIN(TestFirebirdStatus)
#include "tst_firebirdstatus.moc"
