#pragma once

#include <cstddef>
#include <string>

namespace platform {

// The calls that write a file, each giving the system's error number for what failed (0 when
// nothing did), so that a failure can be told in the system's own words (systemErrorText).

// Writes every byte through the open file handle, in as many calls as the system needs.
int writeAll(int handle, const char *bytes, std::size_t size);

// Readable and writable by its owner alone: a file, or with `folder` a folder it may enter.
int restrictToOwner(const std::string &path, bool folder);

// Why no file can be made in a folder: makes a file of the caller's own there (`path`), writes a
// line into it, puts it on the disk and removes it again.
int fileMakingError(const std::string &path);

} // namespace platform
