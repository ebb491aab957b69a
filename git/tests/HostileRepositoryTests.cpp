// Repositories damaged or built to attack: every read gives a git::Error, never a crash, a hang or a path
// outside the working tree.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "git/Error.hpp"
#include "git/Index.hpp"
#include "git/Repository.hpp"
#include "testing/PipeInPlace.hpp"
#include "testing/TemporaryRepository.hpp"

namespace quorvel::git {
namespace {

using quorvel::testing::PipeInPlace;
using testing::TemporaryRepository;
namespace fs = std::filesystem;

/// A commit on main whose tree holds one blob entry named `name`, written without git's own checks.
void commitTreeNamed(const TemporaryRepository& repo, const std::string& name) {
    repo.write("blob.txt", "content");
    const auto hex = repo.git("hash-object -w blob.txt").substr(0, 40);
    repo.remove("blob.txt");
    std::string raw;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        raw += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    repo.write("tree.raw", "100644 " + name + std::string(1, '\0') + raw);
    const auto tree = repo.git("hash-object -t tree -w --literally tree.raw").substr(0, 40);
    repo.remove("tree.raw");
    const auto commit = repo.git("commit-tree " + tree + " -m hostile").substr(0, 40);
    repo.git("update-ref refs/heads/main " + commit);
    repo.git("symbolic-ref HEAD refs/heads/main");
}

fs::path looseObjectFile(const TemporaryRepository& repo, const std::string& hex) {
    return repo.root() / ".git" / "objects" / hex.substr(0, 2) / hex.substr(2, 38);
}

std::string committedBlob(const TemporaryRepository& repo, std::string_view content) {
    repo.write("a.glyphs", content);
    repo.commitAll();
    return repo.git("rev-parse HEAD:a.glyphs").substr(0, 40);
}

void overwrite(const fs::path& file, std::string_view bytes) {
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(HostileRepository, EntriesThatLeaveTheWorkingTreeAreErrors) {
    for (const std::string name : {"/etc/passwd", "..", "a/../../b", "./x"}) {
        SCOPED_TRACE(name);
        TemporaryRepository repo;
        commitTreeNamed(repo, name);
        const auto repository = Repository::open(repo.path());
        try {
            const auto status = repository->status();
            for (const auto& file : status.files) {
                EXPECT_TRUE(file.path.index().staysInsideBase()) << file.path.index().string();
            }
        } catch (const Error& error) {
            ASSERT_NE(error.as<Error::UnsafePath>(), nullptr) << error.what();
            EXPECT_EQ(error.as<Error::UnsafePath>()->bytes, name);
        }
    }
}

TEST(HostileRepository, DamagedLooseObjectsAreErrors) {
    const std::string content(400, 'x');
    struct Case {
        const char* name;
        std::function<std::string(const std::string& stored)> damage;
    };
    const auto deflated = [](const std::string& raw) {
        uLongf length = compressBound(static_cast<uLong>(raw.size()));
        std::string out(length, '\0');
        compress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(raw.data()),
                 static_cast<uLong>(raw.size()));
        out.resize(length);
        return out;
    };
    const std::vector<Case> cases{
        {"truncated", [](const std::string& stored) { return stored.substr(0, stored.size() / 2); }},
        {"header understates", [&](const std::string&) { return deflated("blob 3" + std::string(1, '\0') + content); }},
        {"header overstates",
         [&](const std::string&) { return deflated("blob 900" + std::string(1, '\0') + content); }},
        {"header malformed", [&](const std::string&) { return deflated("blob x3" + std::string(1, '\0') + "abc"); }},
        {"not compressed", [](const std::string&) { return std::string("blob 3") + '\0' + "abc"; }},
    };
    for (const auto& [name, damage] : cases) {
        SCOPED_TRACE(name);
        TemporaryRepository repo;
        const auto hex = committedBlob(repo, content);
        const auto file = looseObjectFile(repo, hex);
        std::ifstream in(file, std::ios::binary);
        const std::string stored{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        in.close();
        overwrite(file, damage(stored));
        const auto repository = Repository::open(repo.path());
        EXPECT_THROW((void)repository->blob(*OID::parseFull(hex)), Error);
        // The working tree file differs from nothing readable: status reports or fails, but ends.
        repo.write("a.glyphs", "changed");
        try {
            (void)repository->status();
        } catch (const Error&) {
        }
    }
}

TEST(HostileRepository, IntactLooseObjectsStillRead) {
    TemporaryRepository repo;
    const auto hex = committedBlob(repo, "{glyphs=();}\n");
    const auto repository = Repository::open(repo.path());
    const auto blob = repository->blob(*OID::parseFull(hex));
    ASSERT_TRUE(blob.has_value());
    EXPECT_EQ(blob->data().size(), 13u);
    EXPECT_TRUE(repository->status().files.empty());
}

/// A loose object file built by hand: a zlib header, `emptyBlocks` empty stored blocks, the first `stored` bytes of
/// `object` in a stored block, the rest deflated, and the checksum; cut to `length` bytes when given.
std::string handBuiltLooseObject(std::string_view object, int emptyBlocks, std::size_t stored,
                                 std::optional<std::size_t> length = std::nullopt) {
    std::string file("\x78\x01", 2);
    for (int block = 0; block < emptyBlocks; ++block) {
        file += std::string("\x00\x00\x00\xff\xff", 5);
    }
    const auto storedLength = static_cast<std::uint16_t>(stored);
    file += '\0';
    file += static_cast<char>(storedLength & 0xff);
    file += static_cast<char>(storedLength >> 8);
    file += static_cast<char>(~storedLength & 0xff);
    file += static_cast<char>((~storedLength >> 8) & 0xff);
    file += object.substr(0, stored);
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    const std::string_view rest = object.substr(stored);
    std::string deflated(deflateBound(&stream, static_cast<uLong>(rest.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rest.data()));
    stream.avail_in = static_cast<uInt>(rest.size());
    stream.next_out = reinterpret_cast<Bytef*>(deflated.data());
    stream.avail_out = static_cast<uInt>(deflated.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    deflated.resize(stream.total_out);
    deflateEnd(&stream);
    file += deflated;
    const auto checksum = adler32(1, reinterpret_cast<const Bytef*>(object.data()), static_cast<uInt>(object.size()));
    for (const int shift : {24, 16, 8, 0}) {
        file += static_cast<char>((checksum >> shift) & 0xff);
    }
    return length ? file.substr(0, *length) : file;
}

// A header read (libgit2 asks for one before it stages an id) inflates the header alone; a damaged payload still
// fails the read of the object, and a header found past the first bytes of the file is still found.
TEST(HostileRepository, HeaderReadsNeedTheHeaderAndObjectReadsTheWholeObject) {
    std::string content;
    for (int line = 0; line < 4000; ++line) {
        content += "glyph" + std::to_string(line * 7919 % 10007) + " = {width = " + std::to_string(line) + ";};\n";
    }
    const std::string object = "blob " + std::to_string(content.size()) + std::string(1, '\0') + content;
    const std::size_t header = object.find('\0') + 1;
    struct Case {
        const char* name;
        std::string file;
        bool headerReads;
        bool objectReads;
    };
    const std::vector<Case> cases{
        {"built by hand, intact", handBuiltLooseObject(object, 0, header), true, true},
        {"header after 10 KiB of empty blocks", handBuiltLooseObject(object, 2048, header), true, true},
        {"payload truncated", handBuiltLooseObject(object, 0, header, 2 + 5 + header + 100), true, false},
        {"header truncated", handBuiltLooseObject(object, 0, header, 2 + 5 + 3), false, false},
        {"header truncated after empty blocks", handBuiltLooseObject(object, 2048, header, 2 + 2048 * 5 + 5 + 3), false,
         false},
        {"bytes after the stream", handBuiltLooseObject(object, 0, header) + "trailing", true, false},
        {"checksum wrong",
         [&] {
             auto file = handBuiltLooseObject(object, 0, header);
             file.back() = static_cast<char>(file.back() ^ 1);
             return file;
         }(),
         true, false},
    };
    for (const auto& [name, file, headerReads, objectReads] : cases) {
        SCOPED_TRACE(name);
        TemporaryRepository repo;
        const auto hex = committedBlob(repo, content);
        const auto looseFile = looseObjectFile(repo, hex);
        overwrite(looseFile, file);
        const auto repository = Repository::open(repo.path());
        {
            // Staging HEAD's id makes libgit2 read the object's header.
            auto index = repository->index();
            const auto reset = [&] {
                index.apply({{*RelativeFilePath::checked("a.glyphs"), Index::Action::resetBlob()}}, *repository);
            };
            if (headerReads) {
                EXPECT_NO_THROW(reset());
            } else {
                EXPECT_THROW(reset(), Error);
            }
        }
        if (objectReads) {
            const auto blob = repository->blob(*OID::parseFull(hex));
            ASSERT_TRUE(blob.has_value());
            EXPECT_EQ(blob->data().size(), content.size());
        } else {
            EXPECT_THROW((void)repository->blob(*OID::parseFull(hex)), Error);
        }
    }
}

std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Every call that may load or re-read the index, each on its own.
const std::vector<std::pair<std::string, std::function<void(Repository&)>>>& indexLoadingCalls() {
    using Subject = Repository::DiffSubject;
    static const std::vector<std::pair<std::string, std::function<void(Repository&)>>> calls = {
        {"status", [](Repository& r) { (void)r.status(); }},
        {"index", [](Repository& r) { (void)r.index(); }},
        {"diff HEAD to working tree",
         [](Repository& r) {
             (void)r.diff(Subject::head(), Subject::workingTree(), *RelativeFilePath::checked("a.glyphs"));
         }},
        {"diff HEAD to HEAD",
         [](Repository& r) { (void)r.diff(Subject::head(), Subject::head(), *RelativeFilePath::checked("a.glyphs")); }},
        {"mixed reset of a path",
         [](Repository& r) {
             r.reset(Repository::ResetType::mixed, *r.object(r.headCommit()->oid()),
                     {*RelativeFilePath::checked("a.glyphs")});
         }},
        {"hard reset",
         [](Repository& r) { r.reset(Repository::ResetType::hard, *r.object(r.headCommit()->oid()), {}); }},
        {"commit", [](Repository& r) { (void)r.commitStagedChanges("m"); }},
    };
    return calls;
}

TEST(HostileRepository, DamagedIndexFilesAreRefusedBeforeLibgit2LoadsThemAndKeptAsTheyAre) {
    const std::string v2("DIRC\0\0\0\2", 8);
    const std::string checksum(20, '\0');
    const std::vector<std::pair<std::string, std::string>> indexes = {
        {"empty", ""},
        {"header only, counting the most entries", v2 + std::string("\xff\xff\xff\xff", 4)},
        // A million entries claimed in 52 bytes made libgit2 ask for gigabytes.
        {"a million entries in 52 bytes", v2 + std::string("\0\x10\0\0", 4) + std::string(40, '\0')},
        {"one entry too many", v2 + std::string("\0\0\0\2", 4) + std::string(62, '\0') + checksum},
        {"wrong signature", std::string("DIRX\0\0\0\2\0\0\0\0", 12) + checksum},
        {"version 1", std::string("DIRC\0\0\0\1\0\0\0\0", 12) + checksum},
        {"version 5", std::string("DIRC\0\0\0\5\0\0\0\0", 12) + checksum},
    };
    for (const auto& [label, index] : indexes) {
        TemporaryRepository repo;
        committedBlob(repo, "a");
        const auto indexFile = repo.root() / ".git" / "index";
        overwrite(indexFile, index);
        for (const auto& [callName, call] : indexLoadingCalls()) {
            SCOPED_TRACE(label + ", " + callName);
            const auto repository = Repository::open(repo.path());
            try {
                call(*repository);
                ADD_FAILURE() << "a damaged index read";
            } catch (const Error& error) {
                ASSERT_NE(error.as<Error::DamagedRepository>(), nullptr) << error.what();
                EXPECT_EQ(error.as<Error::DamagedRepository>()->file, "index");
                EXPECT_NE(std::string(error.what()).find("index"), std::string::npos) << error.what();
            }
            EXPECT_EQ(readBytes(indexFile), index);
        }
    }
}

TEST(HostileRepository, WellFormedIndexesOfEveryVersionPassTheGuard) {
    for (const int version : {2, 3, 4}) {
        SCOPED_TRACE(version);
        TemporaryRepository repo;
        committedBlob(repo, "a");
        repo.write("a.glyphs", "b");
        repo.git("update-index --index-version " + std::to_string(version));
        for (const auto& [callName, call] : indexLoadingCalls()) {
            SCOPED_TRACE(callName);
            const auto repository = Repository::open(repo.path());
            EXPECT_NO_THROW(call(*repository));
        }
    }
}

/// The error of `call`; a call blocked in `pipe` is released so that the test ends and fails rather than hang (not
/// a measure of speed).
Error::DamagedRepository refusedCall(const std::function<void()>& call, const fs::path& pipe) {
    try {
        PipeInPlace::callReleasing(pipe, call);
        ADD_FAILURE() << "no refusal";
    } catch (const Error& error) {
        if (const auto* damaged = error.as<Error::DamagedRepository>()) {
            return *damaged;
        }
        ADD_FAILURE() << error.what();
    }
    return {};
}

/// The error of opening the repository at `path`, refused as a file that is no regular one.
Error::DamagedRepository refusedOpen(const AbsoluteFilePath& path, const fs::path& pipe) {
    const auto damaged = refusedCall([&] { (void)Repository::open(path); }, pipe);
    EXPECT_NE(damaged.reason.find("not a regular file"), std::string::npos) << damaged.reason;
    return damaged;
}

// libgit2 follows configuration includes while it opens a repository: an include naming a pipe blocked the open
// (and the application) for good. Such includes are refused before libgit2 reads anything; regular and missing
// includes still open.
TEST(HostileRepository, ConfigurationIncludesThatAreNoRegularFilesAreRefusedBeforeTheOpen) {
    struct Case {
        const char* name;
        std::string config;       // appended to .git/config; "PIPE" stands for the pipe's absolute path
        std::string extra;        // the content of .git/extra, a regular file, when not empty
        const char* refusingFile; // the file the error names
    };
    const std::vector<Case> cases = {
        {"include.path names a pipe", "[include]\n\tpath = PIPE\n", "", "config"},
        {"a relative includeIf path", "[includeIf \"gitdir:/nowhere/\"]\n\tpath = pipe\n", "", "config"},
        {"a quoted path after the header", "[Include] PATH = \"PIPE\" ; the pipe\n", "", "config"},
        {"an included file includes it", "[include]\n\tpath = extra\n", "[include]\n\tpath = PIPE\n", "extra"},
        {"a folder", "[include]\n\tpath = objects\n", "", "config"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryRepository repo;
        const auto git = repo.root() / ".git";
        const auto pipe = PipeInPlace(git / "pipe").path();
        const auto withPipe = [&](std::string text) {
            for (auto at = text.find("PIPE"); at != std::string::npos; at = text.find("PIPE")) {
                text.replace(at, 4, pipe.string());
            }
            return text;
        };
        std::ofstream(git / "config", std::ios::app) << withPipe(c.config);
        if (!c.extra.empty()) {
            std::ofstream(git / "extra") << withPipe(c.extra);
        }
        EXPECT_EQ(refusedOpen(repo.path(), pipe).file, c.refusingFile);
    }

    TemporaryRepository repo;
    const auto git = repo.root() / ".git";
    std::ofstream(git / "extra") << "[user]\n\tname = Someone\n";
    std::ofstream(git / "config", std::ios::app) << "[include]\n\tpath = extra\n\tpath = missing\n";
    EXPECT_NO_THROW((void)Repository::open(repo.path()));
}

// libgit2 reads a `.git` file, gitdir, commondir and the configuration with a plain open: a pipe in their place
// blocked the open for good, and a `.git` pipe was passed over for the repository further up.
TEST(HostileRepository, RepositoryFilesThatAreNoRegularFilesAreRefusedBeforeTheOpen) {
    struct Case {
        const char* name;
        const char* pipe;      // replaced by a pipe, relative to the main working tree
        bool fromLinked;       // opened from the linked working tree `linked` instead of the main one
        const char* namedFile; // the file the error names, relative to the .git folder (or the end of its path)
    };
    const std::vector<Case> cases = {
        {"the configuration", ".git/config", false, "config"},
        {"commondir", ".git/commondir", false, "commondir"},
        {"gitdir", ".git/gitdir", false, "gitdir"},
        {"the shared configuration of a linked tree", ".git/config", true, "/.git/config"},
        {"the gitdir of a linked tree", ".git/worktrees/linked/gitdir", true, "gitdir"},
        {"the commondir of a linked tree", ".git/worktrees/linked/commondir", true, "/worktrees/linked/commondir"},
        {"the .git file of a linked tree", "linked/.git", true, "/linked/.git"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryRepository repo;
        repo.write("a.txt", "a");
        repo.commitAll();
        repo.git("worktree add -q linked");
        const auto pipe = PipeInPlace(repo.root() / c.pipe).path();
        const auto opened = c.fromLinked ? *AbsoluteFilePath::raw((repo.root() / "linked").string()) : repo.path();
        const auto file = refusedOpen(opened, pipe).file;
        EXPECT_TRUE(c.namedFile[0] == '/' ? file.ends_with(c.namedFile) : file == c.namedFile) << file;
    }
}

// A repository deleted while it is opened: the objects folder goes between libgit2's open and the load of the
// object database. Every open either succeeds or fails with an error, and a failed one leaves nothing behind
// (libgit2's own load of the database lost what it had made).
TEST(HostileRepository, AnObjectsFolderThatGoesDuringTheOpenLeavesNothingBehind) {
    TemporaryRepository repo;
    repo.write("a.txt", "a");
    repo.commitAll();
    const auto objects = repo.root() / ".git" / "objects";
    const auto away = repo.root() / ".git" / "objects-away";
    std::atomic<bool> stop{false};
    std::atomic<int> failedOpens{0};
    std::thread deleting([&] {
        // Until some open has met the folder gone after libgit2's own check: the case the guard must survive.
        while (!stop) {
            fs::rename(objects, away);
            fs::rename(away, objects);
        }
    });
    for (int i = 0; i < 5000 && failedOpens < 100; ++i) {
        try {
            (void)Repository::open(repo.path());
        } catch (const Error&) {
            ++failedOpens;
        }
    }
    stop = true;
    deleting.join();
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "a failed open left memory behind";
#endif
}

// libgit2 answers the working tree a linked tree's gitdir names as it is: empty or relative, it reached a
// precondition and ended the process.
TEST(HostileRepository, LinkedTreesWhoseGitdirNamesNoAbsoluteFolderAreRefused) {
    for (const std::string gitdir : {"", "\n", "relative/.git\n"}) {
        SCOPED_TRACE(gitdir);
        TemporaryRepository repo;
        repo.write("a.txt", "a");
        repo.commitAll();
        repo.git("worktree add -q linked");
        std::ofstream(repo.root() / ".git/worktrees/linked/gitdir", std::ios::trunc) << gitdir;
        try {
            (void)Repository::open(*AbsoluteFilePath::raw((repo.root() / "linked").string()));
            ADD_FAILURE() << "opened";
        } catch (const Error& error) {
            const auto* damaged = error.as<Error::DamagedRepository>();
            ASSERT_NE(damaged, nullptr) << error.what();
            EXPECT_EQ(damaged->file, "gitdir");
            EXPECT_NE(damaged->reason.find("not an absolute path"), std::string::npos) << error.what();
        }
    }
}

// libgit2 reads the alternates, the reference files, and the ignore and attribute files with a plain open, which
// blocks for good on a pipe: the thread hung, the window showed no changes and the application could not quit.
// Each is refused before libgit2 reads it, naming the file: by the open where the open reads it, else by the status.
TEST(HostileRepository, FilesGitReadsThatAreNoRegularFilesAreRefused) {
    struct Case {
        const char* name;
        const char* pipe;    // replaced by a pipe, relative to the working tree
        bool refusedByOpen;  // else opened, and refused by the status
        const char* refused; // the file the error names
    };
    const std::vector<Case> cases = {
        {"alternates", ".git/objects/info/alternates", true, "objects/info/alternates"},
        {"packed references", ".git/packed-refs", true, "packed-refs"},
        {"the branch HEAD names", ".git/refs/heads/main", true, "refs/heads/main"},
        {"an ignore file in a folder", "folder/.gitignore", false, "folder/.gitignore"},
        {"an attributes file", ".gitattributes", false, ".gitattributes"},
        {"the repository's attributes", ".git/info/attributes", false, "info/attributes"},
        {"the repository's excludes", ".git/info/exclude", false, "info/exclude"},
        {"the multi-pack-index", ".git/objects/pack/multi-pack-index", true, "objects/pack/multi-pack-index"},
        {"a pack's index", ".git/objects/pack/pack-1.idx", true, "objects/pack/pack-1.idx"},
        {"the commit-graph", ".git/objects/info/commit-graph", true, "objects/info/commit-graph"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryRepository repo;
        repo.write("folder/a.glyph", "a");
        repo.commitAll();
        repo.write(".git/objects/pack/pack-1.pack", "PACK");
        const auto pipe = PipeInPlace(repo.root() / c.pipe).path();
        if (c.refusedByOpen) {
            EXPECT_EQ(refusedOpen(repo.path(), pipe).file, c.refused);
            continue;
        }
        const auto repository = Repository::open(repo.path());
        const auto refused = refusedCall([&] { (void)repository->status(); }, pipe);
        EXPECT_EQ(refused.file, c.refused);
        EXPECT_NE(refused.reason.find("not a regular file"), std::string::npos) << refused.reason;
    }
}

// With extensions.worktreeConfig the status reads a working tree's own config.worktree for its sparse checkout: a
// pipe there blocked the status for good, in the main working tree as in a linked one.
TEST(HostileRepository, AWorktreeConfigurationThatIsNoRegularFileIsRefusedByTheStatus) {
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "a linked working tree" : "the main working tree");
        TemporaryRepository repo;
        repo.write("a.glyph", "a");
        repo.commitAll();
        repo.git("config extensions.worktreeConfig true");
        repo.git("worktree add -q linked");
        const auto pipe =
            PipeInPlace(repo.root() / ".git" / (linked ? "worktrees/linked/config.worktree" : "config.worktree"))
                .path();
        const auto repository =
            Repository::open(linked ? *AbsoluteFilePath::raw((repo.root() / "linked").string()) : repo.path());
        const auto refused = refusedCall([&] { (void)repository->status(); }, pipe);
        EXPECT_EQ(refused.file, "config.worktree");
        EXPECT_NE(refused.reason.find("not a regular file"), std::string::npos) << refused.reason;
    }
}

// libgit2 reads HEAD, a `.git` file and each configuration file whole: hundreds of megabytes took seconds at every
// open. Past what such a file may hold they are refused, naming the file.
TEST(HostileRepository, FilesLargerThanTheyMayBeAreRefusedBeforeTheOpen) {
    struct Case {
        const char* name;
        const char* file; // relative to the working tree, grown past its bound
        std::uintmax_t size;
        const char* refused; // the file the error names
    };
    const std::vector<Case> cases = {
        {"HEAD", ".git/HEAD", 2 << 20, "HEAD"},
        {"an included configuration", ".git/extra", 17 << 20, "extra"},
        {"the configuration", ".git/config", 17 << 20, "config"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryRepository repo;
        repo.write("a.glyph", "a");
        repo.commitAll();
        repo.write(".git/extra", "[user]\n\tname = Someone\n");
        std::ofstream(repo.root() / ".git" / "config", std::ios::app) << "[include]\n\tpath = extra\n";
        ASSERT_NO_THROW((void)Repository::open(repo.path()));
        fs::resize_file(repo.root() / c.file, c.size); // sparse: no disk is used
        try {
            (void)Repository::open(repo.path());
            ADD_FAILURE() << "no refusal";
        } catch (const Error& error) {
            const auto* damaged = error.as<Error::DamagedRepository>();
            ASSERT_NE(damaged, nullptr) << error.what();
            EXPECT_EQ(damaged->file, c.refused);
            EXPECT_NE(damaged->reason.find("larger than"), std::string::npos) << damaged->reason;
        }
    }
}

// The status still enters an ignored folder that holds tracked files, and reads the ignore file there.
TEST(HostileRepository, AnIgnoredFolderHoldingTrackedFilesHasItsIgnoreFileChecked) {
    TemporaryRepository repo;
    repo.write(".gitignore", "build/\n");
    repo.write("build/kept.glyph", "kept");
    repo.git("add -f build/kept.glyph");
    repo.commitAll();
    const auto pipe = PipeInPlace(repo.root() / "build" / ".gitignore").path();
    const auto repository = Repository::open(repo.path());
    EXPECT_EQ(refusedCall([&] { (void)repository->status(); }, pipe).file, "build/.gitignore");
}

// A folder ignored by an ignore file further down, or by the rules kept in memory, is not entered when it holds
// no tracked files: a pipe inside is never opened, by libgit2 or by the check before it.
TEST(HostileRepository, FoldersIgnoredBelowTheTopOrInMemoryAreNotEntered) {
    struct Case {
        const char* name;
        const char* internalRules; // kept in memory by the repository handle, or none
    };
    const std::vector<Case> cases = {
        {"ignored by the ignore file of the folder above", nullptr},
        {"ignored by the rules in memory", "cache/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryRepository repo;
        repo.write("fonts/a.glyph", "a");
        repo.commitAll();
        if (!c.internalRules) {
            repo.write("fonts/.gitignore", "cache/\n");
        }
        repo.write("fonts/cache/b.glyph", "b");
        const PipeInPlace pipe(repo.root() / "fonts" / "cache" / ".gitignore");
        const auto repository = Repository::open(repo.path());
        if (c.internalRules) {
            repository->addInternalIgnoreRules(c.internalRules);
        }
        std::vector<std::string> listed;
        for (const auto& file : PipeInPlace::callReleasing(pipe.path(), [&] { return repository->status(); }).files) {
            listed.push_back(file.path.index().string());
        }
        const std::vector<std::string> expected =
            c.internalRules ? std::vector<std::string>{} : std::vector<std::string>{"fonts/.gitignore"};
        EXPECT_EQ(listed, expected);
    }
}

// A reference or packed-refs that becomes a pipe after the open is refused by the next read of HEAD.
TEST(HostileRepository, ReferencesThatBecomePipesAfterTheOpenAreRefused) {
    for (const char* name : {"refs/heads/main", "packed-refs"}) {
        SCOPED_TRACE(name);
        TemporaryRepository repo;
        repo.write("a.glyph", "a");
        repo.commitAll();
        const auto repository = Repository::open(repo.path());
        const auto pipe = PipeInPlace(repo.root() / ".git" / name).path();
        EXPECT_EQ(refusedCall([&] { (void)repository->headCommit(); }, pipe).file, name);
        EXPECT_EQ(refusedCall([&] { (void)repository->status(); }, pipe).file, name);
    }
}

// libgit2 reads packed-refs whole whenever it changed, and MERGE_HEAD whole at a commit: a forged one of gigabytes
// took that much memory (one linked to /dev/zero would never end). Past what such a file may hold, or when it is no
// regular file, it is refused before libgit2 reads it, naming the file.
TEST(HostileRepository, ReferenceListsLargerThanTheyMayBeAreRefused) {
    struct Case {
        const char* name;
        const char* file; // in the Git folder
        std::function<void(const fs::path&)> forge;
        std::function<void(Repository&)> call;
        const char* reason; // a part of the refusal's reason
    };
    const auto grown = [](std::uintmax_t size) {
        return [size](const fs::path& file) { fs::resize_file(file, size); }; // sparse: no disk is used
    };
    const auto endless = [](const fs::path& file) {
        fs::remove(file);
        fs::create_symlink("/dev/zero", file);
    };
    const auto head = [](Repository& r) { (void)r.headCommit(); };
    const auto status = [](Repository& r) { (void)r.status(); };
    const auto commit = [](Repository& r) { (void)r.commitStagedChanges("merge"); };
    const std::vector<Case> cases = {
        {"packed-refs past 256 MB, read for HEAD", "packed-refs", grown(300 << 20), head, "larger than the 256 MB"},
        {"packed-refs past 256 MB, read by the status", "packed-refs", grown(300 << 20), status,
         "larger than the 256 MB"},
        {"packed-refs past 256 MB, read by a commit", "packed-refs", grown(300 << 20), commit,
         "larger than the 256 MB"},
        {"packed-refs linked to /dev/zero", "packed-refs", endless, head, "not a regular file"},
        {"MERGE_HEAD past 1 MB", "MERGE_HEAD", grown(2 << 20), commit, "larger than the 1 MB"},
        {"MERGE_HEAD linked to /dev/zero", "MERGE_HEAD", endless, commit, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryRepository repo;
        repo.write("a.glyph", "a");
        repo.commitAll();
        repo.git("tag first");
        repo.git("pack-refs --all");
        repo.write(".git/MERGE_HEAD", repo.git("rev-parse HEAD"));
        const auto repository = Repository::open(repo.path());
        ASSERT_TRUE(repository);
        c.forge(repo.root() / ".git" / c.file);
        try {
            c.call(*repository);
            ADD_FAILURE() << "no refusal";
        } catch (const Error& error) {
            const auto* damaged = error.as<Error::DamagedRepository>();
            ASSERT_NE(damaged, nullptr) << error.what();
            EXPECT_EQ(damaged->file, c.file);
            EXPECT_NE(damaged->reason.find(c.reason), std::string::npos) << damaged->reason;
        }
    }
}

// A repository with 100,000 tags and its branch in packed-refs (about 6 MB) opens, reads HEAD, shows its status
// and commits: the bound on packed-refs leaves real lists of references alone.
TEST(HostileRepository, APackedReferencesListOfAHundredThousandTagsIsRead) {
    TemporaryRepository repo;
    repo.write("a.glyph", "a");
    repo.commitAll();
    const auto head = repo.git("rev-parse HEAD").substr(0, 40);
    std::string list = "# pack-refs with: peeled fully-peeled sorted \n" + head + " refs/heads/main\n";
    for (int tag = 0; tag < 100000; ++tag) {
        const auto number = std::to_string(tag);
        list += head + " refs/tags/v" + std::string(6 - number.size(), '0') + number + "\n";
    }
    repo.write(".git/packed-refs", list);
    repo.remove(".git/refs/heads/main");
    ASSERT_GT(list.size(), std::size_t{5} << 20);
    const auto repository = Repository::open(repo.path());
    ASSERT_TRUE(repository);
    const auto commit = repository->headCommit();
    ASSERT_TRUE(commit);
    EXPECT_EQ(commit->oid().description(), head);
    repo.write("a.glyph", "b");
    EXPECT_EQ(repository->status().files.size(), 1u);
    auto index = repository->index();
    index.addAll();
    index.write();
    EXPECT_TRUE(repository->commitStagedChanges("after the tags"));
    EXPECT_EQ(repo.git("rev-parse v099999").substr(0, 40), head);
}

// Ignore and attribute files can be committed: zero-filled ones of hundreds of megabytes cost each status about
// 750 MB and half a minute. Git ignores such files past 100 MB; they are refused past that, naming the file.
TEST(HostileRepository, IgnoreAndAttributeFilesLargerThanGitReadsAreRefused) {
    for (const char* file : {".gitignore", "folder/.gitattributes"}) {
        SCOPED_TRACE(file);
        TemporaryRepository repo;
        repo.write("folder/a.glyph", "a");
        repo.commitAll();
        const auto repository = Repository::open(repo.path());
        repo.write(file, "");
        fs::resize_file(repo.root() / file, 1024 * 1024); // sparse: no disk is used
        EXPECT_NO_THROW((void)repository->status());
        fs::resize_file(repo.root() / file, 101 * 1024 * 1024);
        try {
            (void)repository->status();
            ADD_FAILURE() << "no refusal";
        } catch (const Error& error) {
            const auto* damaged = error.as<Error::DamagedRepository>();
            ASSERT_NE(damaged, nullptr) << error.what();
            EXPECT_EQ(damaged->file, file);
            EXPECT_NE(damaged->reason.find("100 MB"), std::string::npos) << damaged->reason;
        }
    }
}

} // namespace
} // namespace quorvel::git
