#include "SystemError.h"

#include <cstring>

#ifndef _WIN32
#include <locale.h>
#endif

namespace platform {

std::string systemErrorText(int error)
{
    if (error == 0)
        return {};
#ifdef _WIN32
    // The C runtime's texts are English in every language of Windows.
    char text[256] = {};
    strerror_s(text, sizeof text, error);
    return text;
#else
    // Made once and kept: strerror_l's text lives in it.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    if (!c)
        return "error " + std::to_string(error);
    return strerror_l(error, c);
#endif
}

} // namespace platform
