/*
 * Decides from the arguments and the environment alone; no display is contacted, so one that is
 * named but cannot be reached still counts.
 */
#include "Display.h"

#include <cstdlib>
#include <string_view>

namespace platform {

namespace {

bool isSet(const char *variable)
{
    const char *value = std::getenv(variable);
    // A variable set to nothing counts as unset: DISPLAY= gives false.
    return value && value[0];
}

} // namespace

bool windowCanBeShown(int argc, const char *const argv[])
{
#if defined(_WIN32) || defined(__APPLE__)
    (void)argc;
    (void)argv;
    return true;
#else
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "-platform" || argument == "--platform")
            return true;
    }
    return isSet("QT_QPA_PLATFORM") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
#endif
}

} // namespace platform
