#include "git/Index.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <git2/sys/odb_backend.h>
#include <sys/stat.h>

#include "foundation/Precondition.hpp"
#include "foundation/RegularFile.hpp"
#include "git/Error.hpp"
#include "git/Repository.hpp"
#include "git/detail/AttributeView.hpp"
#include "git/detail/FilterDrivers.hpp"
#include "git/detail/IndexLockMessage.hpp"
#include "git/detail/Native.hpp"
#include "git/detail/Paths.hpp"
#include "git/detail/UnreadableFiles.hpp"
#include "git/detail/WorkingTreeStatus.hpp"

namespace quorvel::git {

namespace {

const git_index_entry& raw(const detail::IndexEntryRecord* record) {
    return *reinterpret_cast<const git_index_entry*>(record);
}

/// Whether the working tree still holds what an index entry stands for: a file (or link) for a file entry, a
/// folder for a submodule.
bool workingTreeHoldsIndexEntry(const std::string& path, std::uint32_t mode) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return detail::lookupDenied(path); // what may not be looked at may be there
    }
    return S_ISDIR(info.st_mode) == ((mode & 0170000) == 0160000);
}

/// Throws Error::DamagedRepository naming `path` when `info` (lstat's) tells of something other than a regular file,
/// a symbolic link or a folder (a pipe, a device): Git refuses to stage it, where libgit2 would block reading a
/// pipe, or stage it as deleted, since it lists no such file.
void refuseUnstageableFile(const struct stat& info, const std::string& path) {
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode) && !S_ISDIR(info.st_mode)) {
        throw Error(Error::DamagedRepository{path, "not a regular file, symbolic link or folder: Git cannot stage it"});
    }
}

/// As above, for the working tree's `file` at `path`; nothing when there is none.
void refuseUnstageableFile(const std::string& file, const std::string& path) {
    struct stat info {};
    if (lstat(file.c_str(), &info) == 0) {
        refuseUnstageableFile(info, path);
    }
}

/// git_index_add_bypath, the file's content filtered by the attributes Git reads: libgit2 reads a folder's staged
/// attributes file even where the working one replaces it, and follows one that is a link.
detail::Call addByPath(git_index* index, const char* path) {
    git_repository* owner = git_index_owner(index);
    const char* root = owner ? git_repository_workdir(owner) : nullptr;
    if (!root) {
        return QUORVEL_GIT_CALL(git_index_add_bypath(index, path));
    }
    auto view = detail::attributeView(owner, index, path);
    git_repository* through = view.through(path);
    if (const auto call = QUORVEL_GIT_CALL(git_index_add_bypath(index, path)); call.code != 0 || through == owner) {
        return call;
    }
    const auto* added = git_index_get_bypath(index, path, 0);
    if (!added || (added->mode & 0170000) != 0100000) {
        return detail::Call{0, "git_index_get_bypath"};
    }
    git_filter_list* filters = nullptr;
    if (const auto call = QUORVEL_GIT_CALL(
            git_filter_list_load(&filters, through, nullptr, path, GIT_FILTER_TO_ODB, GIT_FILTER_DEFAULT));
        call.code != 0) {
        return call;
    }
    const std::unique_ptr<git_filter_list, decltype(&git_filter_list_free)> ownedFilters(filters, git_filter_list_free);
    const auto read = RegularFile::read(std::string(root) + path);
    if (!read) {
        git_error_set_str(GIT_ERROR_OS, (std::string("cannot read ") + path).c_str());
        return detail::Call{GIT_ERROR, "read"};
    }
    const std::string& bytes = *read;
    git_buf out = GIT_BUF_INIT;
    const std::unique_ptr<git_buf, decltype(&git_buf_dispose)> ownedOut(&out, git_buf_dispose);
    if (filters) {
        if (const auto call =
                QUORVEL_GIT_CALL(git_filter_list_apply_to_buffer(&out, filters, bytes.data(), bytes.size()));
            call.code != 0) {
            return call;
        }
    }
    git_oid id;
    const char* data = filters ? out.ptr : bytes.data();
    const std::size_t size = filters ? out.size : bytes.size();
    if (const auto call = QUORVEL_GIT_CALL(git_blob_create_from_buffer(&id, owner, data ? data : "", size));
        call.code != 0) {
        return call;
    }
    git_index_entry entry = *added;
    const std::string kept(path);
    entry.path = kept.c_str();
    entry.id = id;
    return QUORVEL_GIT_CALL(git_index_add(index, &entry));
}

/// The filter driver Git would run to store `path`, by the attributes Git reads (see addByPath).
std::optional<std::string> filterDriverOf(git_index* index, const char* path) {
    git_repository* owner = git_index_owner(index);
    auto view = detail::attributeView(owner, index, path);
    return detail::externalFilterDriver(view.through(path), path);
}

/// Whether a folder of the working tree holds anything but empty folders.
bool folderHoldsFiles(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(path, ec))) {
        return false;
    }
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_directory(ec) || it->is_symlink(ec)) {
            return true;
        }
    }
    return false;
}

/// The backend git_odb_write writes new objects with (the repository's loose objects): the first that writes.
git_odb_backend* writingBackend(git_odb* odb) {
    for (std::size_t position = 0; position < git_odb_num_backends(odb); ++position) {
        git_odb_backend* backend = nullptr;
        if (git_odb_get_backend(&backend, odb, position) == 0 && backend->write) {
            return backend;
        }
    }
    return nullptr;
}

/// Stores a large blob as git_odb_write does, with libgit2's own id and libgit2's backend writing the object, but
/// the id hashed on a helper thread while the backend compresses: each takes about as long. False, with nothing
/// stored, where the database already holds the object (git_odb_write then only touches it) or the backend
/// cannot stream; throws Error for a failing write.
bool writeBlobHashingAlongside(git_odb* odb, std::span<const std::byte> bytes, git_oid& id) {
    constexpr std::size_t worthAThread = std::size_t{1} << 18;
    git_odb_backend* backend = bytes.size() < worthAThread ? nullptr : writingBackend(odb);
    if (!backend || !backend->writestream) {
        return false;
    }
    git_odb_stream* stream = nullptr;
    if (backend->writestream(&stream, backend, bytes.size(), GIT_OBJECT_BLOB) != 0 || !stream) {
        git_error_clear();
        return false;
    }
    const auto freeStream = [](git_odb_stream* open) { open->free(open); };
    const std::unique_ptr<git_odb_stream, decltype(freeStream)> ownedStream(stream, freeStream);
    std::atomic<bool> hashed{false};
    int hashCode = 0;
    std::jthread hasher([&] {
        hashCode = git_odb_hash(&id, bytes.data(), bytes.size(), GIT_OBJECT_BLOB);
        hashed = true;
    });
    const auto* data = reinterpret_cast<const char*>(bytes.data());
    constexpr std::size_t chunk = std::size_t{1} << 18;
    bool checked = false;
    for (std::size_t offset = 0; offset < bytes.size(); offset += chunk) {
        if (!checked && hashed) {
            checked = true;
            if (hashCode == 0 && git_odb_exists(odb, &id)) {
                return false; // the stream's temporary file goes with it
            }
        }
        errno = 0;
        detail::check(stream->write(stream, data + offset, std::min(chunk, bytes.size() - offset)),
                      "git_odb_stream_write");
    }
    hasher.join();
    detail::check(hashCode, "git_odb_hash");
    if (!checked && git_odb_exists(odb, &id)) {
        return false;
    }
    errno = 0;
    detail::check(stream->finalize_write(stream, &id), "git_odb_stream_finalize_write");
    return true;
}

} // namespace

std::optional<EntryMode> entryMode(std::uint32_t rawValue) {
    switch (rawValue) {
    case 0:
    case 0040000:
    case 0100644:
    case 0100755:
    case 0120000:
    case 0160000:
        return static_cast<EntryMode>(rawValue);
    default:
        return std::nullopt;
    }
}

OID Index::Entry::oid() const {
    return detail::makeOID(&raw(record_).id);
}

EntryMode Index::Entry::mode() const {
    // Read as Git reads it: another tool may have stored a file mode off Git's own values (100664), which is
    // outside data, not a programming error.
    const std::uint32_t stored = raw(record_).mode;
    switch (stored & 0170000) {
    case 0100000:
        return (stored & 0100) != 0 ? EntryMode::blobExecutable : EntryMode::blob;
    case 0120000:
        return EntryMode::link;
    case 0040000:
        return EntryMode::tree;
    case 0160000:
        return EntryMode::commit;
    default:
        return EntryMode::unreadable;
    }
}

RelativeFilePath Index::Entry::path() const {
    return detail::relativePath(raw(record_).path);
}

const detail::IndexEntryRecord* Index::entryRecord(const RelativeFilePath& path, int stage) const {
    return reinterpret_cast<const detail::IndexEntryRecord*>(
        git_index_get_bypath(detail::native(handle_), detail::pathString(path), stage));
}

void Index::addBlob(const RelativeFilePath& path) {
    checkChangeable();
    git_index* index = detail::native(handle_);
    git_repository* owner = git_index_owner(index);
    const char* top = owner ? git_repository_workdir(owner) : nullptr;
    struct stat info {};
    const bool present = top && lstat((std::string(top) + path.string()).c_str(), &info) == 0;
    const bool gone = top && !present && (errno == ENOENT || errno == ENOTDIR);
    if (present) {
        refuseUnstageableFile(info, path.string());
    }
    if (top) {
        detail::refuseUnreadableFile(std::string(top) + path.string(), path.string());
    }
    // As `git add -A`, which takes an entry marked assume-unchanged for the file, or a skip-worktree one whose file
    // a sparse checkout left out, and leaves it as it is.
    if (const auto* entry = git_index_get_bypath(index, detail::pathString(path), 0);
        entry && ((entry->flags & GIT_INDEX_ENTRY_VALID) != 0 ||
                  ((entry->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) != 0 && top && !present))) {
        return;
    }
    // A conflicted file that is gone: its row shows the conflict, not the deletion, and Git takes it out.
    if (gone) {
        for (int stage = 1; stage <= 3; ++stage) {
            if (git_index_get_bypath(index, detail::pathString(path), stage)) {
                removeBlob(path);
                return;
            }
        }
    }
    // A file (a conflicted one) that is now a folder: Git takes it out of the index, and adds the folder's files,
    // which are rows of their own (whose staging may have taken it out already). A nested repository is libgit2's
    // to add.
    if (present && S_ISDIR(info.st_mode)) {
        for (int stage = 0; stage <= 3; ++stage) {
            const auto* entry = git_index_get_bypath(index, detail::pathString(path), stage);
            if (entry && (entry->mode & 0170000) != 0160000) {
                removeBlob(path);
                return;
            }
        }
        struct stat nested {};
        if (lstat((std::string(top) + path.string() + "/.git").c_str(), &nested) != 0) {
            return;
        }
    }
    // libgit2 would store the raw bytes where Git stores what a filter driver makes of them (a Git LFS pointer).
    if (owner) {
        if (auto driver = filterDriverOf(detail::native(handle_), detail::pathString(path))) {
            throw Error(Error::ExternalFilter{path.string(), *std::move(driver), true});
        }
    }
    unwritten_ = true;
    const auto call = addByPath(detail::native(handle_), detail::pathString(path));
    if (call.code == GIT_ENOTFOUND) {
        call.fail(ErrorKind::FileNotFound{path});
    }
    call.check();
    removeEntriesInTheWay(path);
}

void Index::removeEntriesInTheWay(const RelativeFilePath& path) {
    // libgit2 would keep both and write a tree with two entries of one name; `git add` replaces them. Entries the
    // status does not show (skip-worktree, assume-unchanged) are among them.
    git_index* index = detail::native(handle_);
    std::vector<std::pair<std::string, int>> inTheWay;
    const std::string prefix = path.string() + "/";
    std::size_t position = 0;
    if (git_index_find_prefix(&position, index, prefix.c_str()) == 0) {
        for (; position < git_index_entrycount(index); ++position) {
            const git_index_entry* entry = git_index_get_byindex(index, position);
            if (!std::string_view(entry->path).starts_with(prefix)) {
                break;
            }
            inTheWay.emplace_back(entry->path, GIT_INDEX_ENTRY_STAGE(entry));
        }
    }
    git_error_clear();
    const std::string text = path.string();
    for (auto slash = text.find('/'); slash != std::string_view::npos; slash = text.find('/', slash + 1)) {
        const std::string folder(text.substr(0, slash));
        for (int stage = 0; stage <= 3; ++stage) {
            if (git_index_get_bypath(index, folder.c_str(), stage)) {
                inTheWay.emplace_back(folder, stage);
            }
        }
    }
    for (const auto& [entryPath, stage] : inTheWay) {
        QUORVEL_GIT_CHECK(git_index_remove(index, entryPath.c_str(), stage));
    }
}

void Index::add(std::span<const std::byte> bytes, const RelativeFilePath& path) {
    checkChangeable();
    unwritten_ = true;
    git_index_entry entry{};
    entry.mode = static_cast<std::uint32_t>(EntryMode::blob);
    entry.path = detail::pathString(path);
    git_index* index = detail::native(handle_);
    git_repository* owner = git_index_owner(index);
    const git_index_entry* ancestor = nullptr;
    const git_index_entry* ours = nullptr;
    const git_index_entry* theirs = nullptr;
    const bool conflicted = git_index_conflict_get(&ancestor, &ours, &theirs, index, entry.path) == 0;
    git_error_clear();
    git_odb* odb = nullptr;
    if (conflicted || !owner || bytes.size() > UINT32_MAX || git_repository_odb(&odb, owner) != 0) {
        // Resolving a conflict records it (libgit2 does that only here); the rest is libgit2's refusal to word.
        git_error_clear();
        QUORVEL_GIT_CHECK(git_index_add_from_buffer(index, &entry, bytes.data(), bytes.size()));
        return;
    }
    const std::unique_ptr<git_odb, decltype(&git_odb_free)> ownedODB(odb, git_odb_free);
    // As git does, and unlike libgit2's streamed blob: an object the database holds is only touched, not
    // compressed again (the whole file's compression is most of staging a large font).
    if (!writeBlobHashingAlongside(odb, bytes, entry.id)) {
        QUORVEL_GIT_CHECK(git_odb_write(&entry.id, odb, bytes.data(), bytes.size(), GIT_OBJECT_BLOB));
    }
    entry.file_size = static_cast<std::uint32_t>(bytes.size());
    QUORVEL_GIT_CHECK(git_index_add(index, &entry));
}

namespace {

/// The working tree's changes as `git status` lists them (git/detail/STATUS.md): each path, and whether the
/// working tree holds it. False when the status pass leaves the repository to libgit2, or refuses a file it reads
/// (an ignore file that is a folder), which libgit2's listing passes over.
bool listChangesAsGit(git_repository* repository, std::vector<std::pair<std::string, bool>>& changes) {
    detail::WorkingTreeHashes hashes;
    std::optional<detail::WorkingTreeStatus> own;
    try {
        own = detail::workingTreeStatus(repository, hashes, {});
    } catch (const Error&) {
        return false;
    }
    if (!own || !own->complete()) {
        return false;
    }
    const std::string root = git_repository_workdir(repository);
    for (const auto& entry : own->entries) {
        if (!entry.y) {
            continue;
        }
        const bool present = entry.y->hasNewSide;
        auto path = (present ? entry.y->fileY.path : entry.y->fileX.path).string();
        struct stat info {};
        if (!entry.x && entry.y->status == Diff::Delta::Status::untracked && lstat((root + path).c_str(), &info) == 0 &&
            S_ISDIR(info.st_mode)) {
            continue; // a nested repository, left untracked
        }
        changes.emplace_back(std::move(path), present);
    }
    return true;
}

/// Stages one change of the working tree: the file as it is, or its removal.
void stageChange(git_index* index, const char* workdir, const std::string& path, bool present) {
    const std::string file = std::string(workdir) + path;
    // A file below a folder that may not be searched is no deletion: Git leaves its entry alone.
    if (!present && detail::lookupDenied(file)) {
        return;
    }
    refuseUnstageableFile(file, path);
    detail::refuseUnreadableFile(file, path);
    // A file Git would store through a filter driver stops the whole addition.
    if (auto driver = filterDriverOf(index, path.c_str())) {
        throw Error(Error::ExternalFilter{path, *std::move(driver), true});
    }
    if (present) {
        addByPath(index, path.c_str()).check();
    } else {
        QUORVEL_GIT_CHECK(git_index_remove_bypath(index, path.c_str()));
    }
}

} // namespace

void Index::addAll() {
    checkChangeable();
    git_index* index = detail::native(handle_);
    git_repository* repository = git_index_owner(index);
    const char* workdir = repository ? git_repository_workdir(repository) : nullptr;
    if (!workdir) {
        // libgit2 words the refusal of an index without a working tree.
        QUORVEL_GIT_CHECK(git_index_add_all(index, nullptr, GIT_INDEX_ADD_DEFAULT, nullptr, nullptr));
        return;
    }
    // Not git_index_add_all, which loads (and maps) the working file of every changed entry before it stages it:
    // another program shortening one meanwhile ended the process with SIGBUS. The changes are listed without
    // their bytes, and each file is staged by path, which reads it with plain reads.
    std::vector<std::pair<std::string, bool>> changes; // path, and whether the working tree holds it
    if (!unwritten_ && listChangesAsGit(repository, changes)) {
        unwritten_ = true;
        for (const auto& [path, present] : changes) {
            stageChange(index, workdir, path, present);
        }
        return;
    }
    unwritten_ = true;
    git_diff_options options;
    QUORVEL_GIT_CHECK(git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION));
    options.flags = GIT_DIFF_INCLUDE_TYPECHANGE | GIT_DIFF_INCLUDE_UNTRACKED | GIT_DIFF_RECURSE_UNTRACKED_DIRS;
    git_diff* diff = nullptr;
    QUORVEL_GIT_CHECK(git_diff_index_to_workdir(&diff, repository, index, &options));
    const std::unique_ptr<git_diff, decltype(&git_diff_free)> ownedDiff(diff, git_diff_free);
    for (std::size_t position = 0; position < git_diff_num_deltas(diff); ++position) {
        const git_diff_delta* delta = git_diff_get_delta(diff, position);
        const char* path = delta->old_file.path;
        // libgit2 lists a nested repository as its folder ("tools/"), which it would refuse as a path: left
        // untracked instead, so the rest is staged and the nested repository stays as it is.
        if (std::string_view(path).ends_with('/')) {
            continue;
        }
        stageChange(index, workdir, path, (delta->new_file.flags & GIT_DIFF_FLAG_EXISTS) != 0);
    }
}

void Index::add(const Tree& tree) {
    checkChangeable();
    unwritten_ = true;
    QUORVEL_GIT_CHECK(git_index_read_tree(detail::native(handle_), detail::native<detail::TreeTag>(tree.handle())));
}

void Index::removeBlob(const RelativeFilePath& path) {
    checkChangeable();
    unwritten_ = true;
    QUORVEL_GIT_CHECK(git_index_remove_bypath(detail::native(handle_), detail::pathString(path)));
}

void Index::removeTree(const RelativeFilePath& path) {
    checkChangeable();
    unwritten_ = true;
    QUORVEL_GIT_CHECK(git_index_remove_directory(detail::native(handle_), detail::pathString(path), 0));
}

void Index::removeTreeMissingFrom(const RelativeFilePath& path, const AbsoluteFilePath& workingTree) {
    checkChangeable();
    const std::string folder = workingTree.appending(path).string();
    if (detail::lookupDenied(folder)) {
        return; // it may hold them all: Git leaves them alone
    }
    // A folder that still holds files is never removed whole: only the entries whose files are gone leave. Nor
    // do skip-worktree entries, which a sparse checkout keeps out of the working tree on purpose.
    unwritten_ = true;
    const bool holdsFiles = folderHoldsFiles(folder);
    const std::string prefix = path.string() + "/";
    std::vector<std::pair<std::string, int>> gone;
    git_index* index = detail::native(handle_);
    for (std::size_t position = 0; position < git_index_entrycount(index); ++position) {
        const git_index_entry* entry = git_index_get_byindex(index, position);
        const std::string_view entryPath(entry->path);
        if (!entryPath.starts_with(prefix)) {
            continue;
        }
        if ((entry->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) != 0) {
            continue;
        }
        const std::string file = folder + "/" + std::string(entryPath.substr(prefix.size()));
        if (!holdsFiles || !workingTreeHoldsIndexEntry(file, entry->mode)) {
            gone.emplace_back(entry->path, GIT_INDEX_ENTRY_STAGE(entry));
        }
    }
    for (const auto& [entryPath, stage] : gone) {
        QUORVEL_GIT_CHECK(git_index_remove(index, entryPath.c_str(), stage));
    }
}

void Index::removeAll() {
    checkChangeable();
    unwritten_ = true;
    // libgit2 matches no entry against the folder ".", so that removal would leave everything staged.
    QUORVEL_GIT_CHECK(git_index_clear(detail::native(handle_)));
}

void Index::write() {
    checkChangeable();
    try {
        // What another program staged since the read would be lost without a trace.
        if (changedOnDisk()) {
            throw Error(Error::IndexChangedOnDisk{});
        }
        git_index* index = detail::native(handle_);
        const char* path = git_index_path(index);
        const auto call = QUORVEL_GIT_CALL(git_index_write(index));
        (path ? detail::namingIndexLock(call, path) : call).check();
    } catch (...) {
        // A refused write (a locked index) leaves the file as it was: so must the index in memory be.
        dropUnwrittenChanges();
        throw;
    }
    unwritten_ = false;
}

bool Index::changedOnDisk() const {
    git_index* index = detail::native(handle_);
    const char* path = git_index_path(index);
    if (!path) {
        return false; // an index in memory only
    }
    const git_oid* read = git_index_checksum(index);
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        return !git_oid_is_zero(read); // removed since it was read
    }
    const auto size = static_cast<std::streamoff>(file.tellg());
    if (size < GIT_OID_RAWSZ) {
        return true;
    }
    // The file ends with the checksum of what precedes it.
    unsigned char trailer[GIT_OID_RAWSZ] = {};
    file.seekg(size - GIT_OID_RAWSZ);
    if (!file.read(reinterpret_cast<char*>(trailer), GIT_OID_RAWSZ)) {
        return true;
    }
    return std::memcmp(trailer, read->id, GIT_OID_RAWSZ) != 0;
}

Index::~Index() {
    dropUnwrittenChanges();
}

void Index::dropUnwrittenChanges() noexcept {
    if (handle_ && unwritten_) {
        (void)git_index_read(detail::native(handle_), 1);
        unwritten_ = false;
    }
}

std::size_t Index::entryCount() const {
    return git_index_entrycount(detail::native(handle_));
}

void Index::checkChangeable() const {
    if (refusal_) {
        throw Error(*refusal_);
    }
}

void Index::apply(const std::unordered_map<RelativeFilePath, Action>& actions, Repository& repository) {
    checkChangeable();
    QUORVEL_PRECONDITION(handle_ != nullptr, "an index without its handle");
    QUORVEL_PRECONDITION(git_index_owner(detail::native(handle_)) ==
                             detail::native<detail::RepositoryTag>(repository.handle()),
                         "an index applied in another repository");
    // Refused before anything changes, so a pipe met halfway leaves no half-staged index behind.
    for (const auto& [path, action] : actions) {
        const auto* remove = std::get_if<Action::Remove>(&action.value);
        if ((remove && !remove->isTree) || std::holds_alternative<Action::AddBlob>(action.value)) {
            const auto file = repository.workingTree().appending(path).string();
            refuseUnstageableFile(file, path.string());
            // A removal reads nothing, yet a file that may not be looked at may be there.
            if (!remove || detail::lookupDenied(file)) {
                detail::refuseUnreadableFile(file, path.string());
            }
        }
    }
    // Removals first, as `git add -A` takes them: under core.ignorecase an addition takes the case of the folders
    // of the entries still there.
    std::vector<const RelativeFilePath*> additions;
    std::vector<const RelativeFilePath*> resets;
    for (const auto& [path, action] : actions) {
        if (const auto* remove = std::get_if<Action::Remove>(&action.value)) {
            if (remove->isTree) {
                removeTreeMissingFrom(path, repository.workingTree());
            } else {
                removeBlob(path);
            }
        } else if (std::holds_alternative<Action::AddBlob>(action.value)) {
            additions.push_back(&path);
        } else {
            resets.push_back(&path);
        }
    }
    // In the order of `git add -A`: changes of tracked files, then new files, each by path. A file takes the
    // attributes of the index as staged so far, where Git reads them from it (a `.gitattributes` that is a link).
    std::vector<std::pair<bool, const RelativeFilePath*>> ordered;
    for (const auto* path : additions) {
        const auto* name = detail::pathString(*path);
        bool tracked = false;
        for (int stage = 0; stage <= 3 && !tracked; ++stage) {
            tracked = git_index_get_bypath(detail::native(handle_), name, stage) != nullptr;
        }
        ordered.emplace_back(!tracked, path);
    }
    git_error_clear();
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return a.first != b.first
                   ? a.first < b.first
                   : std::string_view(detail::pathString(*a.second)) < std::string_view(detail::pathString(*b.second));
    });
    for (const auto& [untracked, path] : ordered) {
        addBlob(*path);
    }
    if (resets.empty()) {
        return;
    }
    const auto head = repository.headCommit();
    if (!head) {
        for (const auto* path : resets) {
            removeBlob(*path);
        }
        return;
    }
    const auto tree = head->tree();
    for (const auto* path : resets) {
        const auto entry = tree.entry(*path);
        if (!entry) {
            removeBlob(*path);
            continue;
        }
        if (entry->contentType() != TreeEntry::ContentType::blob) {
            continue; // a folder or a submodule in HEAD: not a file to reset
        }
        // HEAD's own id and mode, so that links and executables stay what they are.
        git_index_entry indexEntry{};
        indexEntry.mode = static_cast<std::uint32_t>(entry->fileMode());
        git_oid_cpy(&indexEntry.id, detail::native(entry->oid()));
        indexEntry.path = detail::pathString(*path);
        QUORVEL_GIT_CHECK(git_index_add(detail::native(handle_), &indexEntry));
    }
}

} // namespace quorvel::git
