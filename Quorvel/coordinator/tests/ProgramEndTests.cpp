// What the test programs' shared environment guarantees at the end of a test: a repository folder goes only after
// the background work that may still read it. Else libgit2 leaks what it had loaded when the folder vanishes
// mid-read, and LeakSanitizer aborts the program at its end although every test passed.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>

#include "foundation/BackgroundWork.hpp"
#include "testing/ApplicationEnd.hpp"
#include "testing/TemporaryRepository.hpp"

namespace quorvel {
namespace {

// Tells the work below that the test's end has begun; it goes before the repository does.
struct EndBegins {
    std::atomic<bool>& begun;
    ~EndBegins() {
        begun = true;
        begun.notify_all();
    }
};

TEST(ProgramEnd, ARepositoryGoesOnlyAfterTheWorkThatReadsIt) {
    std::atomic<bool> ending = false;
    std::atomic<bool> sawRepository = false;
    std::future<void> read;
    {
        const git::testing::TemporaryRepository repository;
        const EndBegins endBegins{ending};
        read = runInBackground(BackgroundPool::git, [&ending, &sawRepository, head = repository.root() / ".git/HEAD"] {
            ending.wait(false);
            // Hands a result to the main thread and waits for it there, as a status read does.
            std::promise<void> served;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&served] { served.set_value(); }, Qt::QueuedConnection);
            served.get_future().wait();
            sawRepository = std::filesystem::exists(head);
        });
    }
    EXPECT_EQ(read.wait_for(std::chrono::seconds(0)), std::future_status::ready)
        << "the repository went while its read was under way";
    testing::finishBackgroundWork();
    EXPECT_TRUE(sawRepository);
}

} // namespace
} // namespace quorvel
