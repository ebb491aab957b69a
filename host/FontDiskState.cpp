/*
 * Maps each file of a font, by its path relative to the font, to its stat and digest, and compares
 * two such maps by content. Reading passes every candidate through one step: stat it, take the
 * digest over from the earlier state when the stat is unchanged, else hash the bytes. Comparison
 * then looks only at paths and digests, so touching a file without changing its bytes makes no
 * difference.
 */
#include "host/FontDiskState.hpp"

#include <sys/stat.h>

#include <optional>
#include <system_error>

#include "foundation/Digest.hpp"
#include "host/GSFont.hpp"

namespace quorvel::host {
namespace fs = std::filesystem;

namespace {

// A regular file's stat, links followed; none for anything else.
std::optional<FontDiskState::File> diskStateStat(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    FontDiskState::File file;
    file.size = static_cast<std::uintmax_t>(info.st_size);
    // The seconds are widened to 64 bits before the multiplication: 2 s and 5 ns become
    // 2'000'000'005.
    file.modified = std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
    file.device = info.st_dev;
    file.inode = info.st_ino;
    return file;
}

// The folders inside a UFO that hold no font data it reads.
bool diskStateSkipsFolder(const fs::path& root, const std::string& name) {
    return (name == "data" || name == "images") && root.extension() == ".ufo";
}

} // namespace

FontDiskState FontDiskState::read(const fs::path& path, const FontDiskState* previous) {
    FontDiskState state;
    auto add = [&](const fs::path& file, const std::string& relative) {
        auto stat = diskStateStat(file);
        if (!stat) {
            return;
        }
        if (previous) {
            const auto known = previous->files_.find(relative);
            // An empty digest in the earlier state is not reused, so a file that could not be read
            // then is tried again even if its stat has not moved.
            if (known != previous->files_.end() && known->second.sameStat(*stat) && !known->second.digest.empty()) {
                stat->digest = known->second.digest;
            }
        }
        if (stat->digest.empty()) {
            // A failed read leaves the digest empty, but the entry is still recorded below, so the
            // file counts in the comparison.
            try {
                stat->digest = Digest::sha1Hex(readFontFileBytes(file));
            } catch (const FontFileError&) {
            }
        }
        state.files_.emplace(relative, std::move(*stat));
    };
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
        // For a path that does not exist, `add` finds no regular file and the state stays empty.
        add(path, "");
        return state;
    }
    for (fs::directory_iterator it(path, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (!it->is_directory(ec)) {
            add(it->path(), name);
            continue;
        }
        if (diskStateSkipsFolder(path, name)) {
            continue;
        }
        std::error_code inner;
        for (fs::directory_iterator file(it->path(), inner); !inner && file != fs::directory_iterator();
             file.increment(inner)) {
            // Folders at this depth are passed on too, and `add` drops them because they are not
            // regular files.
            add(file->path(), name + "/" + file->path().filename().string());
        }
    }
    return state;
}

bool FontDiskState::holdsTheSameAs(const FontDiskState& other) const {
    if (files_.size() != other.files_.size()) {
        return false;
    }
    for (auto a = files_.begin(), b = other.files_.begin(); a != files_.end(); ++a, ++b) {
        // Equal sizes and the maps' key order let both iterators advance in step. Checking one
        // digest for emptiness is enough, since the two have just compared equal.
        if (a->first != b->first || a->second.digest != b->second.digest || a->second.digest.empty()) {
            return false;
        }
    }
    return true;
}

} // namespace quorvel::host
