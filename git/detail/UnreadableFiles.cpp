/*
 * Tells permission errors (EACCES, EPERM) from other failures by trying lstat or an open, and for
 * staging turns them into an Error. Any other failure, such as a missing file, counts as no
 * denial.
 */
#include "git/detail/UnreadableFiles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <git2.h>

#include "git/Error.hpp"

namespace quorvel::git::detail {

namespace {

bool isPermissionError(int error) {
    return error == EACCES || error == EPERM;
}

[[noreturn]] void refuseUnreadable(const std::string& path, int error) {
    // Git's words: "error: open("b.glyph"): Permission denied", "error: unable to index file 'b.glyph'".
    throw Error(Error::Libgit2{ErrorKind::Unknown{}, GIT_ERROR, "open", GIT_ERROR_INDEX,
                               "unable to index file '" + path + "': " + std::strerror(error)});
}

} // namespace

bool readingDenied(int folder, const char* name) {
    // O_NONBLOCK keeps a named pipe from stalling the open, and O_NOFOLLOW makes a link fail with
    // ELOOP, which is no denial.
    const int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return isPermissionError(errno);
}

void refuseUnreadableFile(const std::string& file, const std::string& path) {
    struct stat info {};
    if (lstat(file.c_str(), &info) != 0) {
        if (isPermissionError(errno)) {
            refuseUnreadable(path, errno);
        }
        return;
    }
    // The errno passed on is the one left by the failed open in readingDenied(), so no other call
    // may come between.
    if (S_ISREG(info.st_mode) && readingDenied(AT_FDCWD, file.c_str())) {
        refuseUnreadable(path, errno);
    }
}

bool lookupDenied(const std::string& file) {
    struct stat info {};
    return lstat(file.c_str(), &info) != 0 && isPermissionError(errno);
}

} // namespace quorvel::git::detail
