#include "EngineLockFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef _WIN32

// The default lock folder that belongs to the server's user is the Linux packages' own; elsewhere
// the engine's default stands.
std::string provideEngineLockFolder()
{
    return {};
}

#else

namespace {

// A variable's value when it names an absolute path; empty otherwise, as the XDG folders are
// to be taken.
std::string absolutePathIn(const char *variable)
{
    const char *value = std::getenv(variable);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string homeFolder()
{
    if (std::string home = absolutePathIn("HOME"); !home.empty())
        return home;
    const passwd *entry = getpwuid(geteuid());
    return entry && entry->pw_dir && entry->pw_dir[0] == '/' ? std::string(entry->pw_dir)
                                                             : std::string();
}

// The folders the lock folder may go in, in order: the session's runtime folder, then the
// user's cache (the runtime folder may be another user's, after su).
std::vector<std::string> userFolders()
{
    std::vector<std::string> folders;
    if (std::string runtime = absolutePathIn("XDG_RUNTIME_DIR"); !runtime.empty())
        folders.push_back(runtime);
    if (std::string cache = absolutePathIn("XDG_CACHE_HOME"); !cache.empty())
        folders.push_back(cache);
    else if (const std::string home = homeFolder(); !home.empty())
        folders.push_back(home + "/.cache");
    return folders;
}

// Makes the folder and every missing folder above it, each readable by its owner only, and
// the folder itself so when it was there already; errno says why not.
bool makePrivateFolder(const std::string &path)
{
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return false;
    if (!S_ISDIR(status.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return (status.st_mode & 07777) == S_IRWXU || chmod(path.c_str(), S_IRWXU) == 0;
}

} // namespace

std::string provideEngineLockFolder()
{
    if (const char *chosen = std::getenv("FIREBIRD_LOCK"); chosen && chosen[0])
        return {};
    std::string failures;
    for (const std::string &base : userFolders()) {
        const std::string folder = base + "/tarnwick/firebird-lock";
        if (makePrivateFolder(folder)) {
            setenv("FIREBIRD_LOCK", folder.c_str(), 1);
            return {};
        }
        failures += " Cannot make " + folder + ": " + std::strerror(errno) + '.';
    }
    if (failures.empty())
        failures = " Neither XDG_RUNTIME_DIR nor HOME names a folder.";
    return "No lock folder for the embedded Firebird engine." + failures
        + " Set FIREBIRD_LOCK to a folder you may write to.";
}

#endif

} // namespace platform
