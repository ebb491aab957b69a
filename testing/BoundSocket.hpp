#pragma once

// A Unix socket bound at a path, for tests of code that must refuse a file that is none: opening it fails at once
// (where a pipe waits), and a save that replaced it would leave a regular file in its place.
//
//     const quorvel::testing::BoundSocket socket(folder.path / "socket");

#include <filesystem>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorvel::testing {

/// A socket bound at `path` (short: about a hundred bytes fit), closed with this object.
struct BoundSocket {
    explicit BoundSocket(const std::filesystem::path& path) : fd(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.string().copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    }
    ~BoundSocket() { ::close(fd); }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    int fd;
};

} // namespace quorvel::testing
