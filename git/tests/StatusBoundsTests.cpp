// The status stays within bounds on trees and indexes built to exhaust it: a folder thousands of levels deep, an
// index entry of a hundred thousand folders, a changed file of half a gigabyte (read in blocks), an untracked one
// (never read).

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "git/Repository.hpp"
#include "git/detail/Native.hpp"
#include "git/detail/WorkingTreeStatus.hpp"
#include "git/tests/StatusRows.hpp"
#include "testing/IndexFileWriter.hpp"
#include "testing/TemporaryRepository.hpp"

namespace quorvel::git {
namespace {

using testing::gitRows;
using testing::inGitForm;
using testing::rows;
using testing::TemporaryRepository;

/// Folders "d" inside each other, `levels` deep below `root`, made level by level: their whole path is longer
/// than the system takes in one call. Removed when this object goes.
class DeepFolders {
public:
    DeepFolders(const std::filesystem::path& root, int levels) : root_(root) {
        int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
        for (int level = 0; level < levels && fd >= 0; ++level) {
            mkdirat(fd, "d", 0755);
            const int inner = openat(fd, "d", O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = inner;
        }
        ::close(fd);
    }
    ~DeepFolders() {
        // rm walks folder by folder, past the limit on a path that std::filesystem keeps to.
        const std::string command = "rm -rf " + testing::quote((root_ / "d").string());
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    DeepFolders(const DeepFolders&) = delete;
    DeepFolders& operator=(const DeepFolders&) = delete;

    /// Writes `name` into the folder `level` deep.
    void write(int level, const char* name, std::string_view content) const {
        const int fd = at(level);
        const int file = openat(fd, name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_EQ(::write(file, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        ::close(file);
        ::close(fd);
    }

    static std::string path(int level) {
        std::string path;
        for (int i = 0; i < level; ++i) {
            path += "d/";
        }
        return path;
    }

private:
    int at(int level) const {
        int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < level && fd >= 0; ++i) {
            const int inner = openat(fd, "d", O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = inner;
        }
        return fd;
    }

    std::filesystem::path root_;
};

TEST(StatusBoundsTest, AnUntrackedFolderThousandsOfLevelsDeepIsListedAsGitListsIt) {
    TemporaryRepository repo;
    repo.write("a.glyph", "a\n");
    repo.commitAll("base");
    // 2,000 levels: the deepest a path of Git's can reach, just under the system's limit on a path.
    constexpr int levels = 2000;
    const DeepFolders folders(repo.root(), levels);
    folders.write(levels, "f.glyph", "deep\n");
    folders.write(levels, "x.bak", "ignored\n");
    folders.write(100, ".gitignore", "*.bak\n");
    const auto repository = Repository::open(repo.path());
    const std::vector<std::string> expected{" ? " + DeepFolders::path(100) + ".gitignore",
                                            " ? " + DeepFolders::path(levels) + "f.glyph"};
    EXPECT_EQ(rows(repository->status()), expected);
    EXPECT_EQ(gitRows(repo), inGitForm(expected));
}

TEST(StatusBoundsTest, AnIndexEntryOfAHundredThousandFoldersIsNoCrash) {
    TemporaryRepository repo; // no commit: the entry is all there is
    repo.write("a.glyph", "a\n");
    const auto blob = repo.git("hash-object -w a.glyph").substr(0, 40);
    repo.remove("a.glyph");
    std::string path;
    for (int level = 0; level < 100'000; ++level) {
        path += "a/";
    }
    path += "f.glyph";
    // A path longer than its flags can count.
    std::ofstream(repo.root() / ".git" / "index", std::ios::binary | std::ios::trunc)
        << testing::IndexFileWriter().add(path, blob).bytes();
    const auto repository = Repository::open(repo.path());
    // Answered or refused in words; either way the process lives on.
    try {
        const auto status = repository->status();
        for (const auto& file : status.files) {
            EXPECT_FALSE(file.path.index().string().empty());
        }
    } catch (const Error& error) {
        EXPECT_STRNE(error.what(), "");
    }
}

/// The resident memory of this process now, in kilobytes.
long residentKilobytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

/// The peak resident memory of this process, in kilobytes.
long peakKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

/// Runs `failures` in a child, so that its peak memory is its own: no failure, and a peak at most `kilobytes` above
/// this process's memory now.
void expectInAChild(const std::function<int()>& failures, long kilobytes) {
    const long before = residentKilobytes();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts from here, not from the parent's
        int found = 1;
        try {
            found = failures();
        } catch (...) {
        }
        _exit(found != 0 ? 1 : peakKilobytes() - before >= kilobytes ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 1) << "the child's checks failed";
    EXPECT_NE(WEXITSTATUS(status), 2) << "the child's peak memory passed " << kilobytes << " kB";
}

TEST(StatusBoundsTest, AChangedFileIsReadInBlocksAndAnUntrackedOneNotAtAll) {
    TemporaryRepository repo;
    repo.write("big.bin", "small at first\n");
    repo.commitAll("base");
    // Half a gigabyte each, as holes: reading costs no disk, holding the bytes would cost the memory.
    constexpr off_t size = off_t{512} << 20;
    for (const char* name : {"big.bin", "untracked.bin"}) {
        const int fd = ::open((repo.root() / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, size), 0);
        ::close(fd);
    }
    expectInAChild(
        [&] {
            int failures = 0;
            const auto repository = Repository::open(repo.path());
            const auto found = rows(repository->status());
            failures += found != std::vector<std::string>{" ? untracked.bin", " M big.bin"};
            detail::WorkingTreeHashes hashes;
            const auto own =
                detail::workingTreeStatus(detail::native<detail::RepositoryTag>(repository->handle()), hashes, {});
            failures += !own || own->entries.size() != 2;
            failures += hashes.readCount() != 1; // the changed file alone
            return failures;
        },
        128 * 1024);
}

// A forged index of gigabytes (a small index, then what Git cannot read, as holes that cost no disk) is refused as
// Git refuses it, from its first unreadable part, in a child whose peak memory stays far below the file's size.
TEST(StatusBoundsTest, AForgedIndexOfGigabytesIsRefusedWithoutBeingReadWhole) {
    struct Forged {
        std::string name;
        std::string expected; ///< in the refusal
        std::uint32_t count;  ///< entries the header counts
    };
    const std::vector<Forged> cases{
        {"an extension Git does not understand after the one entry", "which Git does not understand", 1},
        {"the header counting more entries than the file holds in full", "its entry 2 ", 2},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TemporaryRepository repo;
        repo.write("a.glyph", "a\n");
        repo.commitAll("base");
        const auto indexPath = repo.root() / ".git" / "index";
        auto bytes = repo.read(".git/index");
        bytes.resize(bytes.size() - 20); // its checksum: the junk goes before a new one
        bytes.resize(12 + 64);           // the header and the one entry ("a.glyph" pads to 64 bytes)
        bytes[11] = static_cast<char>(test.count);
        if (test.count > 1) {
            bytes += std::string(62, '\0');
            bytes += "\x0f\xff"; // a long path, which ends at a NUL that never comes
            bytes += std::string(std::size_t{2} << 20, 'x');
        }
        constexpr off_t size = off_t{2} << 30;
        { std::ofstream(indexPath, std::ios::binary | std::ios::trunc) << bytes; }
        ASSERT_EQ(truncate(indexPath.c_str(), size), 0);
        expectInAChild(
            [&] {
                try {
                    const auto repository = Repository::open(repo.path());
                    (void)repository->status();
                    return 1;
                } catch (const Error& error) {
                    return std::string(error.what()).find(test.expected) == std::string::npos ? 1 : 0;
                }
            },
            256 * 1024);
    }
}

} // namespace
} // namespace quorvel::git
