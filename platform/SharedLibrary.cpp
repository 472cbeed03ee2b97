#include "SharedLibrary.h"

#include <utility>

#ifdef _WIN32
#  include <windows.h>
#else
#  include <dlfcn.h>
#endif

namespace platform {

SharedLibrary::SharedLibrary(SharedLibrary &&other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr))
    , m_loadError(std::move(other.m_loadError))
{
}

SharedLibrary &SharedLibrary::operator=(SharedLibrary &&other) noexcept
{
    m_handle = std::exchange(other.m_handle, nullptr);
    m_loadError = std::move(other.m_loadError);
    return *this;
}

SharedLibrary SharedLibrary::load(const std::string &fileName)
{
    SharedLibrary library;
#ifdef _WIN32
    library.m_handle = LoadLibraryA(fileName.c_str());
    if (!library.m_handle)
        library.m_loadError = "error " + std::to_string(GetLastError());
#else
    library.m_handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library.m_handle) {
        const char *reason = dlerror();
        library.m_loadError = reason ? reason : "";
    }
#endif
    return library;
}

void *SharedLibrary::symbol(const std::string &name) const
{
    if (!m_handle)
        return nullptr;
#ifdef _WIN32
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(m_handle), name.c_str()));
#else
    return dlsym(m_handle, name.c_str());
#endif
}

std::string moduleFileName(const void *address)
{
    std::string path;
#ifdef _WIN32
    HMODULE module = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS
                                   | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(address), &module)) {
        char buffer[MAX_PATH];
        const DWORD length = GetModuleFileNameA(module, buffer, MAX_PATH);
        path.assign(buffer, length);
    }
#else
    Dl_info info {};
    if (dladdr(address, &info) && info.dli_fname)
        path = info.dli_fname;
#endif
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace platform
