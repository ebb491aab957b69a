#include "bench/MeasuredChild.hpp"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>

namespace quorvel::bench {

std::optional<MeasuredChild> MeasuredChild::run(const std::vector<std::string>& arguments,
                                                const std::filesystem::path& folder,
                                                const std::optional<std::vector<std::string>>& environment,
                                                const std::string& input) {
    int output[2];
    int toChild[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    if (pipe2(toChild, O_CLOEXEC) != 0) {
        close(output[0]);
        close(output[1]);
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const auto pointers = [](const std::vector<std::string>& texts) {
        std::vector<char*> list;
        for (const auto& text : texts) {
            list.push_back(const_cast<char*>(text.c_str()));
        }
        list.push_back(nullptr);
        return list;
    };
    auto argv = pointers(arguments);
    auto envp = environment ? pointers(*environment) : std::vector<char*>();
    const auto start = std::chrono::steady_clock::now();
    pid_t child = -1;
    const int spawned =
        posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    close(toChild[0]);
    // A few lines: the pipe holds them whole, so the write never waits for the child.
    if (spawned == 0 && !input.empty()) {
        (void)!::write(toChild[1], input.data(), input.size());
    }
    close(toChild[1]);
    MeasuredChild measured;
    char buffer[4096];
    for (ssize_t got; spawned == 0 && (got = ::read(output[0], buffer, sizeof buffer)) > 0;) {
        measured.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(output[0]);
    int status = 0;
    rusage usage{};
    if (spawned != 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto seconds = [](timeval value) { return static_cast<double>(value.tv_sec) + value.tv_usec * 1e-6; };
    measured.processorSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    measured.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024; // KiB on Linux
    return measured;
}

} // namespace quorvel::bench
