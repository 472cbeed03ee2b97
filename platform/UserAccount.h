#pragma once

#include <string>

namespace platform {

// The login name of the user the process runs as, in the system's own encoding; empty when the
// system knows none.
std::string loginName();

} // namespace platform
