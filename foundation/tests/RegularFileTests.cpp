#include "foundation/RegularFile.hpp"

#include <fstream>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testing/PipeInPlace.hpp"
#include "testing/TemporaryFolder.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using testing::PipeInPlace;
using Failure = RegularFile::Failure;

/// A socket bound at `path`, closed with this object.
struct BoundSocket {
    explicit BoundSocket(const fs::path& path) : fd(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.string().copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    }
    ~BoundSocket() { ::close(fd); }
    int fd;
};

TEST(RegularFile, OnlyARegularFileIsReadAndNothingElseHoldsTheReader) {
    // Short names: a socket's path has room for about a hundred bytes.
    testing::TemporaryFolder folder;
    const auto put = [&](const char* name, const std::string& bytes) {
        std::ofstream(folder.path / name, std::ios::binary) << bytes;
    };
    const std::string large(600 * 1024 + 7, 'x'); // several blocks
    put("file", "{a = 1;}");
    put("empty", "");
    put("large", large);
    fs::create_directory(folder.path / "folder");
    const PipeInPlace pipe(folder.path / "pipe");
    const BoundSocket socket(folder.path / "socket");
    fs::create_symlink("file", folder.path / "to-file");
    fs::create_symlink("pipe", folder.path / "to-pipe");
    struct Case {
        const char* name;
        std::optional<std::size_t> maximumBytes;
        std::optional<std::string> bytes;
        Failure failure;
    };
    const Case cases[] = {
        {"file", std::nullopt, "{a = 1;}", {}},
        {"empty", std::nullopt, "", {}},
        {"large", std::nullopt, large, {}},
        {"large", large.size(), large, {}},
        {"large", large.size() - 1, std::nullopt, Failure::tooLarge},
        {"to-file", std::nullopt, "{a = 1;}", {}},
        {"missing", std::nullopt, std::nullopt, Failure::cannotOpen},
        {"folder", std::nullopt, std::nullopt, Failure::notRegularFile},
        {"pipe", std::nullopt, std::nullopt, Failure::notRegularFile},
        {"to-pipe", std::nullopt, std::nullopt, Failure::notRegularFile},
        {"socket", std::nullopt, std::nullopt, Failure::notRegularFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Failure failure = Failure::cannotRead;
        std::string blocks;
        RegularFile::Options options{c.maximumBytes, [&](std::string_view block) { blocks += block; }};
        const auto bytes = PipeInPlace::callReleasing(
            pipe.path(), [&] { return RegularFile::read(folder.path / c.name, &failure, options); });
        EXPECT_EQ(bytes, c.bytes);
        if (c.bytes) {
            EXPECT_EQ(blocks, *c.bytes) << "each block is shown once, in order";
        } else {
            EXPECT_EQ(failure, c.failure) << RegularFile::description(failure);
        }
    }
}

} // namespace
} // namespace quorvel
