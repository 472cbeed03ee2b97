/*
 * Wraps the system's library loader and the C++ runtime's type information. load() gives an object
 * with either a handle or the reason for the failure, and symbol() searches through that handle.
 * The handle is never closed, so addresses got from it outlast the object. The two free functions
 * need no loaded SharedLibrary.
 */
#include "SharedLibrary.h"

#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <utility>

#if defined(__GLIBCXX__) || defined(_LIBCPP_VERSION)
#include <cxxabi.h>
#endif

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace platform {

// The source is left with a null handle, so its symbol() then finds nothing.
SharedLibrary::SharedLibrary(SharedLibrary &&other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr))
    , m_loadError(std::move(other.m_loadError))
{ }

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
    // RTLD_NOW makes a missing function fail the load here rather than a later call; RTLD_LOCAL
    // keeps the library's symbols from those loaded after it.
    library.m_handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library.m_handle) {
        // dlerror() clears the message it returns, so it is called just once.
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

ModuleLocation locateModule(const void *address)
{
    ModuleLocation location;
    std::string path;
#ifdef _WIN32
    HMODULE module = nullptr;
    // The module's reference count is left alone, so there is nothing to release.
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS
                               | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(address), &module)) {
        char buffer[MAX_PATH];
        const DWORD length = GetModuleFileNameA(module, buffer, MAX_PATH);
        path.assign(buffer, length);
        location.offset
            = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(module);
    }
#else
    Dl_info info {};
    if (address && dladdr(address, &info) && info.dli_fname) {
        path = info.dli_fname;
        location.offset = reinterpret_cast<std::uintptr_t>(address)
            - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    }
#endif
    // "/usr/lib/libx.so" becomes "libx.so"; when no module was found the name stays empty and the
    // offset 0.
    const auto slash = path.find_last_of("/\\");
    location.fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    return location;
}

std::string currentExceptionTypeName()
{
#if defined(__GLIBCXX__) || defined(_LIBCPP_VERSION)
    const std::type_info *type = abi::__cxa_current_exception_type();
    if (!type)
        return {};
    int status = 0;
    // The demangled name is allocated with malloc, hence std::free; if demangling fails, the
    // mangled name is returned.
    std::unique_ptr<char, void (*)(void *)> readable(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(type->name());
#else
    return "Exception";
#endif
}

} // namespace platform
