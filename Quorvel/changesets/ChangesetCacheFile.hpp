#pragma once

// Where the cache file of a changeset lies and how it is read and written. The path follows from the id alone:
// caches folder / "Changesets" / first 2 digits of the id's digest / the other 38.
//
//     auto path = ChangesetCacheFile::path(id);                       // nothing is created
//     ChangesetCacheFile::write(path, changeset.encode());           // temporary file, then renamed into place
//     std::optional<std::vector<std::uint8_t>> bytes = ChangesetCacheFile::read(path);

#include "Quorvel/changesets/FontChangeset.hpp"
#include "foundation/AbsoluteFilePath.hpp"

#include <optional>
#include <span>
#include <vector>

namespace quorvel::ChangesetCacheFile {

/// The file of the id under the given caches folder.
[[nodiscard]] AbsoluteFilePath path(const FontChangeset::ID& id, const AbsoluteFilePath& cachesFolder);
/// The file of the id under the plug-in's caches folder.
[[nodiscard]] AbsoluteFilePath path(const FontChangeset::ID& id);

/// The whole file; none when it is absent or cannot be read.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> read(const AbsoluteFilePath& path);

/// Creates the missing folders, writes the bytes to a new temporary file beside the path and renames it over
/// the path, so that a reader sees the old file or the whole new one. Throws std::filesystem::filesystem_error.
void write(const AbsoluteFilePath& path, std::span<const std::uint8_t> bytes);

/// Removes the file; a failure is ignored (the next write replaces it anyway).
void remove(const AbsoluteFilePath& path) noexcept;

} // namespace quorvel::ChangesetCacheFile
