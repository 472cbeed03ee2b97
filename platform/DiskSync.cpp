/*
 * Flushes a file, or on systems other than Windows a folder, to the disk and tells the registered
 * watcher of each flush that succeeded.
 */
#include "DiskSync.h"

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

DiskSyncWatcher *watching = nullptr;

} // namespace

bool syncFileToDisk(int handle)
{
#ifdef _WIN32
    const bool synced = _commit(handle) == 0;
#else
    const bool synced = fsync(handle) == 0;
#endif
    // A failed sync skips the watcher, so errno reaches the caller as the system set it.
    if (synced && watching)
        watching->fileSynced(handle);
    return synced;
}

void syncFolderToDisk([[maybe_unused]] const std::string &folder)
{
#ifndef _WIN32
    const int handle = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    // A folder that cannot be opened is passed over silently.
    if (handle < 0)
        return;
    const bool synced = fsync(handle) == 0;
    close(handle);
    if (synced && watching)
        watching->folderSynced(folder);
#endif
}

void watchDiskSyncs(DiskSyncWatcher *watcher)
{
    watching = watcher;
}

} // namespace platform
