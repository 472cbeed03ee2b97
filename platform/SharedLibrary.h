#pragma once

#include <cstdint>
#include <string>

// Loading a library by file name, finding an exported symbol in it, naming the module that
// holds a code address, and naming the type of the exception in flight. Like the rest of this
// folder, the program's only door to the operating system, it is plain C++, so that the driver
// library can use it as well as the program.
namespace platform {

class SharedLibrary
{
public:
    SharedLibrary() = default;
    SharedLibrary(const SharedLibrary &) = delete;
    SharedLibrary &operator=(const SharedLibrary &) = delete;
    SharedLibrary(SharedLibrary &&other) noexcept;
    SharedLibrary &operator=(SharedLibrary &&other) noexcept;
    // Keeps the library loaded: libraries are shared by the process and live until it ends.
    ~SharedLibrary() = default;

    // Loads by the name as given; a bare file name goes through the system's library search.
    static SharedLibrary load(const std::string &fileName);

    bool isLoaded() const { return m_handle != nullptr; }
    void *symbol(const std::string &name) const;
    // The system's words for the last failed load (empty when it gave none).
    const std::string &loadError() const { return m_loadError; }

private:
    void *m_handle = nullptr;
    std::string m_loadError;
};

// The executable or library that holds a code address: its file name without the folder, and
// the address's offset from the module's start.
struct ModuleLocation
{
    std::string fileName;
    std::uintptr_t offset = 0;
};
ModuleLocation locateModule(const void *address);

// The readable type name of the exception being handled, as the language spells it.
std::string currentExceptionTypeName();

} // namespace platform
