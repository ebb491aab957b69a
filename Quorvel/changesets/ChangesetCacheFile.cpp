#include "Quorvel/changesets/ChangesetCacheFile.hpp"

#include "Quorvel/ui-kit/FileSystem.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quorvel::ChangesetCacheFile {

namespace {

/// Larger files are no cache file of ours; reading stops there. A changeset of every layer of 60,000 glyphs
/// takes a few megabytes, and decoding costs memory in proportion to the file.
constexpr off_t maximumFileSize = 16 * 1024 * 1024;

[[noreturn]] void throwSystemError(const char* what, const AbsoluteFilePath& path) {
    throw std::filesystem::filesystem_error(what, std::filesystem::path(path.string()),
                                            std::error_code(errno, std::generic_category()));
}

class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    int get() const noexcept { return descriptor_; }
    int release() noexcept { return std::exchange(descriptor_, -1); }

private:
    int descriptor_;
};

} // namespace

AbsoluteFilePath path(const FontChangeset::ID& id, const AbsoluteFilePath& cachesFolder) {
    const auto digest = id.digestText();
    return cachesFolder.appending("Changesets")
        .appending(std::string_view(digest).substr(0, 2))
        .appending(std::string_view(digest).substr(2));
}

AbsoluteFilePath path(const FontChangeset::ID& id) {
    return path(id, FileSystem::cachesDirectoryPath());
}

std::optional<std::vector<std::uint8_t>> read(const AbsoluteFilePath& path) {
    // Not waiting: a pipe put in the file's place would hold the reading thread for good.
    const FileDescriptor file(::open(path.string().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
    if (file.get() < 0) {
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > maximumFileSize) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto count = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return std::nullopt;
        }
        done += static_cast<std::size_t>(count);
    }
    // The file is read once per run at most; keep it out of the page cache.
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_DONTNEED);
    return bytes;
}

void write(const AbsoluteFilePath& path, std::span<const std::uint8_t> bytes) {
    const auto folder = path.removingLastComponent();
    FileSystem::createDirectory(folder, true);
    std::string temporary = path.string() + ".XXXXXX";
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0) {
        throwSystemError("cannot create a temporary cache file", folder);
    }
    const auto fail = [&](const char* what) {
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        throwSystemError(what, path);
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto count = ::write(file.get(), bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            fail("cannot write the cache file");
        }
        done += static_cast<std::size_t>(count);
    }
    // The data must be on disk before the name is, or a crash could leave a short file under the final name.
    if (::fdatasync(file.get()) != 0 || ::close(file.release()) != 0) {
        fail("cannot write the cache file");
    }
    if (::rename(temporary.c_str(), path.string().c_str()) != 0) {
        fail("cannot move the cache file into place");
    }
}

void remove(const AbsoluteFilePath& path) noexcept {
    ::unlink(path.string().c_str());
}

} // namespace quorvel::ChangesetCacheFile
