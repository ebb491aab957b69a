// The coordinator over a real repository under load: many threads add reads and commits at once. Run under
// ThreadSanitizer (`make tsan`) this shows that no libgit2 handle, cache or signal is used by two threads at once;
// in every build it shows that each read sees exactly the commits added before it and nothing deadlocks.

#include "testing/CoordinatorTestSupport.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <atomic>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "git/Index.hpp"

namespace quorvel {
namespace {

using testing::awaitOnMainThread;
using testing::coordinatorFor;
using testing::TemporaryRepository;

std::string version(int number) {
    return "v" + std::to_string(number) + "\n";
}

TEST(GitCoordinatorUnderLoad, ReadsSeeExactlyTheCommitsAddedBeforeThemAndNothingWaitsForEver) {
    TemporaryRepository repository;
    repository.write("a.txt", version(0));
    repository.write("b.txt", "unchanged\n");
    repository.commitAll();
    auto coordinator = coordinatorFor(repository);
    QSignalSpy spy(coordinator.get(), &GitCoordinator::stateDidChange);

    constexpr int threads = 4;
    constexpr int operationsPerThread = 25;
    std::mutex addMutex; // makes "added before" well defined across threads
    int commitsAdded = 0;
    std::atomic<int> commitsDone{0};
    std::vector<QFuture<std::string>> reads; // each holds what the read found wrong, or nothing
    std::vector<QFuture<void>> commits;
    std::atomic<int> signalledCommits{0};

    const auto commit = [&commitsDone](int number) {
        return [&commitsDone, number](git::Repository& handle) {
            auto index = handle.index();
            const std::string text = version(number);
            index.add(std::as_bytes(std::span(text)), "a.txt"_rel);
            index.write();
            if (!handle.commitStagedChanges("commit " + std::to_string(number))) {
                throw std::runtime_error("nothing staged for commit " + std::to_string(number));
            }
            commitsDone.fetch_add(1);
        };
    };
    const auto check = [&coordinator, &commitsDone](int expected) {
        return [&coordinator, &commitsDone, expected](git::Repository& handle) -> std::string {
            if (commitsDone.load() != expected) {
                return "ran beside or out of order with a commit";
            }
            const auto records =
                GitCoordinator::walkRecords(handle, "a.txt"_rel, std::nullopt, 1000, std::nullopt).records;
            if (static_cast<int>(records.size()) != expected + 1) {
                return "saw " + std::to_string(records.size()) + " versions, not " + std::to_string(expected + 1);
            }
            const auto data = GitCoordinator::headData(handle, "a.txt"_rel);
            if (!data || data->data != version(expected)) {
                return "read a stale HEAD";
            }
            // A read added from inside a read runs at once on the same thread.
            if (coordinator->headOID("a.txt"_rel).result() != data->oid) {
                return "the nested read disagreed";
            }
            (void)handle.status();
            return {};
        };
    };

    std::vector<std::thread> adders;
    for (int t = 0; t < threads; ++t) {
        adders.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t) * 104729u + 3u);
            for (int i = 0; i < operationsPerThread; ++i) {
                const bool isCommit = random() % 5 == 0;
                if (isCommit && t == 0) {
                    // One thread commits through the signalling form, which blocks it until the commit is done.
                    std::lock_guard lock(addMutex);
                    coordinator->performWrite(UpdateScope::commit(), commit(++commitsAdded));
                    signalledCommits.fetch_add(1);
                    continue;
                }
                std::lock_guard lock(addMutex);
                if (isCommit) {
                    commits.push_back(coordinator->queue().write(commit(++commitsAdded)));
                } else {
                    reads.push_back(coordinator->read(check(commitsAdded)));
                }
            }
        });
    }
    for (auto& adder : adders) {
        adder.join();
    }
    for (auto& read : reads) {
        EXPECT_EQ(read.result(), "");
    }
    for (auto& future : commits) {
        future.waitForFinished();
    }
    EXPECT_EQ(commitsDone.load(), commitsAdded);
    EXPECT_EQ(repository.git("rev-list --count HEAD"), std::to_string(commitsAdded + 1) + "\n");
    // Signals sent from other threads arrive on the main thread.
    awaitOnMainThread(coordinator->headOID("a.txt"_rel));
    EXPECT_EQ(spy.count(), signalledCommits.load());
}

} // namespace
} // namespace quorvel
