/*
 * Starts a program through a small spawner process, feeds its standard input, drains its standard
 * output, then reads a cost line from a third pipe on descriptor 3. Each read loop ends once the
 * writers have closed their ends, so the parent closes its own copies first. The exit status is
 * collected after both pipes are drained, and only then is the wall time taken.
 */
#include "bench/MeasuredChild.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <fcntl.h>

namespace quorvel::bench {

std::optional<MeasuredChild> MeasuredChild::run(const std::vector<std::string>& arguments,
                                                const std::filesystem::path& folder,
                                                const std::optional<std::vector<std::string>>& environment,
                                                const std::string& input) {
    int output[2];
    int toChild[2];
    int report[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    if (pipe2(toChild, O_CLOEXEC) != 0) {
        close(output[0]);
        close(output[1]);
        return std::nullopt;
    }
    if (pipe2(report, O_CLOEXEC) != 0) {
        for (const int end : {output[0], output[1], toChild[0], toChild[1]}) {
            close(end);
        }
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 lose the close-on-exec flag, so the child keeps descriptors 0, 1 and
    // 3 while the original pipe ends close at exec.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, report[1], 3);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // The pointers borrow the strings' own buffers, so the vector passed in must outlive the spawn
    // call; the null entry ends the list.
    const auto pointers = [](const std::vector<std::string>& texts) {
        std::vector<char*> list;
        for (const auto& text : texts) {
            list.push_back(const_cast<char*>(text.c_str()));
        }
        list.push_back(nullptr);
        return list;
    };
    // Through the small spawner: a child started from this process would count this process's pages as its peak.
    std::vector<std::string> spawned{QUORVEL_BENCH_SPAWN};
    spawned.insert(spawned.end(), arguments.begin(), arguments.end());
    auto argv = pointers(spawned);
    auto envp = environment ? pointers(*environment) : std::vector<char*>();
    const auto start = std::chrono::steady_clock::now();
    pid_t child = -1;
    const int started =
        posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    close(toChild[0]);
    close(report[1]);
    // A few lines: the pipe holds them whole, so the write never waits for the child.
    if (started == 0 && !input.empty()) {
        (void)!::write(toChild[1], input.data(), input.size());
    }
    // Signals end of input, even when nothing was written; a child that reads to the end would
    // otherwise wait forever while the parent waits for its output.
    close(toChild[1]);
    MeasuredChild measured;
    char buffer[4096];
    for (ssize_t got; started == 0 && (got = ::read(output[0], buffer, sizeof buffer)) > 0;) {
        measured.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(output[0]);
    std::string cost;
    for (ssize_t got; started == 0 && (got = ::read(report[0], buffer, sizeof buffer)) > 0;) {
        cost.append(buffer, static_cast<std::size_t>(got));
    }
    close(report[0]);
    int status = 0;
    // A failed start ends the test at its first condition, so waitpid runs only when there is a
    // child to reap.
    if (started != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double peakKiB = 0;
    double userSeconds = 0;
    double systemSeconds = 0;
    // A report of "2048 0.5 0.25" gives 0.75 processor seconds and 2097152 peak bytes; a missing
    // or unreadable number gives none.
    if (!(std::istringstream(cost) >> peakKiB >> userSeconds >> systemSeconds)) {
        return std::nullopt;
    }
    measured.processorSeconds = userSeconds + systemSeconds;
    measured.peakBytes = peakKiB * 1024;
    return measured;
}

} // namespace quorvel::bench
