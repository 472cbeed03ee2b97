// The code lookup of the main window through ClientDataSet1, timed; or the memory of holding
// many rows in it.
//
//     bench_lookup lookup <database> <rows in ACC_KIND> <lookups> <warm-up lookups>
//     bench_lookup hold <database> <rows to hold>
#include "BenchTimer.h"
#include "ClientDataSet.h"
#include "DataComponents.h"
#include "SQLConnection.h"
#include "core/Failure.h"

#include <QCoreApplication>
#include <QFile>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const QString lookupQuery
    = QStringLiteral("select ACC_NO, ACC_NAME from ACC_KIND where ACC_NO = :ACC_NO");
// Made once, as the window's literal is, so that no lookup pays for converting it.
const QString lookupParameter = QStringLiteral("ACC_NO");

// The window's data components, with the database given directly instead of through the
// settings files.
struct ReadChannel
{
    // The members are built in the order they are declared, so `window` already exists when the
    // components are created on it.
    explicit ReadChannel(const QString &database)
        : data(TDataComponents::create(&window))
    {
        data.SQLConnection1->setLoadParamsOnConnect(false);
        data.SQLConnection1->setParams(
            {"DriverName=Firebird", "Database=" + database, "User_Name=SYSDBA", "SQLDialect=3"});
        rows = data.ClientDataSet1;
    }

    // Leaves the rows open for the caller to read. The first call also attaches and prepares, so
    // callers make one before they measure. The text goes in ahead of the value because the
    // parameter is named in that text.
    void run(const QString &sql, const QString &name, const QString &value)
    {
        rows->close();
        rows->setCommandText(sql);
        rows->params().setValue(name, value);
        rows->open();
    }

    QObject window;
    TDataComponents data;
    TClientDataSet *rows;
};

// Fails unless each code is found, the warm-up ones included. `rowCount` must be at least 1, since
// the codes are drawn from 0 to `rowCount` - 1.
int lookUp(const QString &database, std::uint32_t rowCount, std::size_t lookups, std::size_t warmUp)
{
    ReadChannel channel(database);
    // Converted before the timing starts, so that the lookups alone are measured.
    std::vector<QString> codes;
    for (const std::string &code : bench::randomCodes(rowCount, warmUp + lookups))
        codes.push_back(QString::fromStdString(code));

    std::size_t found = 0;
    QString name;
    bench::timeLookups(codes, warmUp, [&](const QString &code) {
        channel.run(lookupQuery, lookupParameter, code);
        if (channel.rows->recordCount() > 0) {
            name = channel.rows->field(1).asString();
            ++found;
        }
    });
    std::printf("found %zu of %zu\n", found, codes.size());
    return found == codes.size() ? EXIT_SUCCESS : EXIT_FAILURE;
}

// The number on the line of /proc/self/status that starts with `key`, or -1 when there is none.
// The key carries its colon: with "VmRSS:", a line "VmRSS:  5120 kB" gives 5120.
long statusKilobytes(const char *key)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Large blocks are mapped outside the arenas and counted only in `hblkhd`, so both figures are
// needed.
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The leading zeros make codes sort as text in the order of their numbers: a `rowCount` of 3 gives
// the limit "0000003", which selects 0000000 to 0000002.
int hold(const QString &database, std::uint32_t rowCount)
{
    ReadChannel channel(database);
    // Attached and prepared before measuring, as after the window's first lookup.
    const QString query
        = QStringLiteral("select ACC_NO, ACC_NAME from ACC_KIND where ACC_NO < :LIMIT");
    // No code sorts below "0000000", so this holds no rows.
    channel.run(query, "LIMIT", "0000000");

    // Peak resident size counts from here.
    QFile clearRefs("/proc/self/clear_refs");
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1)
        std::fprintf(stderr, "cannot reset the peak resident size\n");
    // QFile buffers the write, so the byte reaches the kernel here at the latest, before the first
    // reading.
    clearRefs.close();
    const long residentBefore = statusKilobytes("VmRSS:");
    channel.run(query, "LIMIT", QString::fromStdString(bench::codeOf(rowCount)));
    const long residentPeak = statusKilobytes("VmHWM:");
    // Read before the loop below, whose temporary strings would otherwise blur the figure.
    const std::size_t heapHeld = heapInUse();

    const qsizetype held = channel.rows->recordCount();
    std::size_t valueBytes = 0;
    // Counts the bare text as UTF-8, a measure to set `held_bytes` against.
    for (; !channel.rows->eof(); channel.rows->next()) {
        valueBytes += std::size_t(channel.rows->field(0).asString().toUtf8().size());
        valueBytes += std::size_t(channel.rows->field(1).asString().toUtf8().size());
    }
    channel.rows->close();
    // What closing gave back is the memory the rows held; the connection and components are in
    // both readings and cancel out.
    const std::size_t heapAfterClose = heapInUse();

    std::printf("rows %lld\n", static_cast<long long>(held));
    std::printf("value_bytes %zu\n", valueBytes);
    std::printf("held_bytes %zu\n", heapHeld - heapAfterClose);
    std::printf("peak_rss_growth_bytes %ld\n", (residentPeak - residentBefore) * 1024);
    return held == qsizetype(rowCount) ? EXIT_SUCCESS : EXIT_FAILURE;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    try {
        // The count includes the program's own name.
        if (arguments.size() == 6 && arguments[1] == "lookup")
            return lookUp(arguments[2], arguments[3].toUInt(), arguments[4].toULongLong(),
                          arguments[5].toULongLong());
        if (arguments.size() == 4 && arguments[1] == "hold")
            return hold(arguments[2], arguments[3].toUInt());
    } catch (const TFailure &failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return EXIT_FAILURE;
    }
    std::fprintf(stderr,
                 "usage: bench_lookup lookup <database> <rows> <lookups> <warm-up lookups>\n"
                 "       bench_lookup hold <database> <rows>\n");
    return EXIT_FAILURE;
}
