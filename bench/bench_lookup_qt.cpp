// The peer of bench_lookup: the same code lookups through Qt's own Firebird driver (QIBASE, from
// Debian's libqt6sql6-ibase), as a Qt program would make them: one query prepared once,
// forward-only, given each code as a QString and giving the name back as one. After the
// lookups it prints what the driver's transaction is, as the database itself tells it.
//
//     bench_lookup_qt <database> <rows in ACC_KIND> <lookups> <warm-up lookups>
//
// The database is a file path (embedded) or host/port:path; over the latency relay the
// password comes from ISC_PASSWORD, as for the Firebird client's own programs.
#include "BenchTimer.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool failed(const char *what, const QSqlError &error)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(error.text()));
    return true;
}

// The isolation and access of the transaction the driver read in, from the monitoring tables.
void printTransaction(QSqlDatabase &database)
{
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("select MON$ISOLATION_MODE, MON$READ_ONLY from MON$TRANSACTIONS"
                                   " where MON$TRANSACTION_ID = CURRENT_TRANSACTION"))
        || !query.next()) {
        failed("reading the transaction", query.lastError());
        return;
    }
    // Firebird's numbering: 0 consistency, 1 concurrency (snapshot), 2 and 3 read committed.
    static const char *const isolations[]
        = {"consistency", "snapshot", "read-committed", "read-committed"};
    const int isolation = query.value(0).toInt();
    std::printf("peer_transaction %s %s\n",
                isolation >= 0 && isolation < 4 ? isolations[isolation] : "unknown",
                query.value(1).toInt() ? "read-only" : "read-write");
}

int run(const QString &name, std::uint32_t rows, std::size_t lookups, std::size_t warmUp)
{
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"));
    database.setDatabaseName(name);
    database.setUserName(QStringLiteral("SYSDBA"));
    database.setPassword(qEnvironmentVariable("ISC_PASSWORD"));
    database.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    if (!database.open() && failed("attaching", database.lastError()))
        return EXIT_FAILURE;

    std::size_t found = 0;
    {
        QSqlQuery query(database);
        query.setForwardOnly(true);
        if (!query.prepare(QStringLiteral("select ACC_NO, ACC_NAME from ACC_KIND where ACC_NO = ?"))
            && failed("preparing", query.lastError()))
            return EXIT_FAILURE;

        std::vector<QString> codes;
        for (const std::string &code : bench::randomCodes(rows, warmUp + lookups))
            codes.push_back(QString::fromStdString(code));
        QString lastName;
        bool ok = true;
        bench::timeLookups(codes, warmUp, [&](const QString &code) {
            query.bindValue(0, code);
            if (!query.exec()) {
                ok = !failed("looking up", query.lastError());
                return;
            }
            bool any = false;
            while (query.next()) {
                lastName = query.value(1).toString();
                any = true;
            }
            found += any ? 1 : 0;
        });
        std::printf("found %zu of %zu\n", found, codes.size());
        if (!ok || found != codes.size())
            return EXIT_FAILURE;
    }
    printTransaction(database);
    database.close();
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: bench_lookup_qt <database> <rows> <lookups> <warm-up lookups>\n");
        return EXIT_FAILURE;
    }
    const int status
        = run(QString::fromLocal8Bit(argv[1]), std::uint32_t(std::strtoul(argv[2], nullptr, 10)),
              std::strtoull(argv[3], nullptr, 10), std::strtoull(argv[4], nullptr, 10));
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    return status;
}
