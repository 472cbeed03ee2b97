#pragma once

#include <string>
#include <vector>

namespace platform {

// The numeric addresses a host name resolves to ("127.0.0.1", "::1", ...), each once; none when
// it does not resolve.
std::vector<std::string> hostAddresses(const std::string &host);
// Whether a numeric address is one of the loopback's: this computer itself.
bool isLoopbackAddress(const std::string &address);

} // namespace platform
