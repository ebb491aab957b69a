#pragma once

// Whole files read from places another program or a repository controls (a working tree, a cache folder). A plain
// open of a pipe waits for a writer, for good when none comes; here the file is opened without waiting and read only
// when it is a regular file, as Git reads a working tree (a pipe or a device in a file's place is refused there too).
//
//     RegularFile::Failure failure{};
//     if (const auto bytes = RegularFile::read(path, &failure)) { … } else { report(RegularFile::description(failure));
//     }

#include "foundation/PrefaultedAllocator.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::RegularFile {

/// Why a file was not read.
enum class Failure {
    cannotOpen,     ///< missing, or not allowed
    notRegularFile, ///< a pipe, a socket, a device or a folder
    tooLarge,       ///< more bytes than the bound given
    cannotRead,
};

/// The reason in words for a message ("not a regular file").
std::string_view description(Failure failure) noexcept;

struct Options {
    /// A larger file is refused (tooLarge).
    std::optional<std::size_t> maximumBytes;
    /// Given each block as it is read: hashing it then finds it in the processor's cache.
    std::function<void(std::string_view)> eachBlock;
};

/// Why a file the program keeps for itself (its settings) must be neither read nor saved at `path`: none when a
/// regular file is there, a link (followed) to one, or nothing yet; notRegularFile for a pipe, a socket, a device, a
/// folder or a link to one (a read would wait for a writer for good, a save replace it with a file); cannotOpen when
/// the path cannot be looked at (a loop of links). Opens nothing.
std::optional<Failure> refusalToKeep(const std::filesystem::path& path);

/// The file's bytes, a link followed; none when it is not a regular file or cannot be read, with the reason in
/// `failure` when given. Never waits for a writer. A file that grows meanwhile is read to its end.
std::optional<std::string> read(const std::filesystem::path& path, Failure* failure = nullptr,
                                const Options& options = {});

/// A file's bytes in memory that nothing cleared before the read filled it: a string is zeroed whole first, a
/// font's megabytes once more than the read itself writes them.
using Bytes = std::vector<char, PrefaultedAllocator<char>>;

/// As read, into Bytes: for files that may be large (a working tree's).
std::optional<Bytes> readBytes(const std::filesystem::path& path, Failure* failure = nullptr,
                               const Options& options = {});

} // namespace quorvel::RegularFile
