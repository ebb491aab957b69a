/*
 * Sets up a temporary folder with plain files, a folder, a named pipe, a socket and links, then
 * checks what RegularFile answers for each path. One test sends each case through both read and
 * readBytes and compares the bytes, the blocks shown on the way and the failure. The other asks
 * refusalToKeep, where an empty answer means the path may be kept. Both walk a table of names
 * below the folder, so whatever a case needs must be created before the loop runs.
 */
#include "foundation/RegularFile.hpp"

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "testing/BoundSocket.hpp"
#include "testing/PipeInPlace.hpp"
#include "testing/TemporaryFolder.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using testing::BoundSocket;
using testing::PipeInPlace;
using Failure = RegularFile::Failure;

TEST(RegularFile, OnlyARegularFileIsReadAndNothingElseHoldsTheReader) {
    // Short names: a socket's path has room for about a hundred bytes.
    testing::TemporaryFolder folder;
    const auto put = [&](const char* name, const std::string& bytes) {
        std::ofstream(folder.path / name, std::ios::binary) << bytes;
    };
    // The size is 614407 bytes; being odd, it cannot be a whole number of blocks of any even size,
    // so a short last block is covered too.
    const std::string large(600 * 1024 + 7, 'x'); // several blocks
    put("file", "{a = 1;}");
    put("empty", "");
    put("large", large);
    fs::create_directory(folder.path / "folder");
    const PipeInPlace pipe(folder.path / "pipe");
    const BoundSocket socket(folder.path / "socket");
    // Link targets are relative and resolve against the link's own folder, so they hold wherever
    // the temporary folder lies.
    fs::create_symlink("file", folder.path / "to-file");
    fs::create_symlink("pipe", folder.path / "to-pipe");
    struct Case {
        const char* name;
        std::optional<std::size_t> maximumBytes;
        std::optional<std::string> bytes;
        Failure failure;
    };
    // The limit is inclusive: 614407 bytes pass under a maximum of 614407 and give tooLarge under
    // 614406. Where bytes are expected, the failure column is only a filler and is not compared.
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
    // Both readers, the string and the buffer left uncleared, answer alike.
    using Reader = std::function<std::optional<std::string>(const fs::path&, Failure*, const RegularFile::Options&)>;
    const std::pair<const char*, Reader> readers[] = {
        {"read", [](const auto& path, auto* failure,
                    const auto& options) { return RegularFile::read(path, failure, options); }},
        {"readBytes",
         [](const auto& path, auto* failure, const auto& options) -> std::optional<std::string> {
             const auto bytes = RegularFile::readBytes(path, failure, options);
             return bytes ? std::optional(std::string(bytes->begin(), bytes->end())) : std::nullopt;
         }},
    };
    for (const auto& [readerName, reader] : readers) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(readerName) + " " + c.name);
            // No case expects cannotRead, so a reader that refused without setting the failure
            // would be noticed.
            Failure failure = Failure::cannotRead;
            std::string blocks;
            RegularFile::Options options{c.maximumBytes, [&](std::string_view block) { blocks += block; }};
            // Opening a pipe for reading can block until a writer appears, so each read is run
            // through the pipe helper. The init-capture gives the lambda an ordinary reference,
            // since a structured binding cannot be captured directly in every language version.
            const auto bytes = PipeInPlace::callReleasing(
                pipe.path(), [&, &reader = reader] { return reader(folder.path / c.name, &failure, options); });
            EXPECT_EQ(bytes, c.bytes);
            if (c.bytes) {
                EXPECT_EQ(blocks, *c.bytes) << "each block is shown once, in order";
            } else {
                EXPECT_EQ(failure, c.failure) << RegularFile::description(failure);
            }
        }
    }
}

TEST(RegularFile, AFileKeptForItselfIsARegularFileOrNothing) {
    testing::TemporaryFolder folder;
    std::ofstream(folder.path / "file") << "[General]\n";
    fs::create_directory(folder.path / "folder");
    const PipeInPlace pipe(folder.path / "pipe");
    const BoundSocket socket(folder.path / "socket");
    fs::create_symlink("file", folder.path / "to-file");
    fs::create_symlink("absent", folder.path / "to-nothing");
    fs::create_symlink("pipe", folder.path / "to-pipe");
    fs::create_symlink("/dev/null", folder.path / "to-device");
    fs::create_symlink("loop", folder.path / "loop");
    struct Case {
        const char* name;
        std::optional<Failure> refusal;
    };
    // An absent file and a link to an absent target may both be kept, as nothing irregular stands
    // there. A link is judged by its target, so the one to /dev/null is refused as a device. A
    // link to itself and a path below a plain file cannot be resolved at all, which gives
    // cannotOpen instead.
    const Case cases[] = {
        {"file", std::nullopt},
        {"to-file", std::nullopt},
        {"missing", std::nullopt},
        {"to-nothing", std::nullopt},
        {"folder", Failure::notRegularFile},
        {"pipe", Failure::notRegularFile},
        {"to-pipe", Failure::notRegularFile},
        {"socket", Failure::notRegularFile},
        {"to-device", Failure::notRegularFile},
        {"loop", Failure::cannotOpen},
        {"file/below", Failure::cannotOpen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RegularFile::refusalToKeep(folder.path / c.name), c.refusal);
    }
}

} // namespace
} // namespace quorvel
