#pragma once

// A temporary folder for one test, removed with everything in it (read-only files and folders too) when the test
// is done, and the bytes of every file under a folder, for comparing trees.
//
//     quorvel::testing::TemporaryFolder folder;
//     save(font, folder.path / "Copy.glyphspackage");
//     EXPECT_EQ(filesUnder(folder.path / "Copy.glyphspackage"), filesUnder(original));

#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "testing/BackgroundReads.hpp"
#include "testing/Fixtures.hpp"

namespace quorvel::testing {

class TemporaryFolder {
public:
    /// A new, empty folder in the system's temporary folder; throws std::runtime_error when none can be made.
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            throw std::runtime_error("no temporary folder could be made from " + pattern);
        }
        path = pattern;
    }
    ~TemporaryFolder() {
        finishBackgroundReads();
        namespace fs = std::filesystem;
        std::error_code ec;
        // Tests make files read-only (as fixtures are); removal needs them writable again.
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (!it->is_symlink(ec)) {
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
            }
        }
        fs::remove_all(path, ec);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    std::filesystem::path path;
};

/// Relative path → bytes of every regular file under `root`.
inline std::map<std::string, std::string> filesUnder(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[std::filesystem::relative(entry.path(), root).string()] = readFile(entry.path());
        }
    }
    return files;
}

} // namespace quorvel::testing
