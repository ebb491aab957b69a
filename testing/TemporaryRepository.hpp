#pragma once

// Test support: a temporary folder per test, the `git` command run inside it, and a process-wide environment
// in which neither libgit2 nor `git` can see the user's own Git configuration.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <git2.h>
#include <gtest/gtest.h>

#include "foundation/AbsoluteFilePath.hpp"
#include "git/Library.hpp"
#include "testing/BackgroundReads.hpp"

namespace quorvel::git::testing {

namespace fs = std::filesystem;

inline fs::path makeTemporaryFolder(std::string_view prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    return pattern;
}

/// The folder that stands in for the user's home and every configuration location, for the whole test run.
inline const fs::path& isolatedHome() {
    static const fs::path home = [] {
        auto folder = makeTemporaryFolder("quorvel-git-home-");
        std::ofstream(folder / ".gitconfig") << "[user]\n\tname = Test Designer\n\temail = designer@example.org\n"
                                                "[init]\n\tdefaultBranch = main\n[core]\n\tautocrlf = false\n";
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder / ".config").c_str(), 1);
        setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
        setenv("GIT_CONFIG_GLOBAL", (folder / ".gitconfig").c_str(), 1);
        unsetenv("GIT_DIR");
        unsetenv("GIT_INDEX_FILE");
        unsetenv("GIT_WORK_TREE");
        git::initialize();
        for (const int level :
             {GIT_CONFIG_LEVEL_GLOBAL, GIT_CONFIG_LEVEL_XDG, GIT_CONFIG_LEVEL_SYSTEM, GIT_CONFIG_LEVEL_PROGRAMDATA}) {
            git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, level, folder.c_str());
        }
        return folder;
    }();
    return home;
}

inline std::string quote(std::string_view text) {
    std::string result = "'";
    for (const char c : text) {
        if (c == '\'') {
            result += "'\\''";
        } else {
            result += c;
        }
    }
    return result + "'";
}

/// The isolated home's global configuration, replaced for one test and restored afterwards.
class GlobalIdentity {
public:
    explicit GlobalIdentity(std::string_view userSection) : path_(isolatedHome() / ".gitconfig") {
        std::ifstream in(path_, std::ios::binary);
        saved_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::ofstream(path_, std::ios::trunc) << userSection << "[init]\n\tdefaultBranch = main\n";
    }
    ~GlobalIdentity() { std::ofstream(path_, std::ios::trunc) << saved_; }
    GlobalIdentity(const GlobalIdentity&) = delete;
    GlobalIdentity& operator=(const GlobalIdentity&) = delete;
    std::string text() const {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    fs::path path_;
    std::string saved_;
};

/// A temporary working tree, removed when the test ends.
class TemporaryRepository {
public:
    /// A folder with `git init` run in it (unless `init` is false).
    explicit TemporaryRepository(bool init = true) {
        isolatedHome();
        root_ = makeTemporaryFolder("quorvel-git-repo-");
        if (init) {
            git("init -q");
        }
    }
    ~TemporaryRepository() {
        quorvel::testing::finishBackgroundReads();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    TemporaryRepository(const TemporaryRepository&) = delete;
    TemporaryRepository& operator=(const TemporaryRepository&) = delete;

    const fs::path& root() const { return root_; }
    AbsoluteFilePath path() const { return *AbsoluteFilePath::raw(root_.string()); }

    /// Runs `git <arguments>` in the working tree and answers its standard output; a failure fails the test.
    std::string git(std::string_view arguments) const {
        const std::string command = "cd " + quote(root_.string()) + " && git " + std::string(arguments) + " 2>&1";
        std::FILE* pipe = popen(command.c_str(), "r");
        std::string output;
        char buffer[4096];
        while (const auto read = std::fread(buffer, 1, sizeof buffer, pipe)) {
            output.append(buffer, read);
        }
        const int status = pclose(pipe);
        EXPECT_EQ(status, 0) << "git " << arguments << "\n" << output;
        return output;
    }

    void write(const fs::path& relative, std::string_view content) const {
        const auto full = root_ / relative;
        fs::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary | std::ios::trunc) << content;
    }

    std::string read(const fs::path& relative) const {
        std::ifstream in(root_ / relative, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    void remove(const fs::path& relative) const { fs::remove_all(root_ / relative); }

    /// Writes the files, stages everything and commits.
    void commitAll(std::string_view message = "commit") const {
        git("add -A");
        git("commit -q -m " + quote(message));
    }

private:
    fs::path root_;
};

} // namespace quorvel::git::testing
