#pragma once

#include <string>

// The program's only door to the operating system: loading a library by file name, finding an
// exported symbol in it, and naming the module that holds a code address. Plain C++, so the
// driver library can use it as well as the program.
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

// File name, without its folder, of the executable or library that holds the address.
std::string moduleFileName(const void *address);

} // namespace platform
