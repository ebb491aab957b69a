/*
 * Picks, for a working file, the repository handle to filter it through. The constructor compares
 * the staged attributes files with the working ones; through() then answers with the repository
 * itself, a view with an in-memory index or, below a linked attributes file, a view on a temporary
 * folder. Views are opened on first need and kept until the destructor. filtersOf() describes the
 * same inputs as text, from folder states cached at their first lookup, so later changes on disk
 * go unnoticed by this object.
 */
#include "git/detail/AttributeView.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include <git2/sys/repository.h>

#include "git/detail/Native.hpp"
#include "git/detail/Paths.hpp"

namespace quorvel::git::detail {

namespace {

/// Attributes files are small; a larger one is refused before the status reads it.
constexpr off_t largestAttributesFile = off_t{1} << 24;

/// The bytes of the regular file `file`, read without following a link; none when it cannot be read.
std::optional<std::string> attributesBytes(const std::string& file) {
    struct stat info {};
    if (lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > largestAttributesFile) {
        return std::nullopt;
    }
    // The file may change after lstat: O_NOFOLLOW then refuses a link, and O_NONBLOCK keeps the
    // open from waiting on a FIFO.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
    const auto read = ::read(fd, bytes.data(), bytes.size());
    ::close(fd);
    if (read < 0) {
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(read));
    return bytes;
}

/// Whether the working file at `file` is a regular file whose bytes are other than the blob `oid`.
bool differsFromStaged(const std::string& file, const OID& oid) {
    const auto bytes = attributesBytes(file);
    if (!bytes) {
        // An unreadable file counts as differing, which leads to the view rather than to the
        // repository's own index.
        return true;
    }
    git_oid found;
    if (git_odb_hash(&found, bytes->data(), bytes->size(), GIT_OBJECT_BLOB) != 0) {
        git_error_clear();
        return true;
    }
    // The raw bytes are hashed without any filter, so a working file with CRLF differs from a
    // staged one with LF.
    return !git_oid_equal(&found, native(oid));
}

[[noreturn]] void failOnShadow(const std::string& path, std::string_view sighting) {
    git_error_set_str(GIT_ERROR_OS, ("cannot copy " + path + " to read its attributes").c_str());
    fail(GIT_ERROR, sighting, ErrorKind::FileNotFound{relativePath(path.c_str())});
}

} // namespace

AttributeView::AttributeView(git_repository* repository, std::vector<StagedAttributesFile> staged)
    : repository_(repository), staged_(std::move(staged)) {
    if (const char* root = git_repository_workdir(repository)) {
        root_ = root;
    }
    for (const auto& file : staged_) {
        struct stat info {};
        // A regular working file hides its staged version, which then stays out of read_ and
        // matters only if its content differs. Otherwise the staged version is the one to read.
        if (lstat((root_ + file.path).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            stagedDiffers_ = stagedDiffers_ || differsFromStaged(root_ + file.path, file.oid);
        } else {
            // Points into staged_, which must therefore not change after construction.
            read_.push_back(&file);
        }
    }
}

AttributeView::~AttributeView() {
    // The views go first, as shadowView_ works on the folder removed below. shadow_ stays empty
    // until mkdtemp succeeds, so no other folder can be removed.
    view_.reset();
    shadowView_.reset();
    if (!shadow_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(shadow_, ignored);
    }
}

namespace {

// A missing file gets a stamp of its own, so its later appearance shows. The change time reveals a
// rewrite that keeps both size and modification time.
std::string stampOf(const std::string& file) {
    struct stat info {};
    if (lstat(file.c_str(), &info) != 0) {
        return "-;";
    }
    return std::to_string(info.st_mode) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":" +
           std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + ":" +
           std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec) + ";";
}

} // namespace

// The folder is "" for the root or ends in a slash, so "a/" gives "a/.gitattributes". Anything
// that is neither a regular file nor a link, such as a directory, counts as absent.
AttributeView::Working AttributeView::working(const std::string& folder) {
    const auto found = folders_.find(folder);
    if (found != folders_.end()) {
        return found->second.working;
    }
    const std::string file = root_ + folder + ".gitattributes";
    struct stat info {};
    Working state = Working::Absent;
    if (lstat(file.c_str(), &info) == 0) {
        state = S_ISREG(info.st_mode) ? Working::Regular : S_ISLNK(info.st_mode) ? Working::Link : Working::Absent;
    }
    folders_.emplace(folder, Folder{state, stampOf(file)});
    return state;
}

std::string AttributeView::filtersOf(std::string_view path) {
    if (common_.empty()) {
        // This prefix keeps common_ from being empty once built, since emptiness is the sign that
        // it has yet to be built.
        common_ = "filters;";
        for (const auto& file : staged_) {
            common_ += file.path + "=" + file.oid.description() + ";";
        }
        if (const char* common = git_repository_commondir(repository_)) {
            common_ += stampOf(std::string(common) + "info/attributes");
        }
        git_config* config = nullptr;
        if (git_repository_config_snapshot(&config, repository_) == 0) {
            for (const char* name : {"core.autocrlf", "core.eol", "core.safecrlf", "core.attributesfile"}) {
                const char* value = nullptr;
                common_ += std::string(name) + "=" +
                           (git_config_get_string(&value, config, name) == 0 && value ? value : "") + ";";
            }
            git_config_free(config);
        }
        git_error_clear();
    }
    std::string filters = common_;
    // Called for its side effect: it fills folders_, without which at() would throw. For
    // "a/b/c.txt" the stamps are those of "", "a/" and "a/b/", in that order.
    working("");
    filters += folders_.at("").stamp;
    for (auto slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
        const std::string folder(path.substr(0, slash + 1));
        working(folder);
        filters += folders_.at(folder).stamp;
    }
    return filters;
}

Owned<RepositoryTag> AttributeView::open() {
    git_repository* view = nullptr;
    if (git_repository_open_ext(&view, root_.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0) {
        git_error_clear();
        return nullptr;
    }
    auto owned = own<RepositoryTag>(view);
    const char* viewRoot = git_repository_workdir(view);
    // The view must have the same working folder and Git folder as the repository; otherwise its
    // answers would belong to another one.
    if (!viewRoot || viewRoot != root_ ||
        std::string_view(git_repository_path(view)) != git_repository_path(repository_)) {
        return nullptr;
    }
    git_index* index = nullptr;
    if (git_index_new(&index) != 0) {
        git_error_clear();
        return nullptr;
    }
    const std::unique_ptr<git_index, decltype(&git_index_free)> ownedIndex(index, git_index_free);
    for (const auto* file : read_) {
        git_index_entry entry{};
        entry.mode = file->mode;
        git_oid_cpy(&entry.id, native(file->oid));
        entry.path = file->path.c_str();
        if (git_index_add(index, &entry) != 0) {
            git_error_clear();
            return nullptr;
        }
    }
    // The repository takes its own reference to the index, so ownedIndex gives up only the local
    // one.
    git_repository_set_index(view, index);
    return owned;
}

void AttributeView::copyIntoShadow(const std::string& file) {
    // Recorded before reading, so a file is tried once even if it turns out unreadable.
    if (!copied_.emplace(file, true).second) {
        return;
    }
    const auto bytes = attributesBytes(root_ + file);
    if (!bytes) {
        return; // as Git, which cannot open it either
    }
    std::error_code error;
    const std::filesystem::path target = shadow_ + file;
    std::filesystem::create_directories(target.parent_path(), error);
    std::ofstream out(target, std::ios::binary);
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    // Closing flushes the stream, so the check below also sees a write that fails only then.
    out.close();
    if (error || !out) {
        failOnShadow(file, "write");
    }
}

void AttributeView::carryEntry(git_repository* view, std::string_view path) {
    const std::string name(path);
    // Attributes files are left out because open() has already chosen which staged ones the view
    // holds. One record serves both views, since cached folder states send a path to the same view
    // each time.
    if (name == ".gitattributes" || name.ends_with("/.gitattributes") || !carried_.emplace(name, true).second) {
        return;
    }
    git_index* own = nullptr;
    git_index* viewIndex = nullptr;
    if (git_repository_index(&own, repository_) != 0 || git_repository_index(&viewIndex, view) != 0) {
        git_error_clear();
        git_index_free(own);
        return;
    }
    const git_index_entry* entry = git_index_get_bypath(own, name.c_str(), 0);
    // In a conflict there is no stage 0 entry, so stage 1, the common ancestor, stands in. Its
    // stage bits are cleared below to make it an ordinary entry: flags 0x1005 become 0x0005.
    entry = entry ? entry : git_index_get_bypath(own, name.c_str(), 1);
    if (entry) {
        git_index_entry copy = *entry;
        copy.flags &= static_cast<std::uint16_t>(~GIT_INDEX_ENTRY_STAGEMASK);
        copy.path = name.c_str();
        if (git_index_add(viewIndex, &copy) != 0) {
            git_error_clear();
        }
    }
    git_error_clear();
    // Freed only now, because entry points into the repository's index.
    git_index_free(viewIndex);
    git_index_free(own);
}

git_repository* AttributeView::through(std::string_view path) {
    if (root_.empty()) {
        return repository_;
    }
    std::vector<std::string> above{""};
    for (auto slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
        above.emplace_back(path.substr(0, slash + 1));
    }
    bool linked = false;
    for (const auto& folder : above) {
        linked = linked || working(folder) == Working::Link;
    }
    if (!linked) {
        if (!stagedDiffers_) {
            return repository_;
        }
        if (!view_) {
            view_ = open();
        }
        if (!view_) {
            return repository_;
        }
        carryEntry(native(view_), path);
        return native(view_);
    }
    if (!shadowView_) {
        std::string folder = (std::filesystem::temp_directory_path() / "quorvel-attributes-XXXXXX").string();
        if (!mkdtemp(folder.data())) {
            failOnShadow(std::string(path), "mkdtemp");
        }
        shadow_ = folder + "/";
        // open() compares the working folder with root_, so the private folder can be set only
        // afterwards. The final 0 keeps libgit2 from recording the new folder in the repository.
        shadowView_ = open();
        if (!shadowView_ || git_repository_set_workdir(native(shadowView_), shadow_.c_str(), 0) != 0) {
            failOnShadow(std::string(path), "git_repository_set_workdir");
        }
    }
    // If "a/.gitattributes" is a link, "a/b/c.txt" gets copies for "" and "a/b/" where those are
    // regular. Nothing is copied for "a/", so its staged version, if any, applies from the view's
    // index.
    for (const auto& folder : above) {
        if (working(folder) == Working::Regular) {
            copyIntoShadow(folder + ".gitattributes");
        }
    }
    carryEntry(native(shadowView_), path);
    return native(shadowView_);
}

AttributeView attributeView(git_repository* repository, std::vector<StagedAttributesFile> staged) {
    // Built directly in the caller's object, as the class cannot be copied or moved.
    return AttributeView(repository, std::move(staged));
}

AttributeView attributeView(git_repository* repository, git_index* index, const char* path) {
    std::vector<StagedAttributesFile> staged;
    const std::string_view text(path);
    // For "a/b/c.txt", end runs through 0, 1 and 3, giving the attributes files of the root, "a"
    // and "a/b".
    for (std::size_t end = 0; end != std::string_view::npos; end = text.find('/', end + 1)) {
        const std::string file = end == 0 ? ".gitattributes" : std::string(text.substr(0, end)) + "/.gitattributes";
        if (const auto* entry = git_index_get_bypath(index, file.c_str(), 0)) {
            staged.push_back({file, makeOID(&entry->id), entry->mode});
        }
    }
    git_error_clear();
    return AttributeView(repository, std::move(staged));
}

} // namespace quorvel::git::detail
