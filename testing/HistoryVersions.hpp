#pragma once

// The successive versions of the files in a Git history bundle of the fixtures, read with the `git` command (not
// libgit2), so that tests of any layer can walk a real history without a repository class.
//
//     QUORVEL_REQUIRE_HISTORY(bundle, "anton.bundle");
//     for (const auto& file : fileVersions(bundle, [](std::string_view path) { return path.ends_with(".glyphs"); }))
//         for (std::size_t i = 1; i < file.versions.size(); ++i) check(file.versions[i - 1], file.versions[i]);

#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "testing/TemporaryFolder.hpp"

namespace quorvel::testing {

/// A text quoted for the POSIX shell.
inline std::string shellQuoted(std::string_view text) {
    std::string result = "'";
    for (const char c : text) {
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

/// The standard output of `git <arguments>` in a folder, run without the user's or the system's configuration;
/// throws std::runtime_error naming the command when it fails.
inline std::string gitOutput(const std::filesystem::path& folder, const std::string& arguments) {
    const std::string command = "GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null git -C " +
                                shellQuoted(folder.string()) + " " + arguments + " 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        throw std::runtime_error("cannot run: " + command);
    }
    std::string output;
    char buffer[65536];
    while (const auto read = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, read);
    }
    if (::pclose(pipe) != 0) {
        throw std::runtime_error("failed: " + command);
    }
    return output;
}

struct FileVersions {
    std::string path;
    /// The file's contents at each commit that changed it, oldest first.
    std::vector<std::string> versions;
};

/// The versions of every file whose path `wanted` accepts, along the first-parent history of the bundle's default
/// branch, by path.
inline std::vector<FileVersions> fileVersions(const std::filesystem::path& bundle,
                                              const std::function<bool(std::string_view)>& wanted) {
    TemporaryFolder folder;
    const auto repository = folder.path / "history.git";
    gitOutput(folder.path, "clone -q --bare " + shellQuoted(bundle.string()) + " " + shellQuoted(repository.string()));
    std::map<std::string, std::vector<std::string>> blobs;
    std::istringstream commits(gitOutput(repository, "rev-list --first-parent --reverse HEAD"));
    for (std::string commit; std::getline(commits, commit);) {
        // Lines of "<mode> blob <id>\t<path>".
        std::istringstream entries(gitOutput(repository, "ls-tree -r -z " + commit));
        for (std::string entry; std::getline(entries, entry, '\0');) {
            const auto tab = entry.find('\t');
            const auto space = entry.rfind(' ', tab);
            if (tab == std::string::npos || space == std::string::npos) {
                continue;
            }
            const auto path = entry.substr(tab + 1);
            const auto blob = entry.substr(space + 1, tab - space - 1);
            auto& ids = blobs[path];
            if (wanted(path) && (ids.empty() || ids.back() != blob)) {
                ids.push_back(blob);
            }
        }
    }
    std::vector<FileVersions> files;
    for (const auto& [path, ids] : blobs) {
        if (ids.empty()) {
            continue;
        }
        FileVersions file{path, {}};
        for (const auto& id : ids) {
            file.versions.push_back(gitOutput(repository, "cat-file blob " + id));
        }
        files.push_back(std::move(file));
    }
    return files;
}

} // namespace quorvel::testing
