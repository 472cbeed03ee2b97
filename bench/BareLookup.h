#pragma once

#include "BareClient.h"
#include "WindowBench.h"

#include <QByteArray>

#include <string>

namespace bench {

// Looks the code up straight through the Firebird client, attaching the database as the driver
// does, and prints the peak memory while still attached with the statement prepared, as the
// window keeps its connection. False when the code has no name or the client fails.
inline bool lookUpAndPrintPeak(const QByteArray &database, const std::string &code)
{
    IMaster *master = loadClient();
    if (!master)
        return false;
    try {
        ThrowStatusWrapper status(master->getStatus());
        IAttachment *attachment = attach(master, status, database.constData());
        CodeLookup lookup(attachment, status);
        if (!lookup.run(code) || lookup.name().empty())
            return false;
        printPeakMemory();
    } catch (const FbException &failure) {
        printFailure(master, failure);
        return false;
    }
    return true;
}

} // namespace bench
