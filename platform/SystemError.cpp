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
    return std::strerror(error);
#else
    // strerror() speaks the language of the process's locale, which Qt sets from the user's.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strerror_l(error, c);
#endif
}

} // namespace platform
