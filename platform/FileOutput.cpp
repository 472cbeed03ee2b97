/*
 * Writes bytes through raw file handles and hands back errno values instead of raising.
 * fileMakingError runs the whole course on a small file of its own, sending its line through
 * writeAll.
 */
#include "FileOutput.h"

#include <cerrno>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

int writeAll(int handle, const char *bytes, std::size_t size)
{
    while (size > 0) {
#ifdef _WIN32
        const int written = _write(handle, bytes, unsigned(size));
#else
        const ssize_t written = write(handle, bytes, size);
#endif
        // An interrupted call has taken no bytes, so the same ones are offered again.
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        // A device that takes nothing and says nothing is full.
        if (written == 0)
            return ENOSPC;
        // A short write is no failure: when 4 of 10 bytes are taken, the next call starts at byte
        // 4 with 6 left.
        bytes += written;
        size -= std::size_t(written);
    }
    return 0;
}

int restrictToOwner(const std::string &path, bool folder)
{
#ifdef _WIN32
    // Windows has no such bits; the folders of a user's profile are that user's already.
    static_cast<void>(folder);
    return _chmod(path.c_str(), _S_IREAD | _S_IWRITE) == 0 ? 0 : errno;
#else
    // A folder needs the execute bit to be entered, hence 0700.
    return chmod(path.c_str(), folder ? 0700 : 0600) == 0 ? 0 : errno;
#endif
}

int fileMakingError(const std::string &path)
{
#ifdef _WIN32
    const int handle
        = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    const int handle = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
#endif
    if (handle < 0)
        return errno;
    int error = writeAll(handle, "0\n", 2);
#ifdef _WIN32
    if (!error && _commit(handle) != 0)
        error = errno;
    _close(handle);
    _unlink(path.c_str());
#else
    // Some write errors show only at the sync. An earlier error is kept, and errno is read before
    // close and unlink can change it.
    if (!error && fsync(handle) != 0)
        error = errno;
    close(handle);
    unlink(path.c_str());
#endif
    return error;
}

} // namespace platform
