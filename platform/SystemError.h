#pragma once

#include <string>

namespace platform {

// The system's own words for an error number (errno), in the C locale's English whatever the
// user's language, as a failure shows them: "No space left on device". Empty for 0.
std::string systemErrorText(int error);

} // namespace platform
