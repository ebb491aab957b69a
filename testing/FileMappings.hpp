#pragma once

// Whether a file is mapped into the process while some work runs. libgit2 maps files it reads, and a file that
// another program shortens meanwhile then ends the whole process with SIGBUS:
//
//     EXPECT_FALSE(quorvel::testing::mappedWhile(repo.root() / "f.glyph", [&] { (void)diff.blobDiff(); }));

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace quorvel::testing {

/// Whether `file` appears among the process's mappings at any look while `work` runs; a thread looks again and
/// again from before `work` starts until it ends. A mapping that lasts as long as reading the file takes is seen.
template <class Work> bool mappedWhile(const std::filesystem::path& file, Work&& work) {
    const auto name = std::filesystem::canonical(file).string();
    std::atomic<bool> watching{false};
    std::atomic<bool> done{false};
    std::atomic<bool> mapped{false};
    std::thread watcher([&] {
        while (!done) {
            std::ifstream maps("/proc/self/maps");
            const std::string text{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
            if (text.find(name) != std::string::npos) {
                mapped = true;
            }
            watching = true;
        }
    });
    while (!watching) {
        std::this_thread::yield();
    }
    try {
        work();
    } catch (...) {
        done = true;
        watcher.join();
        throw;
    }
    done = true;
    watcher.join();
    return mapped;
}

} // namespace quorvel::testing
