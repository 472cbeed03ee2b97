#pragma once

#include "sqldriver/SqlDriver.h"

namespace fbdriver {

class FirebirdClient;

// Firebird's client catches SIGINT and SIGTERM at its first attach and shuts every attachment of
// the process down from a thread of its own; they stay dead, and so does every later one, while
// the process goes on. Before it does, it asks the confirmation callbacks registered with it,
// and one answer other than 0 declines. The driver registers one that declines a shutdown for a
// signal once the program has asked to be told of it instead.
namespace signalshutdown {

// Registers the confirmation with the client library, once per library; false when the library
// offers no registration.
bool watch(const FirebirdClient &client);

// From now on, a shutdown for a signal is declined and the handler is told.
void setHandler(sqldriver::ShutdownRequestHandler handler, void *context);

} // namespace signalshutdown

} // namespace fbdriver
