#pragma once

// A named pipe (FIFO) in place of a file that the code under test reads (a repository's configuration, a
// reference, an ignore file): a plain read of it blocks for good. The read is called so that a test blocked in it
// fails and ends instead of hanging:
//
//     const quorvel::testing::PipeInPlace pipe(repo.root() / ".git" / "config");
//     EXPECT_THROW(PipeInPlace::callReleasing(pipe.path(), [&] { (void)Repository::open(repo.path()); }), Error);

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <system_error>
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

private:
    std::filesystem::path path_;
};

} // namespace quorvel::testing
