// A program that takes part in a distributed transaction and ends in the middle of it, for
// tst_distributedtransaction: the test kills it once phase one is done.
//
//     distributed_prepare_probe < databases
//
// Standard input holds one line for each database, "<database><TAB><user><TAB><password>" (the
// password empty for an embedded file), then an empty line; kept off the command line, where any
// process may read it. The probe connects to each through the driver library, begins one
// distributed transaction over all of them, inserts into each the line's index into T (A) and
// reads that database's number for the transaction, prepares, and prints
//
//     prepared <number> <number> ...
//
// Then it waits for a line: "commit" runs phase two and prints "committed", or "failed: ..."; the
// end of its input (the test's end) ends it at once. A failure prints "failed: ..." and ends with
// exit code 1.
#include "DriverHarness.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

using namespace sqldriver;
using namespace driverharness;

namespace {

[[noreturn]] void fail(const QString &what)
{
    std::printf("failed: %s\n", qPrintable(what));
    std::fflush(stdout);
    _exit(1);
}

} // namespace

int main()
{
    std::vector<QStringList> databases;
    for (std::string line; std::getline(std::cin, line) && !line.empty();)
        databases.push_back(QString::fromStdString(line).split(u'\t'));

    const Ref<ISQLDriver> driver = loadDriver();
    if (!driver)
        fail(QStringLiteral("the driver library cannot be loaded"));
    std::vector<Ref<ISQLConnection>> connections;
    std::vector<ISQLConnection *> participants;
    for (const QStringList &database : databases) {
        Outcome failure;
        connections.push_back(connectTo(driver.get(), database.value(0), database.value(2), {},
                                        &failure, database.value(1)));
        if (!connections.back())
            fail(database.value(0) + QStringLiteral(": ") + failure.message);
        participants.push_back(connections.back().get());
    }

    Ref<ISQLDistributedTransaction> transaction;
    if (driver->getDistributedTransaction(transaction.receive()) != Success)
        fail(messageOf(driver.get()));
    const std::vector<TransIsolation> isolations(participants.size(), RepeatableRead);
    if (transaction->begin(participants.data(), isolations.data(),
                           static_cast<std::uint16_t>(participants.size()))
        != Success)
        fail(messageOf(transaction.get()));

    QString numbers;
    for (std::size_t i = 0; i < participants.size(); ++i) {
        const Run insert = run(participants[i], QStringLiteral("insert into T (A) values (?)"),
                               {QString::number(i)});
        const Run number
            = run(participants[i], QStringLiteral("select CURRENT_TRANSACTION from RDB$DATABASE"));
        if (insert.code != Success || number.code != Success || number.rows.isEmpty())
            fail(insert.message + number.message);
        numbers += u' ' + number.rows[0][0];
    }
    if (transaction->prepare() != Success)
        fail(messageOf(transaction.get()));
    std::printf("prepared%s\n", qPrintable(numbers));
    std::fflush(stdout);

    // Killed here, or in phase two; should the test end first, its end closes the input.
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "commit") {
            if (transaction->commit() != Success)
                fail(messageOf(transaction.get()));
            std::printf("committed\n");
            std::fflush(stdout);
        }
    }
    _exit(0);
}
