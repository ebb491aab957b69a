#include "foundation/RegularFile.hpp"

#include <algorithm>
#include <cerrno>
#include <type_traits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::RegularFile {

namespace {

/// Read at a time: small enough to be in the cache still when `eachBlock` looks at it.
constexpr std::size_t regularFileBlockBytes = 256 * 1024;

struct ClosingRegularFile {
    int descriptor;
    ~ClosingRegularFile() { ::close(descriptor); }
};

} // namespace

std::string_view description(Failure failure) noexcept {
    switch (failure) {
    case Failure::cannotOpen:
        return "cannot open the file";
    case Failure::notRegularFile:
        return "not a regular file";
    case Failure::tooLarge:
        return "the file is too large";
    case Failure::cannotRead:
        break;
    }
    return "cannot read the file";
}

std::optional<Failure> refusalToKeep(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        return S_ISREG(status.st_mode) ? std::nullopt : std::optional(Failure::notRegularFile);
    }
    // Nothing there, or a link to nothing: a save makes a regular file.
    return errno == ENOENT ? std::nullopt : std::optional(Failure::cannotOpen);
}

namespace {

/// The file at `path` read whole into a `Buffer` (a string, or Bytes, which are not cleared before the read).
template <class Buffer>
std::optional<Buffer> readInto(const std::filesystem::path& path, Failure* failure, const Options& options) {
    const auto failed = [failure](Failure why) {
        if (failure) {
            *failure = why;
        }
        return std::nullopt;
    };
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        // A socket cannot be opened at all.
        return failed(errno == ENXIO ? Failure::notRegularFile : Failure::cannotOpen);
    }
    const ClosingRegularFile closing{descriptor};
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return failed(Failure::cannotRead);
    }
    if (!S_ISREG(status.st_mode)) {
        return failed(Failure::notRegularFile);
    }
    const std::size_t maximum = options.maximumBytes.value_or(std::string().max_size() - 1);
    if (static_cast<std::uintmax_t>(status.st_size) > maximum) {
        return failed(Failure::tooLarge);
    }
    // Sized by the file, one byte more to see its end in the same pass. A large buffer's fresh pages are faulted in
    // by one call, instead of one fault per page.
    const auto size = static_cast<std::size_t>(status.st_size) + 1;
    Buffer bytes;
    bytes.reserve(size);
    if constexpr (std::is_same_v<Buffer, std::string>) {
        if (size >= detail::prefaultedBlockSize) {
            detail::prefault(bytes.data(), bytes.capacity());
        }
    }
    bytes.resize(size);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > maximum) {
                return failed(Failure::tooLarge);
            }
            bytes.resize(std::min(maximum + 1, std::max(2 * filled, filled + regularFileBlockBytes)));
        }
        const auto wanted = std::min(regularFileBlockBytes, bytes.size() - filled);
        const auto got = ::read(descriptor, bytes.data() + filled, wanted);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return failed(Failure::cannotRead);
        }
        if (got == 0) {
            break;
        }
        if (options.eachBlock) {
            options.eachBlock(std::string_view(bytes.data() + filled, static_cast<std::size_t>(got)));
        }
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

} // namespace

std::optional<std::string> read(const std::filesystem::path& path, Failure* failure, const Options& options) {
    return readInto<std::string>(path, failure, options);
}

std::optional<Bytes> readBytes(const std::filesystem::path& path, Failure* failure, const Options& options) {
    return readInto<Bytes>(path, failure, options);
}

} // namespace quorvel::RegularFile
