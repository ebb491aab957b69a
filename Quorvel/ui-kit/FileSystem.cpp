/*
 * Chooses paths for the plug-in's temporary and cached files, and moves, replaces and removes
 * items with Linux calls. A move first tries a rename; when the two paths lie on different file
 * systems, the source is copied beside the destination, the copy is renamed into place and the
 * source is removed last, so an earlier failure leaves it whole. Errors that stop an operation are
 * thrown with their errno, while failed clean-up is only logged.
 */
#include "Quorvel/ui-kit/FileSystem.hpp"

#include "Quorvel/ui-kit/Bundle.hpp"
#include "Quorvel/ui-kit/Logging.hpp"
#include "foundation/BackgroundWork.hpp"

#include <QDir>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

namespace quorvel::FileSystem {

namespace fs = std::filesystem;

namespace {

fs::path native(const AbsoluteFilePath& path) {
    return fs::path(std::string(path.bytes()));
}

// The error number is a parameter because building the strings and paths here may change errno.
[[noreturn]] void fail(std::string_view what, int error, const AbsoluteFilePath& first,
                       const AbsoluteFilePath* second = nullptr) {
    const std::error_code code(error, std::generic_category());
    if (second) {
        throw fs::filesystem_error(std::string(what), native(first), native(*second), code);
    }
    throw fs::filesystem_error(std::string(what), native(first), code);
}

bool exists(const AbsoluteFilePath& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// lstat looks at the link itself, so a link whose target is gone still counts as an item; stat
// above would miss it.
bool existsOrDangles(const AbsoluteFilePath& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

AbsoluteFilePath pluginTemporaryDirectory() {
    auto base = AbsoluteFilePath::raw(QDir::tempPath().toStdString());
    return base.value_or(AbsoluteFilePath::raw("/tmp").value()).appending(bundleIdentifier);
}

/// A free name beside the destination for a staged copy or a set-aside original.
AbsoluteFilePath siblingScratchPath(const AbsoluteFilePath& destination, std::string_view purpose) {
    // For "/a/Font.glyphs" and the purpose "moving" this gives "/a/.Font.glyphs.moving-" and a
    // UUID; being in the same folder, it can be renamed to the destination without a copy.
    const auto name = std::string(destination.lastComponent().value_or("item"));
    const auto unique = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    return destination.removingLastComponent().appending("." + name + "." + std::string(purpose) + "-" + unique);
}

void removeTree(const AbsoluteFilePath& path) {
    // A failure does not throw: callers use this after the move is done or while reporting another
    // error, which must not be lost.
    std::error_code error;
    fs::remove_all(native(path), error);
    if (error) {
        qCWarning(log::fileSystem) << "failed to remove" << QString::fromStdString(path.string()) << ":"
                                   << QString::fromStdString(error.message());
    }
}

/// Puts source in the destination's place on the same file system. rename(2) replaces a file atomically; a
/// folder or a change of kind goes through an exchange, and where the file system cannot exchange, through a
/// set-aside original that is put back when the move fails.
void replace(const AbsoluteFilePath& source, const AbsoluteFilePath& destination) {
    if (::rename(source.c_str(), destination.c_str()) == 0) {
        return;
    }
    const int renameError = errno;
    // These four are taken to mean that a folder with contents or an item of the other kind is in
    // the way; any other error ends the move with the destination untouched.
    if (renameError != ENOTEMPTY && renameError != EEXIST && renameError != EISDIR && renameError != ENOTDIR) {
        fail("cannot move item", renameError, source, &destination);
    }
    // Swaps both names in one atomic step, so the destination name is not vacant in between.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_EXCHANGE) == 0) {
        removeTree(source); // now the old destination
        return;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        fail("cannot move item", errno, source, &destination);
    }
    const auto aside = siblingScratchPath(destination, "replaced");
    if (::rename(destination.c_str(), aside.c_str()) != 0) {
        fail("cannot move item", errno, source, &destination);
    }
    if (::rename(source.c_str(), destination.c_str()) != 0) {
        // Saved before the original is put back, since that rename can set errno again.
        const int moveError = errno;
        ::rename(aside.c_str(), destination.c_str());
        fail("cannot move item", moveError, source, &destination);
    }
    removeTree(aside);
}

/// A copy of source beside the destination, so that the last step is a rename on one file system.
AbsoluteFilePath stageCopy(const AbsoluteFilePath& source, const AbsoluteFilePath& destination) {
    const auto staged = siblingScratchPath(destination, "moving");
    std::error_code error;
    // Links are copied as links, not as the files they point to.
    fs::copy(native(source), native(staged), fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
        removeTree(staged);
        fail("cannot copy item", error.value(), source, &destination);
    }
    return staged;
}

} // namespace

AbsoluteFilePath availableFilePath(const AbsoluteFilePath& wanted) {
    if (!exists(wanted)) {
        return wanted;
    }
    // The wanted name counts as the first, so numbering starts at 2: with "Font.glyphs" and "Font
    // 2.glyphs" taken, the answer is "Font 3.glyphs".
    const auto stem = std::string(wanted.stem().value_or(""));
    const auto extension = wanted.extension();
    const auto folder = wanted.removingLastComponent();
    for (unsigned long n = 2;; ++n) {
        auto name = stem + " " + std::to_string(n);
        if (extension) {
            name += ".";
            name += *extension;
        }
        auto candidate = folder.appending(name);
        if (!exists(candidate)) {
            return candidate;
        }
    }
}

AbsoluteFilePath makeTransitDirectoryPath() {
    const auto uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    return pluginTemporaryDirectory().appending("Transit").appending(uuid);
}

AbsoluteFilePath recordsDirectoryPath() {
    return pluginTemporaryDirectory().appending("Records");
}

AbsoluteFilePath cachesDirectoryPath() {
    const auto caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).toStdString();
    auto base = AbsoluteFilePath::raw(caches);
    if (!base) {
        // No usable home: keep the caches with the temporary files rather than beside the working directory.
        return pluginTemporaryDirectory().appending("Caches");
    }
    return base->appending(bundleIdentifier);
}

void createDirectory(const AbsoluteFilePath& path, bool withIntermediateDirectories) {
    std::error_code error;
    // mkdir makes one level and fails with EEXIST on an existing folder; the process's umask
    // narrows the 0777.
    if (withIntermediateDirectories) {
        fs::create_directories(native(path), error);
    } else if (::mkdir(path.c_str(), 0777) != 0) {
        error.assign(errno, std::generic_category());
    }
    if (error) {
        fail("cannot create folder", error.value(), path);
    }
}

void moveItemReplacingExisting(const AbsoluteFilePath& source, const AbsoluteFilePath& destination) {
    if (!existsOrDangles(source)) {
        fail("cannot move item", ENOENT, source, &destination);
    }
    if (::rename(source.c_str(), destination.c_str()) == 0) {
        return;
    }
    // Only EXDEV calls for a copy. Other errors go to replace, which repeats the rename and sorts
    // out why it failed.
    if (errno != EXDEV) {
        replace(source, destination);
        return;
    }
    const auto staged = stageCopy(source, destination);
    try {
        replace(staged, destination);
    } catch (...) {
        // The source has not been touched yet, so dropping the staged copy is enough to undo the
        // attempt.
        removeTree(staged);
        throw;
    }
    removeTree(source);
}

void moveItem(const AbsoluteFilePath& source, const AbsoluteFilePath& destination) {
    if (existsOrDangles(destination)) {
        fail("cannot move item", EEXIST, source, &destination);
    }
    // RENAME_NOREPLACE makes the kernel refuse if something has appeared since the check above;
    // where the flag is not supported, the plain rename below relies on that check.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) {
        return;
    }
    if (errno == EINVAL || errno == ENOSYS) {
        if (::rename(source.c_str(), destination.c_str()) == 0) {
            return;
        }
    }
    if (errno != EXDEV) {
        fail("cannot move item", errno, source, &destination);
    }
    const auto staged = stageCopy(source, destination);
    if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        removeTree(staged);
        fail("cannot move item", error, source, &destination);
    }
    removeTree(source);
}

void removeItem(const AbsoluteFilePath& path) {
    // remove_all treats a missing path as success, so absence is tested here.
    if (!existsOrDangles(path)) {
        fail("cannot remove item", ENOENT, path);
    }
    std::error_code error;
    fs::remove_all(native(path), error);
    if (error) {
        fail("cannot remove item", error.value(), path);
    }
}

void removeItemLazily(const AbsoluteFilePath& path) {
    (void)runInBackground(BackgroundPool::git, [path] {
        // The caller has already moved on, so an exception ends here in the log; path is captured
        // by value because the task can outlive the call.
        try {
            removeItem(path);
        } catch (const std::exception& error) {
            qCCritical(log::fileSystem, "failed remove item lazily: %s", error.what());
        }
    });
}

} // namespace quorvel::FileSystem
