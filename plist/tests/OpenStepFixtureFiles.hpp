#pragma once

// The OpenStep property lists among the font fixtures: .glyphs files, and the .glyph and .plist files of Glyphs
// packages (the .plist files of a UFO are XML).

#include <algorithm>
#include <filesystem>
#include <vector>

namespace quorvel::testing {

inline bool isOpenStepFixtureFile(const std::filesystem::path& path) {
    const auto extension = path.extension();
    if (extension == ".glyphs" || extension == ".glyph") {
        return true;
    }
    if (extension != ".plist") {
        return false;
    }
    for (auto folder = path.parent_path(); folder.has_relative_path(); folder = folder.parent_path()) {
        if (folder.extension() == ".ufo") {
            return false;
        }
    }
    return true;
}

/// Every such file under `root`, in path order.
inline std::vector<std::filesystem::path> openStepFixtureFiles(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && isOpenStepFixtureFile(entry.path())) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace quorvel::testing
