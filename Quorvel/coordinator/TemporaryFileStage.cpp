/*
 * Keeps exported files in private per-user folders and removes those folders in the background. A
 * stage folder is made below the checked private folder, files are written or moved into place
 * without replacing anything, and a TemporaryFileStage then owns the folder until it ends. All
 * stages share one background group for removals, which is what lets a single call wait for them
 * all.
 */
#include "Quorvel/coordinator/TemporaryFileStage.hpp"

#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <system_error>

#include "Quorvel/coordinator/CoordinatorLogging.hpp"
#include "foundation/BackgroundWork.hpp"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

BackgroundGroup& removals() {
    static BackgroundGroup group(BackgroundPool::git);
    return group;
}

// Reads `errno`, so it must be called before anything else can overwrite the failed call's code.
[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

TemporaryFileStage::TemporaryFileStage(TemporaryFileStage&& other) noexcept
    : filePath_(other.filePath_), container_(other.container_), ended_(other.ended_) {
    // The source keeps its paths but counts as ended, so its destructor won't remove the folder
    // now owned here.
    other.ended_ = true;
}

TemporaryFileStage& TemporaryFileStage::operator=(TemporaryFileStage&& other) noexcept {
    if (this != &other) {
        // The folder held so far must be ended before its path is overwritten, or nothing would
        // remove it.
        end();
        filePath_ = other.filePath_;
        container_ = other.container_;
        ended_ = other.ended_;
        other.ended_ = true;
    }
    return *this;
}

void TemporaryFileStage::end() {
    if (ended_) {
        return;
    }
    ended_ = true;
    // The task holds its own copy of the path because it may run after the stage is destroyed.
    removals().start([container = fs::path(container_.string())] {
        std::error_code error;
        fs::remove_all(container, error); // never follows symbolic links inside
        if (error) {
            qCWarning(fileSystemLog, "failed remove item lazily: %s", error.message().c_str());
        }
    });
}

void TemporaryFileStage::waitForRemovals() {
    removals().waitForDone();
}

fs::path privateTemporaryFolder() {
    const uid_t uid = getuid();
    const fs::path folder = fs::temp_directory_path() / ("org.quorvel.Quorvel-" + std::to_string(uid));
    // An existing entry is accepted here only provisionally; the checks below decide whether it
    // can be used.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throwErrno("cannot create " + folder.string());
    }
    struct stat status {};
    // `lstat` examines a symbolic link itself rather than its target, so a link fails the
    // directory test.
    if (lstat(folder.c_str(), &status) != 0) {
        throwErrno("cannot inspect " + folder.string());
    }
    // Any group or other permission bit is refused: 0755 & 0077 gives 0055, while 0700 gives 0.
    if (!S_ISDIR(status.st_mode) || status.st_uid != uid || (status.st_mode & 0077) != 0) {
        throw std::system_error(EPERM, std::generic_category(),
                                folder.string() + " is not a private folder of this user");
    }
    return folder;
}

AbsoluteFilePath makeStageFolder(std::initializer_list<std::string_view> components) {
    fs::path folder = privateTemporaryFolder();
    for (const auto component : components) {
        folder /= std::string(component);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            throwErrno("cannot create " + folder.string());
        }
    }
    folder /= QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    // Unlike the shared parent folders, this one must be new, so EEXIST is an error too.
    if (mkdir(folder.c_str(), 0700) != 0) {
        throwErrno("cannot create " + folder.string());
    }
    return *AbsoluteFilePath::raw(folder.string());
}

void writeNewFile(const fs::path& path, std::string_view bytes) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        throwErrno("cannot create " + path.string());
    }
    std::size_t written = 0;
    // `write` may take fewer bytes than asked: after 4 of 10, the next round starts at offset 4
    // with 6 left. Empty input skips the loop and leaves an empty file.
    while (written < bytes.size()) {
        const ssize_t count = write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            // `close` can change `errno`, so the write's error is put back before it is reported.
            const int saved = errno;
            close(descriptor);
            errno = saved;
            throwErrno("cannot write " + path.string());
        }
        written += static_cast<std::size_t>(count);
    }
    if (close(descriptor) != 0) {
        throwErrno("cannot write " + path.string());
    }
}

void moveWithoutReplacing(const fs::path& from, const fs::path& to) {
    // The kernel checks and renames in one step, leaving no gap in which a target could appear. A
    // move across file systems fails instead of copying.
    if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        throwErrno("cannot move " + from.string() + " to " + to.string());
    }
}

} // namespace quorvel
