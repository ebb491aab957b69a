#pragma once

// What a font's files on disk held when it was last read or written, to tell whether another program (a
// checkout, a pull, a script) has changed them since:
//
//     auto state = FontDiskState::read(path);            // before the font is read
//     ...
//     const auto now = FontDiskState::read(path, &state); // hashes only the files whose size or time moved
//     if (!now.holdsTheSameAs(state)) { /* reload, or ask */ }
//
// A .glyphs file is its one file; a package or a UFO is every file in its folder and in the folders directly
// inside it (a UFO's data and images folders aside). Links are followed. Any thread.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace quorvel::host {

class FontDiskState {
public:
    struct File {
        std::uintmax_t size = 0;
        std::int64_t modified = 0; ///< nanoseconds since the epoch
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::string digest; ///< SHA-1 of the bytes

        bool sameStat(const File& other) const {
            return size == other.size && modified == other.modified && device == other.device && inode == other.inode;
        }
    };

    /// The files of the font at `path` as they are now; a file whose size, time and identity are those of the same
    /// file in `previous` keeps its digest unread. Files that cannot be read count by their stat alone (an empty
    /// digest), so that they differ from every read one.
    static FontDiskState read(const std::filesystem::path& path, const FontDiskState* previous = nullptr);

    /// Whether both name the same files with the same bytes (times and identities aside).
    bool holdsTheSameAs(const FontDiskState& other) const;
    bool empty() const { return files_.empty(); }
    /// By path relative to the font (empty for a single file).
    const std::map<std::string, File>& files() const { return files_; }

private:
    std::map<std::string, File> files_;
};

} // namespace quorvel::host
