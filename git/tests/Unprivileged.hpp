#pragma once

// Test support of the layer: work run as a user whom permissions stop. The tests run as root here, whom no
// permission stops: the work runs in a child that drops to the account `nobody`, over a repository handed to it.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <git2.h>
#include <gtest/gtest.h>

#include "git/tests/StatusRows.hpp"
#include "testing/TemporaryRepository.hpp"

namespace quorvel::git::testing {

constexpr uid_t unprivilegedID = 65534;
constexpr int cannotDropPrivileges = 77;

/// Runs `body` in a child as an unprivileged user (`nobody` when this process is root, whose permissions it would
/// otherwise bypass) and answers what it answered; none when the child could not drop its privileges.
inline std::optional<std::string> asUnprivilegedUser(const TemporaryRepository& repo,
                                                     const std::function<std::string()>& body) {
    if (geteuid() == 0) {
        // The repository becomes the user's own, as libgit2 and Git require of a repository they open.
        const std::string command = "chown -R " + std::to_string(unprivilegedID) + ":" +
                                    std::to_string(unprivilegedID) + " " + quote(repo.root().string());
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    int channel[2];
    EXPECT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    if (child == 0) {
        ::close(channel[0]);
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setresgid(unprivilegedID, unprivilegedID, unprivilegedID) != 0 ||
             setresuid(unprivilegedID, unprivilegedID, unprivilegedID) != 0)) {
            _exit(cannotDropPrivileges);
        }
        // The isolated home belongs to root: configuration is what the repository holds.
        const std::string none = (repo.root() / ".git" / "no-such-folder").string();
        setenv("HOME", none.c_str(), 1);
        setenv("XDG_CONFIG_HOME", none.c_str(), 1);
        setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
        for (const int level : {GIT_CONFIG_LEVEL_GLOBAL, GIT_CONFIG_LEVEL_XDG, GIT_CONFIG_LEVEL_SYSTEM}) {
            git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, level, none.c_str());
        }
        std::string answer;
        try {
            answer = body();
        } catch (const std::exception& error) {
            answer = std::string("threw: ") + error.what();
        }
        const char* at = answer.data();
        for (auto left = answer.size(); left > 0;) {
            const auto written = ::write(channel[1], at, left);
            if (written <= 0) {
                _exit(1);
            }
            at += written;
            left -= static_cast<std::size_t>(written);
        }
        _exit(0);
    }
    ::close(channel[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t read = 0; (read = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(read));
    }
    ::close(channel[0]);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    if (WIFEXITED(status) && WEXITSTATUS(status) == cannotDropPrivileges) {
        return std::nullopt;
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    return answer;
}

/// `git <arguments>` in the repository as the user this process is, its standard output.
inline std::string outputOfGit(const TemporaryRepository& repo, std::string_view arguments) {
    const std::string command =
        "cd " + quote(repo.root().string()) + " && git " + std::string(arguments) + " 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    while (const auto read = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, read);
    }
    pclose(pipe);
    return output;
}

} // namespace quorvel::git::testing
