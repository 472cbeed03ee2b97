/*
 * Resolves a host name through the system's resolver into numeric text, and recognises loopback
 * addresses by that text.
 */
#include "HostAddresses.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <cstring>

namespace platform {

std::vector<std::string> hostAddresses(const std::string &host)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    // One socket type is asked for, since the resolver may otherwise list an address once per
    // type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    std::vector<std::string> addresses;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
        return addresses;
    for (const addrinfo *each = found; each; each = each->ai_next) {
        char text[NI_MAXHOST];
        if (getnameinfo(each->ai_addr, socklen_t(each->ai_addrlen), text, sizeof text, nullptr, 0,
                        NI_NUMERICHOST)
            != 0)
            continue;
        // The resolver's order is kept; a repeated address is dropped.
        if (std::find(addresses.cbegin(), addresses.cend(), text) == addresses.cend())
            addresses.emplace_back(text);
    }
    freeaddrinfo(found);
    return addresses;
}

bool isLoopbackAddress(const std::string &address)
{
    // rfind from position 0 matches only a prefix; the last form is IPv4 mapped into IPv6, as in
    // ::ffff:127.0.0.1.
    return address == "::1" || address.rfind("127.", 0) == 0
        || address.rfind("::ffff:127.", 0) == 0;
}

} // namespace platform
