#pragma once

#include <string>

namespace platform {

// True once the bytes written through the open file handle are on the disk, not only with the
// system; false with errno set when the system cannot say so.
bool syncFileToDisk(int handle);

// Puts the folder's list of names on the disk, so that a file made in it is there after a
// crash. Where the system keeps no such list apart from the files (Windows), does nothing.
void syncFolderToDisk(const std::string &folder);

// Told of every sync above that the system carried out, as it returns: what a test of the
// journal's promise (its lines and its record on the disk before the commit) watches. None is
// watching in the program.
class DiskSyncWatcher
{
public:
    virtual void fileSynced(int handle) = 0;
    virtual void folderSynced(const std::string &folder) = 0;

protected:
    ~DiskSyncWatcher() = default;
};
// Null stops the watching; one watcher at a time, set while no sync runs.
void watchDiskSyncs(DiskSyncWatcher *watcher);

} // namespace platform
