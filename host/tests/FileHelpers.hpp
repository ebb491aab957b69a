#pragma once

// Files for the saving tests: a temporary folder removed afterwards, and every file under a folder with its bytes.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "testing/Fixtures.hpp"

namespace quorvel::host::fixtures {

struct TemporaryFolder {
    std::filesystem::path path;
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-host-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TemporaryFolder() {
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path, ec);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
};

/// Relative path → bytes of every regular file under `root`.
inline std::map<std::string, std::string> filesUnder(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[std::filesystem::relative(entry.path(), root).string()] = quorvel::testing::readFile(entry.path());
        }
    }
    return files;
}

} // namespace quorvel::host::fixtures
