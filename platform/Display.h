#pragma once

namespace platform {

// Whether a window can be shown: on Linux and the other X11 and Wayland systems, when Qt is
// told a platform (a -platform argument, QT_QPA_PLATFORM) or a display is named (DISPLAY,
// WAYLAND_DISPLAY). Asked before Qt starts, which aborts the process when it finds no display.
// Always true where the system itself draws windows (Windows, macOS).
bool windowCanBeShown(int argc, const char *const argv[]);

} // namespace platform
