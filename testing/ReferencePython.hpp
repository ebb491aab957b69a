#pragma once

// Runs a reference that Debian's Python modules carry (fontTools, openstep_plist) for a differential test: the
// script gets its arguments, its standard output comes back, and a run past its time limit is stopped. Debian's own
// interpreter (/usr/bin/python3) is used, since a python3 earlier on PATH may lack the distribution's modules.
//
//     QUORVEL_REQUIRE_PYTHON_MODULE("openstep_plist");
//     const auto run = testing::runReferencePython(script, {inputFile});
//     ASSERT_EQ(run.status, 0) << run.output;

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "testing/Fixtures.hpp"

extern char** environ;

namespace quorvel::testing {

inline constexpr const char* referencePython = "/usr/bin/python3";

struct ReferenceRun {
    /// The exit status (124 when the time limit stopped it), or -1 when it could not start.
    int status = -1;
    std::string output;
};

/// `python3 <script> <arguments…>` under `timeout`, within `seconds`; standard error goes to the test's.
inline ReferenceRun runReferencePython(const std::filesystem::path& script, const std::vector<std::string>& arguments,
                                       int seconds = 300) {
    std::vector<std::string> words{"timeout", std::to_string(seconds), referencePython, script.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    ReferenceRun run;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, "timeout", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned == 0) {
        char buffer[65536];
        ssize_t read = 0;
        while ((read = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
            run.output.append(buffer, static_cast<std::size_t>(read));
        }
    }
    ::close(pipeEnds[0]);
    if (spawned != 0) {
        return run;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

/// Whether Debian's Python imports the module.
inline bool referencePythonHas(std::string_view module) {
    const std::string command =
        std::string(referencePython) + " -c 'import " + std::string(module) + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

} // namespace quorvel::testing

/// Skips the test (fails it under CI) when Debian's Python lacks the module (scripts/install-deps installs it).
#define QUORVEL_REQUIRE_PYTHON_MODULE(module)                                                                          \
    if (!::quorvel::testing::referencePythonHas(module)) {                                                             \
        if (::quorvel::testing::runningUnderCI()) {                                                                    \
            FAIL() << "/usr/bin/python3 lacks " << (module) << " and CI=true (scripts/install-deps)";                  \
        }                                                                                                              \
        GTEST_SKIP() << "/usr/bin/python3 lacks " << (module) << "; skipping";                                         \
    }
