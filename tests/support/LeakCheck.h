#pragma once

#include <QProcessEnvironment>

// LeakSanitizer checks a process for leaks at its exit by stopping its threads from a tracer of
// its own. In a process where the Firebird client has handled a signal that asks it to end, or
// cancelled a statement on one, that tracer crashes ("Tracer caught signal 11") and the exit
// status tells that instead of the process's own; and a window on a real X server exits with the
// buffer of the D-Bus link Qt leaves open. Children like these run without the exit check: the
// sanitizers' other checks stay on, and the suites that run the same code in their own process
// check it for leaks. Outside a sanitizer build nothing reads the variable.
inline void withoutLeakCheckAtExit(QProcessEnvironment &environment)
{
    const QString options = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       options + (options.isEmpty() ? QString() : QStringLiteral(":"))
                           + QStringLiteral("detect_leaks=0"));
}
