#include "git/detail/WorkingTreeStatus.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "foundation/Digest.hpp"
#include "git/detail/IndexFile.hpp"
#include "git/detail/Native.hpp"
#include "git/detail/Paths.hpp"

namespace quorvel::git::detail {

namespace {

using StatusBits = StatusList::EntryFlags;
using DeltaStatus = Diff::Delta::Status;

constexpr std::uint32_t regularMode = 0100644;
constexpr std::uint32_t executableMode = 0100755;
constexpr std::uint32_t linkMode = 0120000;
constexpr std::uint16_t stageMask = 0x3000;
constexpr std::uint16_t assumeValidFlag = 0x8000;
constexpr std::size_t entriesPerTask = 512;

struct CloseFolder {
    void operator()(DIR* dir) const noexcept { closedir(dir); }
};
using OpenFolder = std::unique_ptr<DIR, CloseFolder>;

/// A file descriptor, closed with this object.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Descriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

bool sameStamp(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return (x | 0x20) == (y | 0x20); });
}

/// A path libgit2 would accept from an index: relative, no empty, "." or ".." component, no ".git" in any case,
/// and no attributes file (which would bring filters this pass does not apply).
bool isPlainPath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.back() == '/') {
        return false;
    }
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = std::min(path.find('/', start), path.size());
        const auto component = path.substr(start, slash - start);
        if (component.empty() || component == "." || component == ".." || equalsIgnoringCase(component, ".git") ||
            component == ".gitattributes") {
            return false;
        }
        start = slash + 1;
    }
    return true;
}

std::size_t workerCount(std::size_t work) {
    cpu_set_t set;
    std::size_t cpus = 1;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        cpus = static_cast<std::size_t>(CPU_COUNT(&set));
    }
    return std::clamp<std::size_t>(std::min(cpus, work / 1000 + 1), 1, 8);
}

/// Runs `task(i)` for i in [0, count) on up to `workerCount` threads, the calling one included; a task that
/// throws sets `failed`.
void runParallel(std::size_t count, std::size_t weight, std::atomic<bool>& failed,
                 const std::function<void(std::size_t)>& task) {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (auto i = next++; i < count; i = next++) {
            try {
                task(i);
            } catch (...) {
                failed = true;
            }
        }
    };
    std::vector<std::jthread> helpers;
    for (std::size_t n = 1; n < std::min(workerCount(weight), count); ++n) {
        helpers.emplace_back(work);
    }
    work();
}

/// The names of one folder's tracked files, looked up in the order the folder lists them (hashed, not sorted).
class NameTable {
public:
    explicit NameTable(const std::vector<std::string_view>& names) : names_(names) {
        std::size_t size = 16;
        while (size < names.size() * 2) {
            size <<= 1;
        }
        slots_.assign(size, 0);
        mask_ = size - 1;
        for (std::uint32_t i = 0; i < names.size(); ++i) {
            auto slot = std::hash<std::string_view>{}(names[i]) & mask_;
            while (slots_[slot] != 0) {
                slot = (slot + 1) & mask_;
            }
            slots_[slot] = i + 1;
        }
    }

    bool contains(std::string_view name) const {
        for (auto slot = std::hash<std::string_view>{}(name)&mask_; slots_[slot] != 0; slot = (slot + 1) & mask_) {
            if (names_[slots_[slot] - 1] == name) {
                return true;
            }
        }
        return false;
    }

private:
    const std::vector<std::string_view>& names_;
    std::vector<std::uint32_t> slots_;
    std::size_t mask_ = 0;
};

struct Folder {
    std::string path; ///< "" for the top, else without a trailing slash
    std::size_t parent = 0;
    std::string_view name;
    std::vector<std::uint32_t> files;    ///< index entries directly inside, sorted by name
    std::vector<std::string_view> names; ///< their names, in the same order
    std::vector<std::string_view> folders;
    Descriptor descriptor;
    bool missing = false;
    struct Untracked {
        std::string name;
        unsigned char type;
    };
    std::vector<Untracked> untracked;
};

enum class EntryState : std::uint8_t { clean, changed, deleted };

/// A file of HEAD's tree, by its full path.
struct HeadEntry {
    std::string path;
    OID oid;
    std::uint32_t mode = 0;
};

/// The HEAD-to-index deltas, by path, as libgit2 lists them with type changes; none when additions and
/// deletions meet (libgit2 would pair them as renames) or HEAD holds what the index cannot (a submodule).
std::optional<std::vector<std::pair<std::string, StatusList::Entry>>>
stagedChanges(const IndexFile& index, const std::vector<HeadEntry>& head) {
    std::vector<std::pair<std::string, StatusList::Entry>> staged;
    bool added = false;
    bool deleted = false;
    const auto push = [&](std::string_view path, std::uint32_t bits, DeltaStatus status, const OID& headID,
                          const OID& indexID, bool old, bool present) {
        const auto relative = relativePath(std::string(path).c_str());
        staged.emplace_back(std::string(path),
                            StatusList::Entry{{bits},
                                              Diff::FileDelta{status, 0, DiffFile{headID, relative},
                                                              DiffFile{indexID, relative}, old, present},
                                              std::nullopt});
    };
    std::size_t h = 0;
    std::size_t i = 0;
    while (h < head.size() || i < index.entries.size()) {
        const auto* entry = i < index.entries.size() ? &index.entries[i] : nullptr;
        const auto indexPath = entry ? index.path(*entry) : std::string_view();
        const int order = h == head.size() ? 1 : !entry ? -1 : std::string_view(head[h].path).compare(indexPath);
        if (order < 0) {
            deleted = true;
            push(head[h].path, StatusBits::indexDeleted, DeltaStatus::deleted, head[h].oid, OID(), true, false);
            ++h;
        } else if (order > 0) {
            added = true;
            push(indexPath, StatusBits::indexNew, DeltaStatus::added, OID(), entry->oid, false, true);
            ++i;
        } else {
            if (head[h].oid != entry->oid || head[h].mode != entry->mode) {
                const bool typeChanged = (head[h].mode == linkMode) != (entry->mode == linkMode);
                push(indexPath, typeChanged ? StatusBits::indexTypeChanged : StatusBits::indexModified,
                     typeChanged ? DeltaStatus::typeChange : DeltaStatus::modified, head[h].oid, entry->oid, true,
                     true);
            }
            ++h;
            ++i;
        }
    }
    if (added && deleted) {
        return std::nullopt;
    }
    return staged;
}

class Scan {
public:
    Scan(git_repository* repository, WorkingTreeHashes& hashes, const IndexFile& index, std::string root,
         const struct stat& indexStat, bool fileMode)
        : repository_(repository), hashes_(hashes), index_(index), root_(std::move(root)), indexStat_(indexStat),
          fileMode_(fileMode) {}

    /// The entries, each file's staged delta (`staged`, sorted by path) joined with its working-tree one.
    std::optional<std::vector<StatusList::Entry>> run(bool renames,
                                                      std::vector<std::pair<std::string, StatusList::Entry>> staged) {
        if (!buildFolders() || !openFolders()) {
            return std::nullopt;
        }
        states_.assign(index_.entries.size(), EntryState::clean);
        const auto chunks = (index_.entries.size() + entriesPerTask - 1) / entriesPerTask;
        changedStats_.resize(chunks);
        // Folders first: one large folder is one long task, which must not start last.
        runParallel(folders_.size() + chunks, index_.entries.size(), failed_, [&](std::size_t task) {
            if (task < folders_.size()) {
                listFolder(folders_[task]);
            } else {
                const auto chunk = task - folders_.size();
                compareEntries(chunk * entriesPerTask, std::min(index_.entries.size(), (chunk + 1) * entriesPerTask),
                               changedStats_[chunk]);
            }
        });
        if (failed_ || !collectUntracked()) {
            return std::nullopt;
        }
        struct Hashed {
            std::string path;
            std::optional<std::uint32_t> entry;
            std::optional<struct stat> info;
            OID oid;
            std::uint32_t mode = 0;
        };
        std::vector<Hashed> hashed;
        std::vector<std::uint32_t> deleted;
        for (std::uint32_t i = 0; i < states_.size(); ++i) {
            if (states_[i] == EntryState::deleted) {
                deleted.push_back(i);
            }
        }
        for (const auto& chunk : changedStats_) {
            for (const auto& [i, info] : chunk) {
                hashed.push_back({std::string(index_.path(index_.entries[i])), i, info, {}, 0});
            }
        }
        for (auto& path : untrackedFiles_) {
            hashed.push_back({std::move(path), std::nullopt, std::nullopt, {}, 0});
        }
        if (renames && !deleted.empty() && !untrackedFiles_.empty()) {
            return std::nullopt; // pairing them is libgit2's work
        }
        runParallel(hashed.size(), hashed.size() * 50, failed_, [&](std::size_t i) {
            auto& item = hashed[i];
            if (const auto result = hash(item.path, item.info ? &*item.info : nullptr)) {
                item.oid = result->first;
                item.mode = result->second;
            } else {
                failed_ = true;
            }
        });
        if (failed_) {
            return std::nullopt;
        }

        std::vector<std::pair<std::string_view, StatusList::Entry>> entries;
        const auto delta = [](DeltaStatus status, OID indexID, std::string_view path, OID workingID, bool old,
                              bool present) {
            auto relative = relativePath(std::string(path).c_str());
            return Diff::FileDelta{status, 0, DiffFile{indexID, relative}, DiffFile{workingID, relative}, old, present};
        };
        for (const auto i : deleted) {
            const auto& entry = index_.entries[i];
            entries.emplace_back(index_.path(entry), StatusList::Entry{{StatusBits::workingTreeDeleted},
                                                                       std::nullopt,
                                                                       delta(DeltaStatus::deleted, entry.oid,
                                                                             index_.path(entry), OID(), true, false)});
        }
        for (const auto& item : hashed) {
            if (!item.entry) {
                entries.emplace_back(item.path, StatusList::Entry{{StatusBits::workingTreeNew},
                                                                  std::nullopt,
                                                                  delta(DeltaStatus::untracked, OID(), item.path,
                                                                        item.oid, false, true)});
                continue;
            }
            const auto& entry = index_.entries[*item.entry];
            const bool typeChanged = (entry.mode == linkMode) != (item.mode == linkMode);
            const auto mode = fileMode_ || typeChanged ? item.mode : entry.mode;
            if (!typeChanged && item.oid == entry.oid && mode == entry.mode) {
                continue; // only its stat data or its time stamp differed
            }
            entries.emplace_back(
                item.path,
                StatusList::Entry{{typeChanged ? StatusBits::workingTreeTypeChanged : StatusBits::workingTreeModified},
                                  std::nullopt,
                                  delta(typeChanged ? DeltaStatus::typeChange : DeltaStatus::modified, entry.oid,
                                        item.path, item.oid, true, true)});
        }
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<StatusList::Entry> result;
        result.reserve(entries.size() + staged.size());
        auto next = staged.begin();
        for (auto& [path, entry] : entries) {
            for (; next != staged.end() && next->first < path; ++next) {
                result.push_back(std::move(next->second));
            }
            if (next != staged.end() && next->first == path) {
                entry.status.rawValue |= next->second.status.rawValue;
                entry.x = std::move(next->second.x);
                ++next;
            }
            result.push_back(std::move(entry));
        }
        for (; next != staged.end(); ++next) {
            result.push_back(std::move(next->second));
        }
        return result;
    }

private:
    /// The folders that hold tracked files, each after its parent; false when a path or the order is unusual.
    bool buildFolders() {
        folders_.emplace_back();
        // Views into the folders' own paths: a deque never moves its elements.
        std::unordered_map<std::string_view, std::size_t> byPath{{std::string_view(), 0}};
        const std::function<std::size_t(std::string_view)> folderOf = [&](std::string_view path) -> std::size_t {
            if (const auto found = byPath.find(path); found != byPath.end()) {
                return found->second;
            }
            const auto slash = path.rfind('/');
            const auto parent = folderOf(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash));
            auto& folder = folders_.emplace_back();
            folder.path = std::string(path);
            folder.parent = parent;
            folder.name = std::string_view(folder.path).substr(slash == std::string_view::npos ? 0 : slash + 1);
            folders_[parent].folders.push_back(folder.name);
            byPath.emplace(folder.path, folders_.size() - 1);
            return folders_.size() - 1;
        };
        std::string_view previous;
        for (std::uint32_t i = 0; i < index_.entries.size(); ++i) {
            const auto& entry = index_.entries[i];
            const auto path = index_.path(entry);
            if ((entry.flags & (stageMask | assumeValidFlag)) != 0 || entry.extendedFlags != 0 ||
                (entry.mode != regularMode && entry.mode != executableMode && entry.mode != linkMode) ||
                (i > 0 && previous >= path) || !isPlainPath(path)) {
                return false;
            }
            previous = path;
            const auto slash = path.rfind('/');
            auto& folder = folders_[slash == std::string_view::npos ? 0 : folderOf(path.substr(0, slash))];
            folder.files.push_back(i);
            folder.names.push_back(slash == std::string_view::npos ? path : path.substr(slash + 1));
        }
        for (auto& folder : folders_) {
            std::sort(folder.folders.begin(), folder.folders.end());
            for (const auto name : folder.folders) {
                if (std::binary_search(folder.names.begin(), folder.names.end(), name)) {
                    return false; // a file and a folder of one name: a damaged index
                }
            }
        }
        return true;
    }

    /// Opens every folder without following links; a missing folder or a file in its place has no tracked file.
    bool openFolders() {
        for (std::size_t i = 0; i < folders_.size(); ++i) {
            auto& folder = folders_[i];
            if (i == 0) {
                folder.descriptor = Descriptor(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                if (folder.descriptor.get() < 0) {
                    return false;
                }
                continue;
            }
            const auto& parent = folders_[folder.parent];
            if (parent.missing) {
                folder.missing = true;
                continue;
            }
            const std::string name(folder.name);
            struct stat info {};
            if (fstatat(parent.descriptor.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) {
                    return false;
                }
                folder.missing = true;
                continue;
            }
            if (S_ISLNK(info.st_mode)) {
                return false; // libgit2 and Git look at the link, not through it
            }
            if (!S_ISDIR(info.st_mode)) {
                folder.missing = true;
                continue;
            }
            folder.descriptor = Descriptor(
                openat(parent.descriptor.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (folder.descriptor.get() < 0) {
                return false;
            }
        }
        // Entries are compared through their folder's descriptor: found by their parent path.
        entryFolder_.assign(index_.entries.size(), 0);
        for (std::size_t i = 0; i < folders_.size(); ++i) {
            for (const auto entry : folders_[i].files) {
                entryFolder_[entry] = static_cast<std::uint32_t>(i);
            }
        }
        return true;
    }

    /// Git's stat comparison (ie_match_stat), kept strict: anything that differs, and any file changed in the
    /// second of the index file's own time or later (racily clean), is hashed.
    void compareEntries(std::size_t begin, std::size_t end,
                        std::vector<std::pair<std::uint32_t, struct stat>>& changed) {
        for (auto i = begin; i < end; ++i) {
            const auto& entry = index_.entries[i];
            const auto& folder = folders_[entryFolder_[i]];
            if (folder.missing) {
                states_[i] = EntryState::deleted;
                continue;
            }
            const auto path = index_.path(entry);
            const auto slash = path.rfind('/');
            const auto base = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
            char name[NAME_MAX + 1];
            if (base.size() > NAME_MAX) {
                failed_ = true;
                continue;
            }
            std::memcpy(name, base.data(), base.size());
            name[base.size()] = '\0';
            struct stat info {};
            if (fstatat(folder.descriptor.get(), name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT || errno == ENOTDIR) {
                    states_[i] = EntryState::deleted;
                } else {
                    failed_ = true;
                }
                continue;
            }
            if (S_ISDIR(info.st_mode)) {
                states_[i] = EntryState::deleted; // its folder shows as untracked, as libgit2 lists it
                continue;
            }
            if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
                failed_ = true;
                continue;
            }
            if ((entry.mode == linkMode) != S_ISLNK(info.st_mode)) {
                states_[i] = EntryState::changed;
                changed.emplace_back(static_cast<std::uint32_t>(i), info);
                continue;
            }
            const bool executable = S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR) != 0;
            const bool modeDiffers =
                fileMode_ && entry.mode != linkMode && executable != (entry.mode == executableMode);
            const bool differs = modeDiffers || static_cast<std::uint32_t>(info.st_size) != entry.size ||
                                 static_cast<std::uint32_t>(info.st_mtim.tv_sec) != entry.mtimeSeconds ||
                                 static_cast<std::uint32_t>(info.st_mtim.tv_nsec) != entry.mtimeNanoseconds ||
                                 static_cast<std::uint32_t>(info.st_ctim.tv_sec) != entry.ctimeSeconds ||
                                 static_cast<std::uint32_t>(info.st_ctim.tv_nsec) != entry.ctimeNanoseconds ||
                                 static_cast<std::uint32_t>(info.st_ino) != entry.inode ||
                                 static_cast<std::uint32_t>(info.st_uid) != entry.user ||
                                 static_cast<std::uint32_t>(info.st_gid) != entry.group;
            const bool racy = static_cast<std::int64_t>(entry.mtimeSeconds) >=
                              static_cast<std::int64_t>(static_cast<std::uint32_t>(indexStat_.st_mtim.tv_sec));
            if (differs || racy) {
                states_[i] = EntryState::changed;
                changed.emplace_back(static_cast<std::uint32_t>(i), info);
            }
        }
    }

    /// The names in a folder that the index does not hold as they are on disk.
    void listFolder(Folder& folder) {
        if (folder.missing) {
            return;
        }
        const int fd = dup(folder.descriptor.get());
        DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
        if (!dir) {
            if (fd >= 0) {
                close(fd);
            }
            failed_ = true;
            return;
        }
        const OpenFolder owned(dir);
        rewinddir(dir);
        const NameTable files(folder.names);
        while (const dirent* item = readdir(dir)) {
            const std::string_view name(item->d_name);
            if (name == "." || name == "..") {
                continue;
            }
            if (equalsIgnoringCase(name, ".git") || name == ".gitattributes") {
                if (folder.path.empty() && name == ".git") {
                    continue;
                }
                failed_ = true; // a nested repository or attributes: libgit2's work
                return;
            }
            unsigned char type = item->d_type;
            const bool file = files.contains(name);
            const bool subfolder = !file && std::binary_search(folder.folders.begin(), folder.folders.end(), name);
            if ((file || subfolder) && type != DT_UNKNOWN && (type == DT_DIR) == subfolder) {
                continue; // as the index has it; files are compared by their entries
            }
            if (type == DT_UNKNOWN) {
                struct stat info {};
                if (fstatat(folder.descriptor.get(), item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                    continue; // gone meanwhile
                }
                type = S_ISDIR(info.st_mode)   ? DT_DIR
                       : S_ISREG(info.st_mode) ? DT_REG
                       : S_ISLNK(info.st_mode) ? DT_LNK
                                               : DT_UNKNOWN;
                if ((file || subfolder) && (type == DT_DIR) == subfolder) {
                    continue;
                }
            }
            folder.untracked.push_back({std::string(name), type});
        }
    }

    /// libgit2's judgement, which also counts the content of an ignored folder ignored (a rule that would let a
    /// file in again does not).
    bool isIgnored(const std::string& path) {
        int ignored = 0;
        if (QUORVEL_GIT_CALL(git_ignore_path_is_ignored(&ignored, repository_, path.c_str())).code != 0) {
            failed_ = true;
        }
        return ignored == 1;
    }

    /// The untracked files to list: not ignored, in tracked folders or below untracked ones.
    bool collectUntracked() {
        for (std::size_t i = 0; i < folders_.size(); ++i) {
            for (const auto& item : folders_[i].untracked) {
                const auto path = folders_[i].path.empty() ? item.name : folders_[i].path + "/" + item.name;
                if (!addUntracked(path, item.type)) {
                    return false;
                }
            }
        }
        return !failed_;
    }

    bool addUntracked(const std::string& path, unsigned char type) {
        if (type == DT_REG) {
            if (!isIgnored(path)) {
                untrackedFiles_.push_back(path);
            }
            return !failed_;
        }
        if (type != DT_DIR) {
            return false; // links, sockets and the like: libgit2's judgement
        }
        if (isIgnored(path + "/")) {
            return !failed_;
        }
        const Descriptor descriptor(
            openat(folders_[0].descriptor.get(), path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        DIR* dir = descriptor.get() < 0 ? nullptr : fdopendir(dup(descriptor.get()));
        if (!dir) {
            return false;
        }
        const OpenFolder owned(dir);
        std::vector<std::pair<std::string, unsigned char>> children;
        while (const dirent* item = readdir(dir)) {
            const std::string_view name(item->d_name);
            if (name == "." || name == "..") {
                continue;
            }
            if (equalsIgnoringCase(name, ".git") || name == ".gitattributes") {
                return false;
            }
            unsigned char childType = item->d_type;
            if (childType == DT_UNKNOWN) {
                struct stat info {};
                if (fstatat(descriptor.get(), item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                    return false;
                }
                childType = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            children.emplace_back(path + "/" + std::string(name), childType);
        }
        for (const auto& [child, childType] : children) {
            if (!addUntracked(child, childType)) {
                return false;
            }
        }
        return true;
    }

    /// The id Git would store for the file (no filters apply here) and its mode as libgit2 reads it; none when
    /// it cannot be read.
    std::optional<std::pair<OID, std::uint32_t>> hash(const std::string& path, const struct stat* known) {
        const std::string full = root_ + path;
        struct stat info {};
        if (known) {
            info = *known;
        } else if (lstat(full.c_str(), &info) != 0) {
            return std::nullopt;
        }
        const std::uint32_t mode = S_ISLNK(info.st_mode)           ? linkMode
                                   : (info.st_mode & S_IXUSR) != 0 ? executableMode
                                                                   : regularMode;
        const auto stamp = WorkingTreeHashes::Stamp::of(info);
        if (const auto oid = hashes_.known(path, stamp)) {
            return std::pair(*oid, mode);
        }
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::string content;
        if (S_ISLNK(info.st_mode)) {
            content.resize(static_cast<std::size_t>(info.st_size) + 1);
            const auto length = readlink(full.c_str(), content.data(), content.size());
            if (length < 0 || static_cast<std::size_t>(length) >= content.size()) {
                return std::nullopt;
            }
            content.resize(static_cast<std::size_t>(length));
        } else {
            const Descriptor file(open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            if (file.get() < 0) {
                return std::nullopt;
            }
            content.resize(static_cast<std::size_t>(info.st_size));
            std::size_t done = 0;
            while (done < content.size()) {
                const auto read = ::read(file.get(), content.data() + done, content.size() - done);
                if (read <= 0) {
                    return std::nullopt; // an error, or the file shrank meanwhile
                }
                done += static_cast<std::size_t>(read);
            }
        }
        Digest digest(Digest::Algorithm::sha1);
        digest.update("blob " + std::to_string(content.size()) + std::string(1, '\0'));
        digest.update(content);
        const auto bytes = digest.finish();
        OID oid;
        std::copy(bytes.begin(), bytes.end(), oid.bytes().begin());
        hashes_.remember(path, stamp, oid, now);
        return std::pair(oid, mode);
    }

    git_repository* repository_;
    WorkingTreeHashes& hashes_;
    const IndexFile& index_;
    const std::string root_;
    const struct stat indexStat_;
    const bool fileMode_;
    std::deque<Folder> folders_;
    std::vector<std::uint32_t> entryFolder_;
    std::vector<EntryState> states_;
    std::vector<std::vector<std::pair<std::uint32_t, struct stat>>> changedStats_;
    std::vector<std::string> untrackedFiles_;
    std::atomic<bool> failed_{false};
};

/// A boolean setting with its default; none when it is set to something else (core.autocrlf = input).
std::optional<bool> setting(git_config* config, const char* name, bool fallback) {
    int value = 0;
    const int code = git_config_get_bool(&value, config, name);
    if (code == GIT_ENOTFOUND) {
        git_error_clear();
        return fallback;
    }
    if (code != 0) {
        git_error_clear();
        return std::nullopt;
    }
    return value != 0;
}

bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

/// Whether an attributes file outside the working tree may apply (libgit2's system and XDG places, the
/// repository's own, or one the configuration names).
bool hasOutsideAttributes(git_repository* repository, git_config* config) {
    git_buf configured = GIT_BUF_INIT;
    const bool named = git_config_get_path(&configured, config, "core.attributesfile") == 0;
    git_buf_dispose(&configured);
    git_error_clear();
    if (named || exists(std::string(git_repository_path(repository)) + "info/attributes")) {
        return true;
    }
    for (const auto& [level, name] :
         {std::pair(GIT_CONFIG_LEVEL_SYSTEM, "gitattributes"), std::pair(GIT_CONFIG_LEVEL_XDG, "attributes")}) {
        git_buf folders = GIT_BUF_INIT;
        if (git_libgit2_opts(GIT_OPT_GET_SEARCH_PATH, level, &folders) != 0) {
            git_error_clear();
            return true;
        }
        const std::string list(folders.ptr ? folders.ptr : "", folders.size);
        git_buf_dispose(&folders);
        std::size_t start = 0;
        while (start <= list.size()) {
            const auto end = std::min(list.find(GIT_PATH_LIST_SEPARATOR, start), list.size());
            if (end > start && exists(list.substr(start, end - start) + "/" + name)) {
                return true;
            }
            start = end + 1;
        }
    }
    return false;
}

std::optional<std::string> readWhole(int fd, std::size_t size) {
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const auto read = ::read(fd, bytes.data() + done, size - done);
        if (read <= 0) {
            return std::nullopt;
        }
        done += static_cast<std::size_t>(read);
    }
    return bytes;
}

/// HEAD's tree: none inside when HEAD names a branch without commits; none at all when it cannot be read.
std::optional<std::optional<OID>> headTreeID(git_repository* repository) {
    git_oid head;
    const int code = git_reference_name_to_id(&head, repository, "HEAD");
    if (code == GIT_ENOTFOUND || code == GIT_EUNBORNBRANCH) {
        git_error_clear();
        return std::optional<OID>();
    }
    git_commit* commit = nullptr;
    if (code != 0 || git_commit_lookup(&commit, repository, &head) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    const OID tree = makeOID(git_commit_tree_id(commit));
    git_commit_free(commit);
    return std::optional<OID>(tree);
}

/// Every file of the tree, in Git's order (which is the index's); none for a submodule or an unreadable tree.
std::optional<std::vector<HeadEntry>> headFiles(git_repository* repository, const std::optional<OID>& treeID) {
    std::vector<HeadEntry> files;
    if (!treeID) {
        return files;
    }
    git_tree* tree = nullptr;
    if (git_tree_lookup(&tree, repository, native(*treeID)) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    const std::unique_ptr<git_tree, decltype(&git_tree_free)> owned(tree, git_tree_free);
    const auto visit = [](const char* root, const git_tree_entry* entry, void* payload) -> int {
        auto& found = *static_cast<std::vector<HeadEntry>*>(payload);
        const auto mode = static_cast<std::uint32_t>(git_tree_entry_filemode(entry));
        if (mode == GIT_FILEMODE_TREE) {
            return 0;
        }
        if (mode != regularMode && mode != executableMode && mode != linkMode) {
            return -1;
        }
        found.push_back({std::string(root) + git_tree_entry_name(entry), makeOID(git_tree_entry_id(entry)), mode});
        return 0;
    };
    if (git_tree_walk(tree, GIT_TREEWALK_PRE, visit, &files) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    return files;
}

} // namespace

std::optional<std::vector<StatusList::Entry>> workingTreeStatus(git_repository* repository, WorkingTreeHashes& hashes,
                                                                bool renames) {
    const char* workdir = git_repository_workdir(repository);
    if (!workdir) {
        return std::nullopt;
    }
    git_config* rawConfig = nullptr;
    if (git_repository_config_snapshot(&rawConfig, repository) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    const std::unique_ptr<git_config, decltype(&git_config_free)> config(rawConfig, git_config_free);
    const auto ignoreCase = setting(rawConfig, "core.ignorecase", false);
    const auto autoCRLF = setting(rawConfig, "core.autocrlf", false);
    const auto symlinks = setting(rawConfig, "core.symlinks", true);
    const auto fileMode = setting(rawConfig, "core.filemode", true);
    if (ignoreCase != false || autoCRLF != false || symlinks != true || !fileMode ||
        hasOutsideAttributes(repository, rawConfig)) {
        return std::nullopt;
    }

    const std::string indexPath = std::string(git_repository_path(repository)) + "index";
    const Descriptor indexFile(open(indexPath.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat indexStat {};
    if (indexFile.get() < 0 || fstat(indexFile.get(), &indexStat) != 0 || !S_ISREG(indexStat.st_mode)) {
        return std::nullopt;
    }
    const auto bytes = readWhole(indexFile.get(), static_cast<std::size_t>(indexStat.st_size));
    const auto index = bytes ? IndexFile::parse(*bytes) : std::nullopt;
    if (!index || index->hasRequiredExtension) {
        return std::nullopt;
    }
    std::vector<std::pair<std::string, StatusList::Entry>> staged;
    const auto headTree = headTreeID(repository);
    if (!headTree) {
        return std::nullopt;
    }
    if (!*headTree || !index->rootTree || **headTree != *index->rootTree) {
        // The entries write another tree than HEAD's (or none): HEAD is compared entry by entry.
        const auto head = headFiles(repository, *headTree);
        auto changes = head ? stagedChanges(*index, *head) : std::nullopt;
        if (!changes) {
            return std::nullopt;
        }
        staged = std::move(*changes);
    }
    Scan scan(repository, hashes, *index, workdir, indexStat, *fileMode);
    std::optional<std::vector<StatusList::Entry>> entries;
    try {
        entries = scan.run(renames, std::move(staged));
    } catch (const Error&) {
        return std::nullopt; // a name libgit2 would refuse: its status says so in its own words
    }
    struct stat after {};
    if (!entries || stat(indexPath.c_str(), &after) != 0 || !sameStamp(after, indexStat)) {
        return std::nullopt; // the index changed meanwhile: libgit2 reads it afresh
    }
    return entries;
}

} // namespace quorvel::git::detail
