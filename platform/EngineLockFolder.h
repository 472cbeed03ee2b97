#pragma once

#include <string>

namespace platform {

// Gives the embedded Firebird engine a lock folder of the user's own when FIREBIRD_LOCK names
// none, since its default, /tmp/firebird, belongs to the server's user wherever a server is
// installed, and then every embedded attachment fails. The folder is tarnwick/firebird-lock in
// the user's runtime folder ($XDG_RUNTIME_DIR), or in the user's cache folder when there is none
// or it cannot be written, made readable by its owner only; FIREBIRD_LOCK then names it for the
// client library, which the process loads later. Must run before that library is loaded;
// FIREBIRD_LOCK set by the user is left as it is.
//
// Empty when done or when there was nothing to do; otherwise why no folder could be given, and
// FIREBIRD_LOCK stays unset (a server connection needs no lock folder).
std::string provideEngineLockFolder();

} // namespace platform
