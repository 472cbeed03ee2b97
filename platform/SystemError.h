#pragma once

#include <string>

namespace platform {

// The system's own words for an error number, as the C locale gives them whatever the user's
// language: "No space left on device" for ENOSPC, "Read-only file system" for EROFS. Empty for 0.
std::string systemErrorText(int error);

} // namespace platform
