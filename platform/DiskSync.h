#pragma once

#include <string>

namespace platform {

// True once the bytes written through the open file handle are on the disk, not only with the
// system; false with errno set when the system cannot say so.
bool syncFileToDisk(int handle);

// Puts the folder's list of names on the disk, so that a file made in it is there after a
// crash. Where the system keeps no such list apart from the files (Windows), does nothing.
void syncFolderToDisk(const std::string &folder);

} // namespace platform
