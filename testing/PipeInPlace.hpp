#pragma once

// A named pipe (FIFO) in place of a file that the code under test reads (a repository's configuration, a
// reference, an ignore file): a plain read of it blocks for good. The read is called so that a test blocked in it
// fails and ends instead of hanging:
//
//     const quorvel::testing::PipeInPlace pipe(repo.root() / ".git" / "config");
//     EXPECT_THROW(PipeInPlace::callReleasing(pipe.path(), [&] { (void)Repository::open(repo.path()); }), Error);

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorvel::testing {

class PipeInPlace {
public:
    /// Makes the pipe at `path`, in place of whatever file is there, with the folders above it; throws
    /// std::system_error when it cannot.
    explicit PipeInPlace(std::filesystem::path path) : path_(std::move(path)) {
        std::filesystem::create_directories(path_.parent_path());
        std::filesystem::remove(path_);
        if (::mkfifo(path_.c_str(), 0600) != 0) {
            throw std::system_error(errno, std::generic_category(), "no pipe at " + path_.string());
        }
    }

    const std::filesystem::path& path() const { return path_; }

    /// What `call` answers or throws, called on a thread of its own. A call that has not returned within five
    /// minutes (the bound of the tests' other waits) is taken to be blocked reading `pipe` (which need not be a
    /// pipe): the test fails, and a writer opening and closing the pipe ends the read, and every read after it
    /// until the call returns. A guard against a hang, not a measure of speed.
    template <class Call> static auto callReleasing(const std::filesystem::path& pipe, Call&& call) {
        auto running = std::async(std::launch::async, std::forward<Call>(call));
        if (running.wait_for(std::chrono::minutes(5)) != std::future_status::ready) {
            ADD_FAILURE() << "the call blocked reading " << pipe;
            do {
                ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));
            } while (running.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready);
        }
        return running.get();
    }

    /// For a call that must run on the test's own thread (partial staging runs on the main thread): while it lives,
    /// a thread takes the pipe to be read for good once five minutes pass, as callReleasing does: the test fails,
    /// and a writer ends that read and every later one until this ends.
    ///
    ///     const PipeInPlace::Releasing releasing(pipe.path());
    ///     testing::updateIndex(*coordinator, actions);
    class Releasing {
    public:
        explicit Releasing(std::filesystem::path pipe) : pipe_(std::move(pipe)), watch_([this] { watch(); }) {}
        ~Releasing() {
            {
                const std::lock_guard lock(mutex_);
                ended_ = true;
            }
            endedChanged_.notify_all();
            watch_.join();
        }
        Releasing(const Releasing&) = delete;
        Releasing& operator=(const Releasing&) = delete;

    private:
        void watch() {
            std::unique_lock lock(mutex_);
            const auto ended = [this] { return ended_; };
            if (endedChanged_.wait_for(lock, std::chrono::minutes(5), ended)) {
                return;
            }
            ADD_FAILURE() << "the call blocked reading " << pipe_;
            do {
                ::close(::open(pipe_.c_str(), O_WRONLY | O_NONBLOCK));
            } while (!endedChanged_.wait_for(lock, std::chrono::milliseconds(10), ended));
        }

        std::filesystem::path pipe_;
        std::mutex mutex_;
        std::condition_variable endedChanged_;
        bool ended_ = false;
        std::thread watch_; // last: it starts once the rest is there
    };

private:
    std::filesystem::path path_;
};

} // namespace quorvel::testing
