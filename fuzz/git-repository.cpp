// The Git layer over a hostile repository, built in a temporary folder from the input. The input is a list of
// records: kind (1 byte), name length (1), name, content length (2, little-endian), content. Kinds (mod 8):
//   0, 1, 2  a blob holding the content, entered in the HEAD tree under the name as a file, a symbolic link or an
//            executable (names may be absolute, "..", hold "/", be ill-formed UTF-8 or 255 bytes long);
//   3        an entry for the last blob with the content as its mode text (a "tree" that is a blob, …);
//   4        the content as the raw index file;
//   5        the last blob's loose file truncated to (first content byte / 256) of its length;
//   6        the last blob's loose file rewritten with its header's size set to the first content byte;
//   7        a working-tree file at the name (only where the name is a safe relative path), holding the content.
// The Git layer then reads status, walks HEAD's tree, reads every blob and diffs HEAD, index and working tree.
// Oracle: failures are git::Error only; every path the layer reports stays below the working tree.

#include <fstream>
#include <optional>

#include <git2.h>
#include <zlib.h>

#include "foundation/RelativeFilePath.hpp"
#include "fuzz/FuzzSupport.hpp"
#include "git/Blob.hpp"
#include "git/Commit.hpp"
#include "git/Error.hpp"
#include "git/Index.hpp"
#include "git/Library.hpp"
#include "git/Repository.hpp"
#include "git/Tree.hpp"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

struct Record {
    unsigned kind;
    std::string_view name;
    std::string_view content;
};

std::vector<Record> records(std::string_view input) {
    std::vector<Record> result;
    while (input.size() >= 2 && result.size() < 64) {
        const unsigned kind = static_cast<unsigned char>(input[0]) % 8;
        const std::size_t nameLength = static_cast<unsigned char>(input[1]);
        input.remove_prefix(2);
        const auto name = input.substr(0, nameLength);
        input.remove_prefix(name.size());
        std::size_t contentLength = 0;
        if (input.size() >= 2) {
            contentLength = static_cast<unsigned char>(input[0]) | (static_cast<std::size_t>(input[1]) & 0xff) << 8;
            input.remove_prefix(2);
        } else {
            input = {};
        }
        const auto content = input.substr(0, contentLength);
        input.remove_prefix(content.size());
        result.push_back({kind, name, content});
    }
    return result;
}

void writeBytes(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

fs::path looseFile(const fs::path& gitFolder, const git_oid& oid) {
    char hex[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(hex, sizeof hex, &oid);
    return gitFolder / "objects" / std::string(hex, 2) / std::string(hex + 2);
}

std::string deflated(std::string_view bytes) {
    uLongf length = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(length, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(bytes.data()),
             static_cast<uLong>(bytes.size()));
    out.resize(length);
    return out;
}

/// Builds the repository; false when libgit2 refused to write what the input asked for.
bool build(const fs::path& root, const std::vector<Record>& input) {
    git_repository* repository = nullptr;
    if (git_repository_init(&repository, root.c_str(), 0) != 0) {
        return false;
    }
    git_odb* odb = nullptr;
    git_repository_odb(&odb, repository);
    const fs::path gitFolder = root / ".git";
    std::string tree;
    std::optional<git_oid> lastBlob;
    std::string lastContent;
    for (const auto& record : input) {
        switch (record.kind) {
        case 0:
        case 1:
        case 2: {
            git_oid oid;
            if (git_odb_write(&oid, odb, record.content.data(), record.content.size(), GIT_OBJECT_BLOB) != 0) {
                break;
            }
            lastBlob = oid;
            lastContent = record.content;
            tree += record.kind == 0 ? "100644 " : record.kind == 1 ? "120000 " : "100755 ";
            tree += std::string(record.name.substr(0, record.name.find('\0')));
            tree += '\0';
            tree.append(reinterpret_cast<const char*>(oid.id), GIT_OID_RAWSZ);
            break;
        }
        case 3:
            if (lastBlob) {
                tree += std::string(record.content.substr(0, std::min<std::size_t>(8, record.content.find('\0'))));
                tree += ' ';
                tree += std::string(record.name.substr(0, record.name.find('\0')));
                tree += '\0';
                tree.append(reinterpret_cast<const char*>(lastBlob->id), GIT_OID_RAWSZ);
            }
            break;
        case 4:
            writeBytes(gitFolder / "index", record.content);
            break;
        case 5:
            if (lastBlob) {
                const auto path = looseFile(gitFolder, *lastBlob);
                std::error_code ec;
                const auto length = fs::file_size(path, ec);
                const unsigned fraction = record.content.empty() ? 128 : static_cast<unsigned char>(record.content[0]);
                if (!ec) {
                    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
                    fs::resize_file(path, length * fraction / 256, ec);
                }
            }
            break;
        case 6:
            if (lastBlob) {
                const unsigned declared = record.content.empty() ? 0 : static_cast<unsigned char>(record.content[0]);
                std::string raw = "blob " + std::to_string(declared);
                raw += '\0';
                raw += lastContent;
                writeBytes(looseFile(gitFolder, *lastBlob), deflated(raw));
            }
            break;
        case 7:
            if (auto path = RelativeFilePath::checked(record.name)) {
                std::error_code ec;
                const fs::path file = root / std::string(path->bytes());
                fs::create_directories(file.parent_path(), ec);
                if (!ec && file.parent_path().string().rfind(root.string(), 0) == 0) {
                    writeBytes(file, record.content);
                }
            }
            break;
        default:
            break;
        }
    }
    git_oid treeID;
    if (git_odb_write(&treeID, odb, tree.data(), tree.size(), GIT_OBJECT_TREE) == 0) {
        char hex[GIT_OID_HEXSZ + 1] = {};
        git_oid_tostr(hex, sizeof hex, &treeID);
        const std::string commit = std::string("tree ") + hex +
                                   "\nauthor A <a@example.org> 0 +0000\ncommitter A <a@example.org> 0 +0000\n\nm\n";
        git_oid commitID;
        if (git_odb_write(&commitID, odb, commit.data(), commit.size(), GIT_OBJECT_COMMIT) == 0) {
            git_oid_tostr(hex, sizeof hex, &commitID);
            writeBytes(gitFolder / "refs" / "heads" / "main", std::string(hex) + "\n");
            writeBytes(gitFolder / "HEAD", "ref: refs/heads/main\n");
        }
    }
    git_odb_free(odb);
    git_repository_free(repository);
    return true;
}

void checkInside(const RelativeFilePath& path) {
    QUORVEL_FUZZ_CHECK(path.isEmpty() || path.staysInsideBase(), "a reported path leaves the working tree");
}

template <class Body> void guarded(Body&& body) {
    try {
        body();
    } catch (const git::Error&) {
    }
}

void isolateConfiguration(const fs::path& home) {
    static const bool done = [&] {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
        git::initialize();
        for (const int level :
             {GIT_CONFIG_LEVEL_GLOBAL, GIT_CONFIG_LEVEL_XDG, GIT_CONFIG_LEVEL_SYSTEM, GIT_CONFIG_LEVEL_PROGRAMDATA}) {
            git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, level, home.c_str());
        }
        return true;
    }();
    (void)done;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    isolateConfiguration(fuzz::emptyScratchFolder("git-home"));
    const auto root = fuzz::emptyScratchFolder("git-repository");
    if (!build(root, records(fuzz::text(data, size)))) {
        return 0;
    }
    std::shared_ptr<git::Repository> repository;
    try {
        repository = git::Repository::open(*AbsoluteFilePath::platformString(root.c_str()));
    } catch (const git::Error&) {
        return 0;
    }
    guarded([&] {
        for (const auto& file : repository->status().files) {
            checkInside(file.path.index());
            if (auto head = file.path.head()) {
                checkInside(*head);
            }
            if (auto tree = file.path.workingTree()) {
                checkInside(*tree);
            }
        }
    });
    guarded([&] {
        auto commit = repository->headCommit();
        if (!commit) {
            return;
        }
        commit->tree().walk([&](const RelativeFilePath& folder, const git::TreeEntry& entry) {
            checkInside(folder);
            guarded([&] {
                if (auto blob = repository->blob(entry.oid())) {
                    (void)blob->data();
                }
            });
            return git::Tree::WalkPolicy::continueWalk;
        });
    });
    using Subject = git::Repository::DiffSubject;
    for (const bool toIndex : {false, true}) {
        guarded([&] {
            auto from = Subject::head();
            auto to = toIndex ? Subject::index(repository->index()) : Subject::workingTree();
            git::Diff::Options options({},
                                       {git::Diff::Options::Flags::includeUntracked |
                                        git::Diff::Options::Flags::recurseUntrackedDirectories},
                                       3);
            const auto diff = repository->diff(std::move(from), std::move(to), options);
            diff.forEachDelta([](const git::Diff::Delta& delta) {
                if (auto source = delta.sourceFile()) {
                    checkInside(source->path);
                }
                if (auto target = delta.targetFile()) {
                    checkInside(target->path);
                }
            });
        });
    }
    return 0;
}
