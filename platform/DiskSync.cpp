/*
 * Flushes a file or a folder with the system's own call; only the file's flush reports whether it
 * worked.
 */
#include "DiskSync.h"

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform {

bool syncFileToDisk(int handle)
{
#ifdef _WIN32
    return _commit(handle) == 0;
#else
    return fsync(handle) == 0;
#endif
}

void syncFolderToDisk([[maybe_unused]] const std::string &folder)
{
#ifndef _WIN32
    // O_DIRECTORY makes the open fail on anything but a folder.
    const int handle = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (handle >= 0) {
        fsync(handle);
        close(handle);
    }
#endif
}

} // namespace platform
