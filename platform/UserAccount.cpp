#include "UserAccount.h"

#include <cstdlib>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace platform {

std::string loginName()
{
#ifdef _WIN32
    const char *name = std::getenv("USERNAME");
#else
    // The account's own name, not a variable anyone can set; the variable only where the
    // account has no entry (a container's made-up user id).
    const passwd *entry = getpwuid(geteuid());
    const char *name = entry ? entry->pw_name : std::getenv("USER");
#endif
    return name ? std::string(name) : std::string();
}

} // namespace platform
