#include "git/detail/WorkingTreeStatus.hpp"

#include <fcntl.h>
#include <sched.h>
#include <strings.h>
#include <sys/resource.h>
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
#include <future>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "foundation/Digest.hpp"
#include "foundation/PrefaultedAllocator.hpp"
#include "git/Error.hpp"
#include "git/detail/AttributeView.hpp"
#include "git/detail/DeltaSides.hpp"
#include "git/detail/IgnoreRules.hpp"
#include "git/detail/IndexFile.hpp"
#include "git/detail/IndexStamp.hpp"
#include "git/detail/Native.hpp"
#include "git/detail/Paths.hpp"
#include "git/detail/StagedRenames.hpp"
#include "git/detail/UnreadableFiles.hpp"
#include "git/detail/UntrackedFolder.hpp"
#include "git/detail/WholeIndex.hpp"

namespace quorvel::git::detail {

namespace {

using StatusBits = StatusList::EntryFlags;
using DeltaStatus = Diff::Delta::Status;

constexpr std::uint32_t regularMode = 0100644;
constexpr std::uint32_t executableMode = 0100755;
constexpr std::uint32_t linkMode = 0120000;
constexpr std::uint32_t gitlinkMode = 0160000;
constexpr std::uint32_t fileTypeMask = 0170000;
constexpr std::uint16_t stageMask = 0x3000;
constexpr std::uint16_t assumeValidFlag = 0x8000;
constexpr std::size_t entriesPerTask = 512;
constexpr std::size_t hashBlockSize = std::size_t{1} << 18;
constexpr std::size_t listingBufferSize = std::size_t{1} << 16;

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

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return (x | 0x20) == (y | 0x20); });
}

/// Whether an index path names a file libgit2 would accept: relative, no empty, "." or ".." component, no ".git"
/// in any case. `attributes` tells whether a component is an attributes file (whose filters the hashing applies).
bool isPlainPath(std::string_view path, bool& attributes) {
    if (path.empty() || path.front() == '/' || path.back() == '/') {
        return false;
    }
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = std::min(path.find('/', start), path.size());
        const auto component = path.substr(start, slash - start);
        if (component.empty() || component == "." || component == ".." || equalsIgnoringCase(component, ".git")) {
            return false;
        }
        attributes = attributes || component == ".gitattributes";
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

/// How many folders the pass keeps open at once: a share of the descriptors the process may hold, so that the
/// rest of the program never runs out of them because of a status.
std::size_t folderBudget() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 65536;
    }
    return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur) / 4, 64, 65536);
}

/// The names of one folder's tracked files, looked up in the order the folder lists them (hashed, not sorted).
/// A slot keeps part of its name's hash beside the position, so that a probe reads a name only when they match.
class NameTable {
public:
    explicit NameTable(std::span<const std::string_view> names) : names_(names) {
        std::size_t size = 16;
        while (size < names.size() * 2) {
            size <<= 1;
        }
        slots_.assign(size, Slot{});
        mask_ = size - 1;
        for (std::uint32_t i = 0; i < names.size(); ++i) {
            const auto hash = NameTable::hash(names[i]);
            auto slot = hash & mask_;
            while (slots_[slot].position != 0) {
                slot = (slot + 1) & mask_;
            }
            slots_[slot] = {static_cast<std::uint32_t>(hash >> 32), i + 1};
        }
    }

    static std::size_t hash(std::string_view name) { return std::hash<std::string_view>{}(name); }

    /// Asks for the slot where the name of hash `hash` starts its probe, ahead of find().
    void fetch(std::size_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }

    /// The position of the first name whose slot matches `hash`, its name unread; none when `hash` has no name.
    /// A guess for find(), made for a whole batch before any name is compared.
    std::optional<std::uint32_t> guess(std::size_t hash) const {
        const auto check = static_cast<std::uint32_t>(hash >> 32);
        for (auto slot = hash & mask_; slots_[slot].position != 0; slot = (slot + 1) & mask_) {
            if (slots_[slot].check == check) {
                return slots_[slot].position - 1;
            }
        }
        return std::nullopt;
    }

    /// Asks for the name at `position` (its view, then its bytes), ahead of comparing it.
    void fetchName(std::uint32_t position) const { __builtin_prefetch(&names_[position]); }
    void fetchNameBytes(std::uint32_t position) const { __builtin_prefetch(names_[position].data()); }

    /// The position of `name`, whose hash is `hash` and whose guess() is `guessed`, in the names; none when it is
    /// not there.
    std::optional<std::uint32_t> find(std::string_view name, std::size_t hash,
                                      std::optional<std::uint32_t> guessed) const {
        if (!guessed) {
            return std::nullopt;
        }
        return names_[*guessed] == name ? guessed : find(name, hash);
    }

    /// The position of `name`, whose hash is `hash`, in the names; none when it is not there.
    std::optional<std::uint32_t> find(std::string_view name, std::size_t hash) const {
        const auto check = static_cast<std::uint32_t>(hash >> 32);
        for (auto slot = hash & mask_; slots_[slot].position != 0; slot = (slot + 1) & mask_) {
            if (slots_[slot].check == check && names_[slots_[slot].position - 1] == name) {
                return slots_[slot].position - 1;
            }
        }
        return std::nullopt;
    }

private:
    struct Slot {
        std::uint32_t check = 0;
        std::uint32_t position = 0; ///< one past the name's, 0 for an empty slot
    };
    std::span<const std::string_view> names_;
    std::vector<Slot, PrefaultedAllocator<Slot>> slots_;
    std::size_t mask_ = 0;
};

struct Folder {
    std::string_view path; ///< "" for the top, else without a trailing slash (a view into the index's paths)
    std::size_t parent = 0;
    std::string_view name;
    std::vector<std::uint32_t> files;      ///< index entries directly inside, in the index's order
    std::vector<std::string_view> names;   ///< their names, in the same order
    std::vector<bool> anyType;             ///< per name: a submodule, whose folder is what the index holds
    std::vector<std::string_view> folders; ///< names of the folders inside that hold tracked files
    std::unordered_map<std::string_view, std::size_t> children; ///< those folders, by name
    Descriptor descriptor;
    bool missing = false;
    bool barred = false;   ///< may not be searched, or lies below one that may not: Git shows none of its files
    bool unlisted = false; ///< may be searched, not listed (its descriptor only looks names up): no untracked names
    struct Untracked {
        std::string name;
        unsigned char type;
    };
    std::vector<Untracked> untracked;
    bool ignored = false;               ///< the folder matches an ignore rule: nothing untracked below counts
    const IgnoreScope* scope = nullptr; ///< the ignore files in force inside
};

enum class EntryState : std::uint8_t { clean, changed, deleted, intended };

/// A file of HEAD's tree, by its full path.
struct HeadEntry {
    std::string path;
    OID oid;
    std::uint32_t mode = 0;
};

StatusList::Entry stagedEntry(std::string_view path, std::uint32_t bits, DeltaStatus status, const OID& headID,
                              const OID& indexID, bool old, bool present) {
    const auto relative = relativePath(std::string(path).c_str());
    return StatusList::Entry{
        {bits},
        Diff::FileDelta{status, 0, DiffFile{headID, relative}, DiffFile{indexID, relative}, old, present},
        std::nullopt};
}

bool isIntentToAdd(const IndexFile::Entry& entry) {
    return (entry.flags & indexExtendedFlag) != 0 && (entry.extendedFlags & indexIntentToAddFlag) != 0;
}

/// The one rule of what libgit2's status answers (git/detail/STATUS.md): a conflicted path (any stage but 0) and a
/// submodule. Every other entry, and every path only in HEAD or the working tree, is this pass's.
bool answeredByLibgit2(const IndexFile::Entry& entry) {
    return (entry.flags & stageMask) != 0 || entry.mode == gitlinkMode;
}

bool isSkipWorktree(const IndexFile::Entry& entry) {
    return (entry.flags & indexExtendedFlag) != 0 && (entry.extendedFlags & indexSkipWorktreeFlag) != 0;
}

/// The HEAD-to-index deltas, by path, as Git lists them with type changes: an entry only intended to be added is
/// not in the index for this side, and the paths libgit2 compares (`skipped`) are left out. `paired` says that
/// additions and deletions meet (renames to pair).
StagedEntries stagedChanges(const IndexFile& index, const std::vector<HeadEntry>& head,
                            const std::unordered_set<std::string_view>& skipped, bool& paired) {
    StagedEntries staged;
    bool added = false;
    bool deleted = false;
    std::size_t h = 0;
    std::size_t i = 0;
    while (h < head.size() || i < index.entries.size()) {
        if (h < head.size() && skipped.contains(head[h].path)) {
            ++h;
            continue;
        }
        if (i < index.entries.size() && skipped.contains(index.path(index.entries[i]))) {
            ++i;
            continue;
        }
        if (i < index.entries.size() && isIntentToAdd(index.entries[i])) {
            const auto path = index.path(index.entries[i]);
            if (h < head.size() && head[h].path == path) {
                // Out of the index, then intended again: deleted on this side, the index side named by the
                // entry's id, which the staging finds there.
                deleted = true;
                staged.emplace_back(path, stagedEntry(path, StatusBits::indexDeleted, DeltaStatus::deleted, head[h].oid,
                                                      index.entries[i].oid, true, false));
                ++h;
            }
            ++i;
            continue;
        }
        const auto* entry = i < index.entries.size() ? &index.entries[i] : nullptr;
        const auto indexPath = entry ? index.path(*entry) : std::string_view();
        const int order = h == head.size() ? 1 : !entry ? -1 : std::string_view(head[h].path).compare(indexPath);
        if (order < 0) {
            deleted = true;
            staged.emplace_back(head[h].path, stagedEntry(head[h].path, StatusBits::indexDeleted, DeltaStatus::deleted,
                                                          head[h].oid, OID(), true, false));
            ++h;
        } else if (order > 0) {
            added = true;
            staged.emplace_back(indexPath, stagedEntry(indexPath, StatusBits::indexNew, DeltaStatus::added, OID(),
                                                       entry->oid, false, true));
            ++i;
        } else {
            if (head[h].oid != entry->oid || head[h].mode != entry->mode) {
                // A file, a link and a submodule are three types; an executable file is a file.
                const bool typeChanged = (head[h].mode & fileTypeMask) != (entry->mode & fileTypeMask);
                staged.emplace_back(indexPath,
                                    stagedEntry(indexPath,
                                                typeChanged ? StatusBits::indexTypeChanged : StatusBits::indexModified,
                                                typeChanged ? DeltaStatus::typeChange : DeltaStatus::modified,
                                                head[h].oid, entry->oid, true, true));
            }
            ++h;
            ++i;
        }
    }
    paired = added && deleted;
    return staged;
}

/// libgit2's pairing of staged additions with deletions into renames, taken where it pairs an addition and a
/// deletion of `staged`; `staged` unchanged when libgit2 cannot read the index (a split or sparse one).
void pairStagedRenames(git_repository* repository, StagedEntries& staged, const IndexFile& index) {
    git_status_options options;
    if (git_status_options_init(&options, GIT_STATUS_OPTIONS_VERSION) != 0) {
        git_error_clear();
        return;
    }
    options.show = GIT_STATUS_SHOW_INDEX_ONLY;
    options.flags = GIT_STATUS_OPT_EXCLUDE_SUBMODULES | GIT_STATUS_OPT_DISABLE_PATHSPEC_MATCH |
                    GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX;
    git_status_list* list = nullptr;
    if (git_status_list_new(&list, repository, &options) != 0) {
        git_error_clear();
        return;
    }
    const std::unique_ptr<git_status_list, decltype(&git_status_list_free)> owned(list, git_status_list_free);
    std::unordered_map<std::string_view, std::size_t> byPath;
    for (std::size_t k = 0; k < staged.size(); ++k) {
        byPath.emplace(staged[k].first, k);
    }
    std::unordered_set<std::string_view> intended;
    for (const auto& entry : index.entries) {
        if (isIntentToAdd(entry)) {
            intended.insert(index.path(entry));
        }
    }
    std::vector<bool> dropped(staged.size(), false);
    StagedEntries renames;
    for (std::size_t k = 0; k < git_status_list_entrycount(list); ++k) {
        const git_status_entry* found = git_status_byindex(list, k);
        if (!found->head_to_index || (found->status & GIT_STATUS_INDEX_RENAMED) == 0) {
            continue;
        }
        const std::string_view from(found->head_to_index->old_file.path);
        const std::string_view to(found->head_to_index->new_file.path);
        const auto source = byPath.find(from);
        const auto target = byPath.find(to);
        if (intended.contains(to) || source == byPath.end() || target == byPath.end() ||
            staged[source->second].second.x->status != DeltaStatus::deleted ||
            staged[target->second].second.x->status != DeltaStatus::added) {
            continue;
        }
        dropped[source->second] = true;
        dropped[target->second] = true;
        auto x = fileDelta(*found->head_to_index, {});
        renames.emplace_back(std::string(to), StatusList::Entry{{static_cast<std::uint32_t>(found->status) &
                                                                 (StatusBits::indexRenamed | StatusBits::indexModified |
                                                                  StatusBits::indexTypeChanged)},
                                                                std::move(x),
                                                                std::nullopt});
    }
    StagedEntries result;
    for (std::size_t k = 0; k < staged.size(); ++k) {
        if (!dropped[k]) {
            result.push_back(std::move(staged[k]));
        }
    }
    for (auto& rename : renames) {
        result.push_back(std::move(rename));
    }
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    staged = std::move(result);
}

/// The id of a blob of `size` bytes read from `fd` in blocks; none when the file does not hold `size` bytes.
std::optional<OID> hashDescriptor(int fd, std::uint64_t size) {
    Digest digest(Digest::Algorithm::sha1);
    digest.update("blob " + std::to_string(size) + std::string(1, '\0'));
    std::vector<char> block(static_cast<std::size_t>(std::min<std::uint64_t>(size + 1, hashBlockSize)));
    std::uint64_t done = 0;
    while (true) {
        const auto read = ::read(fd, block.data(), block.size());
        if (read < 0) {
            return std::nullopt;
        }
        if (read == 0) {
            break;
        }
        done += static_cast<std::uint64_t>(read);
        if (done > size) {
            return std::nullopt; // grew meanwhile
        }
        digest.update(std::string_view(block.data(), static_cast<std::size_t>(read)));
    }
    if (done != size) {
        return std::nullopt; // shrank meanwhile
    }
    const auto bytes = digest.finish();
    OID oid;
    std::copy(bytes.begin(), bytes.end(), oid.bytes().begin());
    return oid;
}

struct ScanSettings {
    bool fileMode = true;
    bool symlinks = true;        ///< core.symlinks: false keeps a link entry whose file is a regular one a link
    bool filtered = false;       ///< attributes or the configuration may filter what is hashed
    bool sparseCheckout = false; ///< a skip-worktree file found present counts as an ordinary one
    bool hashUntracked = false;
    bool ignoreCase = false;   ///< core.ignorecase: a name the index holds in another case is no untracked file
    bool stagedRenames = true; ///< status.renames / diff.renames: staged additions and deletions paired
};

class Scan {
public:
    Scan(git_repository* repository, WorkingTreeHashes& hashes, const IndexFile& index, std::string root,
         const struct stat& indexStat, const ScanSettings& settings, const IgnoreRules& rules,
         IndexCache* indexCache = nullptr)
        : repository_(repository), hashes_(hashes), index_(index), root_(std::move(root)), indexStat_(indexStat),
          settings_(settings), rules_(rules), indexCache_(indexCache) {}

    /// Compares the working tree with the index; false when the entries are left to libgit2.
    bool compare() {
        if (!buildFolders() || !openFolders()) {
            return false;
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
            return false;
        }
        if (settings_.ignoreCase) {
            std::erase_if(untrackedFiles_, [this](const std::string& path) { return tracked(path, false); });
        }

        auto& hashed = hashed_;
        std::vector<std::uint32_t> deleted;
        for (std::uint32_t i = 0; i < states_.size(); ++i) {
            if (states_[i] == EntryState::deleted) {
                deleted.push_back(i);
            }
        }
        for (auto& chunk : changedStats_) {
            std::move(chunk.begin(), chunk.end(), std::back_inserter(hashed));
        }
        const auto tracked = hashed.size();
        for (auto& path : untrackedFiles_) {
            hashed.push_back({std::move(path), std::nullopt, std::nullopt, {}, 0});
        }
        if (!hashAll(hashed, settings_.hashUntracked ? hashed.size() : tracked)) {
            return false;
        }

        auto& entries = found_;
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
                // A nested repository ("sm/") joins the staged deletion of a submodule of its name.
                const auto key = std::string_view(item.path).substr(0, item.path.size() - item.path.ends_with('/'));
                entries.emplace_back(key, StatusList::Entry{{StatusBits::workingTreeNew},
                                                            std::nullopt,
                                                            delta(DeltaStatus::untracked, OID(), item.path,
                                                                  item.oid.value_or(OID()), false, true)});
                continue;
            }
            const auto& entry = index_.entries[*item.entry];
            if (states_[*item.entry] == EntryState::intended) {
                // New in the working tree alone: the index holds the name with the empty blob's id.
                entries.emplace_back(item.path, StatusList::Entry{{StatusBits::workingTreeNew},
                                                                  std::nullopt,
                                                                  delta(DeltaStatus::added, entry.oid, item.path,
                                                                        item.oid.value_or(OID()), false, true)});
                continue;
            }
            // As Git's ce_mode_from_stat: without links, a regular file stands for the link entry.
            const bool linkAsFile = !settings_.symlinks && entry.mode == linkMode && item.mode != linkMode &&
                                    item.info && S_ISREG(item.info->st_mode);
            const auto itemMode = linkAsFile ? linkMode : item.mode;
            const bool typeChanged = (entry.mode == linkMode) != (itemMode == linkMode);
            const auto mode = settings_.fileMode || typeChanged ? itemMode : entry.mode;
            // As Git, a size other than the index's is a change without a look at the content (which a filter
            // may still turn into the same blob); a zero size in the index says nothing (a racy entry's).
            const bool resized =
                entry.size != 0 && item.info && static_cast<std::uint32_t>(item.info->st_size) != entry.size;
            if (!typeChanged && !resized && item.oid == entry.oid && mode == entry.mode) {
                continue; // only its stat data or its time stamp differed
            }
            entries.emplace_back(
                item.path,
                StatusList::Entry{{typeChanged ? StatusBits::workingTreeTypeChanged : StatusBits::workingTreeModified},
                                  std::nullopt,
                                  delta(typeChanged ? DeltaStatus::typeChange : DeltaStatus::modified, entry.oid,
                                        item.path, item.oid.value_or(OID()), true, true)});
        }
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return true;
    }

    /// The entries compare() found, each file's staged delta (`staged`, sorted by path) joined with its
    /// working-tree one.
    WorkingTreeStatus result(StagedEntries staged) {
        WorkingTreeStatus result;
        result.libgit2Paths = std::move(libgit2Paths_);
        result.entries.reserve(found_.size() + staged.size());
        auto next = staged.begin();
        for (auto& [path, entry] : found_) {
            for (; next != staged.end() && next->first < path; ++next) {
                result.entries.push_back(std::move(next->second));
            }
            if (next != staged.end() && next->first == path) {
                entry.status.rawValue |= next->second.status.rawValue;
                entry.x = std::move(next->second.x);
                ++next;
            }
            result.entries.push_back(std::move(entry));
        }
        for (; next != staged.end(); ++next) {
            result.entries.push_back(std::move(next->second));
        }
        return result;
    }

private:
    struct Hashed {
        std::string path;
        std::optional<std::uint32_t> entry;
        std::optional<struct stat> info;
        std::optional<OID> oid; ///< none until hashed (a changed entry, by the task that found it, if unfiltered)
        std::uint32_t mode = 0;
        bool unreadable = false; ///< its permissions deny reading it: changed, with no id, as Git takes it
    };

    /// Asks for the entries and names a loop over the index reaches soon: the index is larger than the caches,
    /// and the stat calls between two entries evict it.
    void fetchAhead(std::size_t i, std::size_t end) const {
        constexpr std::size_t ahead = 8;
        if (i + 2 * ahead < end) {
            // An entry spans two cache lines as often as not; its fields are read from both.
            const auto* entry = reinterpret_cast<const char*>(&index_.entries[i + 2 * ahead]);
            __builtin_prefetch(entry);
            __builtin_prefetch(entry + sizeof(IndexFile::Entry) - 1);
        }
        if (i + ahead < end) {
            // The path is read from its end (its base name) as well as from its start.
            const auto& entry = index_.entries[i + ahead];
            __builtin_prefetch(index_.paths.data() + entry.pathOffset);
            __builtin_prefetch(index_.paths.data() + entry.pathOffset + entry.pathLength);
        }
    }

    /// The folders that hold tracked files, each after its parent, built without recursion however deep a path
    /// is; false when a path, the order or the number of folders is unusual.
    bool buildFolders() {
        folders_.emplace_back();
        const auto budget = folderBudget();
        entryFolder_.assign(index_.entries.size(), 0);
        bool attributes = false;
        std::string_view previous;
        std::uint16_t previousStage = 0;
        // The index's order keeps a folder's files together: most entries lie in the folder of the one before.
        std::string_view previousFolder;
        std::size_t previousFolderIndex = 0;
        for (std::uint32_t i = 0; i < index_.entries.size(); ++i) {
            fetchAhead(i, index_.entries.size());
            const auto& entry = index_.entries[i];
            const auto path = index_.path(entry);
            const auto stage = static_cast<std::uint16_t>(entry.flags & stageMask);
            const bool gitlink = entry.mode == gitlinkMode;
            if (!gitlink && entry.mode != regularMode && entry.mode != executableMode && entry.mode != linkMode) {
                return false;
            }
            if (i > 0 && (previous > path || (previous == path && previousStage >= stage))) {
                return false;
            }
            const auto lastSlash = path.rfind('/');
            const auto folderPath = path.substr(0, lastSlash == std::string_view::npos ? 0 : lastSlash);
            const bool sameFolder = i > 0 && folderPath == previousFolder && !path.empty() && path.front() != '/';
            // The folders of the path were checked with the entry before when it lay in the same folder.
            if (!isPlainPath(sameFolder ? path.substr(lastSlash + 1) : path, attributes)) {
                return false;
            }
            if (answeredByLibgit2(entry)) {
                libgit2Paths_.emplace(path);
            }
            const bool repeated = i > 0 && previous == path;
            previous = path;
            previousStage = stage;
            if (repeated) {
                entryFolder_[i] = entryFolder_[i - 1];
                continue; // another stage of the same path
            }
            std::size_t folder = 0;
            std::size_t start = 0;
            if (sameFolder) {
                folder = previousFolderIndex;
                start = lastSlash + 1;
            }
            for (auto slash = path.find('/', start); slash != std::string_view::npos; slash = path.find('/', start)) {
                const auto name = path.substr(start, slash - start);
                auto& parent = folders_[folder];
                if (const auto found = parent.children.find(name); found != parent.children.end()) {
                    folder = found->second;
                } else {
                    if (folders_.size() >= budget) {
                        return false; // more folders than this pass keeps open: libgit2's work
                    }
                    const auto index = folders_.size();
                    auto& created = folders_.emplace_back();
                    created.path = path.substr(0, slash);
                    created.parent = folder;
                    created.name = name;
                    folders_[folder].children.emplace(name, index);
                    folders_[folder].folders.push_back(name);
                    folder = index;
                }
                start = slash + 1;
            }
            previousFolder = folderPath;
            previousFolderIndex = folder;
            entryFolder_[i] = static_cast<std::uint32_t>(folder);
            folders_[folder].files.push_back(i);
            folders_[folder].names.push_back(path.substr(start));
            folders_[folder].anyType.push_back(gitlink);
        }
        attributes_ = attributes;
        for (auto& folder : folders_) {
            std::sort(folder.folders.begin(), folder.folders.end());
            // The names of a folder's files come in the index's order, which sorts them.
            for (const auto name : folder.folders) {
                if (std::binary_search(folder.names.begin(), folder.names.end(), name)) {
                    return false; // a file and a folder of one name: a damaged index
                }
            }
        }
        return true;
    }

    /// Opens every folder without following links; a missing folder, or a file or link in its place, has no
    /// tracked file (Git looks at a link, not through it).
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
            if (parent.missing || parent.barred) {
                folder.missing = parent.missing;
                folder.barred = parent.barred;
                continue;
            }
            const std::string name(folder.name);
            struct stat info {};
            if (fstatat(parent.descriptor.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == EACCES) {
                    folder.barred = true;
                    continue;
                }
                if (errno != ENOENT) {
                    return false;
                }
                folder.missing = true;
                continue;
            }
            if (!S_ISDIR(info.st_mode)) {
                folder.missing = true;
                continue;
            }
            // Git lists no folder below one it cannot list.
            folder.unlisted = parent.unlisted;
            folder.descriptor = Descriptor(
                openat(parent.descriptor.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (folder.descriptor.get() < 0 && errno == EACCES) {
                folder.unlisted = true; // as Git, which warns that it cannot open it
                folder.descriptor = Descriptor(
                    openat(parent.descriptor.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            }
            if (folder.descriptor.get() < 0) {
                return false;
            }
        }
        return true;
    }

    /// Git's stat comparison (ie_match_stat), kept strict: anything that differs, and any file changed in the
    /// second of the index file's own time or later (racily clean), is hashed. Entries marked assume-unchanged,
    /// and skip-worktree ones (unless a sparse checkout finds their file present), are not looked at.
    void compareEntries(std::size_t begin, std::size_t end, std::vector<Hashed>& changed) {
        // An attributes file only the listing finds turns filters on later: hashAll() then hashes again.
        const bool unfiltered = !settings_.filtered && !attributes_;
        const auto found = [&](std::size_t i, const struct stat& info, int folder, const char* name) {
            auto& item = changed.emplace_back(
                Hashed{std::string(index_.path(index_.entries[i])), static_cast<std::uint32_t>(i), info, {}, 0});
            if (unfiltered) {
                item.oid = hash(item.path, info, folder, name);
                if (!item.oid) {
                    item.unreadable = readingDenied(folder, name);
                    failed_ = failed_ || !item.unreadable;
                }
            }
        };
        // A descriptor of the task's own: threads looking through one shared descriptor contend for its count.
        Descriptor own;
        auto ownFolder = folders_.size();
        for (auto i = begin; i < end; ++i) {
            fetchAhead(i, end);
            const auto& entry = index_.entries[i];
            if ((entry.flags & assumeValidFlag) != 0 || answeredByLibgit2(entry)) {
                continue;
            }
            const bool skipped = isSkipWorktree(entry);
            if (skipped && !settings_.sparseCheckout) {
                continue;
            }
            const bool intended = isIntentToAdd(entry);
            const auto& folder = folders_[entryFolder_[i]];
            const auto gone = [&] {
                if (!skipped) {
                    states_[i] = EntryState::deleted;
                }
            };
            if (folder.missing) {
                gone();
                continue;
            }
            if (folder.barred) {
                continue; // Git cannot look at it either, and shows no row
            }
            // The entry's base name follows its folder's path, which the folder table knows.
            const auto base = index_.path(entry).substr(folder.path.empty() ? 0 : folder.path.size() + 1);
            if (base.size() > NAME_MAX) {
                failed_ = true;
                continue;
            }
            const char* name = base.data(); // the index's paths end in a NUL
            if (entryFolder_[i] != ownFolder) {
                own = Descriptor(openat(folder.descriptor.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                ownFolder = entryFolder_[i];
            }
            const int at = own.get() >= 0 ? own.get() : folder.descriptor.get();
            struct stat info; // NOLINT(cppcoreguidelines-pro-type-member-init): filled by fstatat, read only then
            if (fstatat(at, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT || errno == ENOTDIR) {
                    gone();
                } else if (errno != EACCES) {
                    failed_ = true;
                }
                continue;
            }
            if (S_ISDIR(info.st_mode)) {
                // Its folder shows as untracked, as Git lists it. A skip-worktree entry counts as present too (a
                // sparse checkout takes any name found there for its file): deleted.
                states_[i] = EntryState::deleted;
                continue;
            }
            if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
                // A pipe, socket or device is the file to Git, changed; never opened (a pipe would block).
                states_[i] = intended ? EntryState::intended : EntryState::changed;
                changed.push_back(Hashed{std::string(index_.path(entry)), static_cast<std::uint32_t>(i), info, {}, 0});
                continue;
            }
            if (intended) {
                states_[i] = EntryState::intended;
                found(i, info, at, name);
                continue;
            }
            // Without links (core.symlinks=false), a link is checked out as a regular file holding its target.
            const bool linkAsFile = !settings_.symlinks && entry.mode == linkMode && S_ISREG(info.st_mode);
            if ((entry.mode == linkMode) != S_ISLNK(info.st_mode) && !linkAsFile) {
                states_[i] = EntryState::changed;
                found(i, info, at, name);
                continue;
            }
            const bool executable = S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR) != 0;
            const bool modeDiffers =
                settings_.fileMode && entry.mode != linkMode && executable != (entry.mode == executableMode);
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
                found(i, info, at, name);
            }
        }
    }

    /// The names in a folder that the index does not hold as they are on disk; those of the last status when the
    /// folder has not changed since.
    void listFolder(Folder& folder) {
        if (folder.missing || folder.barred || folder.unlisted) {
            return;
        }
        struct stat before {};
        timespec readAt{};
        const bool cached =
            indexCache_ && clock_gettime(CLOCK_REALTIME, &readAt) == 0 && fstat(folder.descriptor.get(), &before) == 0;
        if (cached) {
            if (auto known = indexCache_->listing(index_, folder.path, before)) {
                for (auto& item : known->names) {
                    folder.untracked.push_back({std::move(item.name), item.type});
                }
                if (known->attributes) {
                    attributes_ = true;
                }
                return;
            }
        }
        bool sawAttributes = false;
        // A descriptor of its own, for an offset of its own.
        const Descriptor own(openat(folder.descriptor.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (own.get() < 0) {
            failed_ = true;
            return;
        }
        const NameTable files(folder.names);
        // The file system lists names in an order of its own, unrelated to the index's: each step of the lookups
        // is taken for a whole batch, its memory fetched, before the next, so that they do not wait on memory one
        // by one.
        struct Listed {
            const char* name;
            std::size_t length;
            unsigned char type;
            std::size_t hash;
            std::optional<std::uint32_t> guess;
        };
        std::vector<char> buffer(listingBufferSize);
        std::vector<Listed> batch;
        while (true) {
            const auto size = getdents64(own.get(), buffer.data(), buffer.size());
            if (size < 0) {
                failed_ = true;
                return;
            }
            if (size == 0) {
                break;
            }
            batch.clear();
            for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
                const auto* item = reinterpret_cast<const dirent64*>(buffer.data() + at);
                at += item->d_reclen;
                const auto length = std::strlen(item->d_name);
                const auto hash = NameTable::hash({item->d_name, length});
                files.fetch(hash);
                batch.push_back({item->d_name, length, item->d_type, hash, std::nullopt});
            }
            for (auto& item : batch) {
                item.guess = files.guess(item.hash);
                if (item.guess) {
                    files.fetchName(*item.guess);
                }
            }
            for (const auto& item : batch) {
                if (item.guess) {
                    files.fetchNameBytes(*item.guess);
                }
            }
            for (const auto& item : batch) {
                const std::string_view name(item.name, item.length);
                if (name == "." || name == ".." || isGitName(name, settings_.ignoreCase)) {
                    continue; // never listed, nested repository or not
                }
                if (name == ".gitattributes") {
                    attributes_ = true;
                    sawAttributes = true;
                }
                unsigned char type = item.type;
                const auto file = files.find(name, item.hash, item.guess);
                const bool subfolder = !file && std::binary_search(folder.folders.begin(), folder.folders.end(), name);
                if (file && folder.anyType[*file]) {
                    continue; // a submodule's folder
                }
                if ((file || subfolder) && type != DT_UNKNOWN && (type == DT_DIR) == subfolder) {
                    continue; // as the index has it; files are compared by their entries
                }
                if (type == DT_UNKNOWN) {
                    struct stat info {};
                    if (fstatat(own.get(), item.name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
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
        if (cached) {
            IndexCache::Listing listing;
            listing.attributes = sawAttributes;
            for (const auto& item : folder.untracked) {
                listing.names.push_back({item.name, item.type});
            }
            indexCache_->rememberListing(index_, folder.path, before, readAt, std::move(listing));
        }
    }

    /// The untracked files to list: not ignored, in tracked folders or below untracked ones. The folders are
    /// judged parents first, each by the ignore files of the folders above it, as Git judges them.
    bool collectUntracked() {
        for (std::size_t i = 0; i < folders_.size(); ++i) {
            auto& folder = folders_[i];
            if (folder.missing || folder.barred) {
                continue;
            }
            if (i > 0) {
                const auto& parent = folders_[folder.parent];
                folder.scope = parent.scope;
                folder.ignored = parent.ignored || rules_.ignores(folder.path, true, parent.scope);
            }
            if (folder.ignored) {
                continue; // nor are the ignore files of an ignored folder read
            }
            const auto shown =
                folder.path.empty() ? std::string(".gitignore") : std::string(folder.path) + "/.gitignore";
            auto text = readIgnoreFile(folder.descriptor.get(), ".gitignore", shown);
            if (!text) {
                text = ignoreFileOutsideTheCheckout(folder);
            }
            if (text) {
                patterns_.push_back(
                    IgnorePatterns::parse(*text, folder.path.empty() ? std::string() : std::string(folder.path) + "/"));
                if (!patterns_.back().empty()) {
                    folder.scope = &scopes_.emplace_back(IgnoreScope{&patterns_.back(), folder.scope});
                }
            }
            for (const auto& item : folder.untracked) {
                auto path = folder.path.empty() ? item.name : std::string(folder.path) + "/" + item.name;
                if (item.type == DT_REG || item.type == DT_LNK) {
                    if (!rules_.ignores(path, false, folder.scope)) {
                        untrackedFiles_.push_back(std::move(path));
                    }
                } else if (item.type == DT_DIR && (tracked(path, true) || !rules_.ignores(path, true, folder.scope))) {
                    listUntrackedFolder(folders_[0].descriptor.get(), std::move(path), folder.scope, rules_,
                                        untrackedFiles_, settings_.ignoreCase);
                }
                // Sockets, pipes and devices are not files Git lists.
            }
        }
        return !failed_;
    }

    /// The text of the folder's ignore file that a sparse checkout left out of the working tree, which Git reads
    /// from the index; none when the index holds no such file or it is not left out.
    std::optional<std::string> ignoreFileOutsideTheCheckout(const Folder& folder) const {
        const auto name = std::lower_bound(folder.names.begin(), folder.names.end(), std::string_view(".gitignore"));
        if (name == folder.names.end() || *name != ".gitignore") {
            return std::nullopt;
        }
        const auto& entry = index_.entries[folder.files[static_cast<std::size_t>(name - folder.names.begin())]];
        if (!isSkipWorktree(entry) || (entry.flags & stageMask) != 0) {
            return std::nullopt;
        }
        git_blob* blob = nullptr;
        if (git_blob_lookup(&blob, repository_, native(entry.oid)) != 0) {
            git_error_clear();
            return std::nullopt;
        }
        std::string text(static_cast<const char*>(git_blob_rawcontent(blob)),
                         static_cast<std::size_t>(git_blob_rawsize(blob)));
        git_blob_free(blob);
        return text;
    }

    /// Whether the index holds the file, or a file below the folder, in another case of its letters, which Git
    /// under core.ignorecase takes for the same (a folder it then lists without asking the ignore rules).
    bool tracked(std::string_view path, bool isFolder) {
        if (!settings_.ignoreCase) {
            return false;
        }
        if (foldedFiles_.empty()) {
            for (const auto& entry : index_.entries) {
                foldedFiles_.insert(caseFolded(index_.path(entry)));
            }
            for (const auto& folder : folders_) {
                foldedFolders_.insert(caseFolded(folder.path));
            }
        }
        return (isFolder ? foldedFolders_ : foldedFiles_).contains(caseFolded(path));
    }

    /// Hashes the first `count` items: on several threads in blocks, or through libgit2's filters on this thread
    /// when attributes or the configuration may filter them.
    bool hashAll(std::vector<Hashed>& hashed, std::size_t count) {
        const bool filtered = settings_.filtered || attributes_;
        const auto modeOf = [](const struct stat& info) {
            return S_ISLNK(info.st_mode) ? linkMode : (info.st_mode & S_IXUSR) != 0 ? executableMode : regularMode;
        };
        std::vector<std::size_t> pending;
        for (std::size_t i = 0; i < count; ++i) {
            if ((hashed[i].oid && !filtered) || hashed[i].unreadable) {
                hashed[i].mode = modeOf(*hashed[i].info); // hashed as it was found
            } else {
                pending.push_back(i);
            }
        }
        runParallel(pending.size(), pending.size() * 50, failed_, [&](std::size_t k) {
            auto& item = hashed[pending[k]];
            struct stat info {};
            if (item.info) {
                info = *item.info;
            } else if (lstat((root_ + item.path).c_str(), &info) != 0) {
                failed_ = true;
                return;
            }
            item.mode = modeOf(info);
            if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
                return; // nothing Git reads: no id
            }
            if (filtered && !S_ISLNK(info.st_mode)) {
                return; // below, on this thread
            }
            if (item.oid) {
                return; // a link, hashed as it was found
            }
            // A tracked file is opened in the folder its stat data came from, which spares walking its whole path.
            const auto slash = item.path.rfind('/');
            const bool inFolder = item.entry && !folders_[entryFolder_[*item.entry]].missing;
            const int folder = inFolder ? folders_[entryFolder_[*item.entry]].descriptor.get() : AT_FDCWD;
            const auto name =
                inFolder ? item.path.substr(slash == std::string::npos ? 0 : slash + 1) : root_ + item.path;
            if (const auto oid = hash(item.path, info, folder, name.c_str())) {
                item.oid = *oid;
            } else if (readingDenied(folder, name.c_str())) {
                item.unreadable = true;
            } else {
                failed_ = true;
            }
        });
        if (failed_) {
            return false;
        }
        if (filtered) {
            auto view = attributeView(repository_, stagedAttributes());
            for (std::size_t i = 0; i < count; ++i) {
                if (hashed[i].mode == linkMode || hashed[i].unreadable ||
                    (hashed[i].info && !S_ISREG(hashed[i].info->st_mode))) {
                    continue;
                }
                try {
                    hashed[i].oid = hashes_.hash(view.through(hashed[i].path), hashed[i].path.c_str(), root_.c_str(),
                                                 view.filtersOf(hashed[i].path));
                } catch (const Error&) {
                    if (!readingDenied(AT_FDCWD, (root_ + hashed[i].path).c_str())) {
                        return false;
                    }
                }
            }
        }
        return true;
    }

    /// The index's own attributes files (stage 0).
    std::vector<StagedAttributesFile> stagedAttributes() const {
        std::vector<StagedAttributesFile> files;
        for (const auto& entry : index_.entries) {
            const auto path = index_.path(entry);
            if ((entry.flags & stageMask) == 0 && entry.mode != gitlinkMode &&
                (path == ".gitattributes" || path.ends_with("/.gitattributes"))) {
                files.push_back({std::string(path), entry.oid, entry.mode});
            }
        }
        return files;
    }

    /// The id Git would store for the file at `path` without filters, read in blocks from `name` in the folder
    /// `folder` (or AT_FDCWD); none when it cannot be read.
    std::optional<OID> hash(const std::string& path, const struct stat& info, int folder, const char* name) {
        const auto stamp = WorkingTreeHashes::Stamp::of(info);
        if (const auto oid = hashes_.known(path, stamp)) {
            return oid;
        }
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::optional<OID> oid;
        if (S_ISLNK(info.st_mode)) {
            std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
            const auto length = readlinkat(folder, name, target.data(), target.size());
            if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
                return std::nullopt;
            }
            target.resize(static_cast<std::size_t>(length));
            Digest digest(Digest::Algorithm::sha1);
            digest.update("blob " + std::to_string(target.size()) + std::string(1, '\0'));
            digest.update(target);
            const auto bytes = digest.finish();
            oid.emplace();
            std::copy(bytes.begin(), bytes.end(), oid->bytes().begin());
        } else {
            const Descriptor file(openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            struct stat opened {};
            if (file.get() < 0 || fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
                return std::nullopt;
            }
            oid = hashDescriptor(file.get(), static_cast<std::uint64_t>(info.st_size));
        }
        if (oid) {
            hashes_.remember(path, stamp, *oid, now);
        }
        return oid;
    }

    git_repository* repository_;
    WorkingTreeHashes& hashes_;
    const IndexFile& index_;
    const std::string root_;
    const struct stat indexStat_;
    const ScanSettings settings_;
    const IgnoreRules& rules_;
    std::deque<Folder> folders_;
    std::vector<std::uint32_t> entryFolder_;
    std::vector<EntryState> states_;
    std::vector<std::vector<Hashed>> changedStats_; ///< per task, the entries it found changed
    std::vector<Hashed> hashed_;
    std::vector<std::pair<std::string_view, StatusList::Entry>> found_; ///< by path, paths in the index or hashed_
    std::vector<std::string> untrackedFiles_;
    std::deque<IgnorePatterns> patterns_;
    std::deque<IgnoreScope> scopes_;
    std::atomic<bool> attributes_{false};
    std::unordered_set<std::string> libgit2Paths_;
    std::unordered_set<std::string> foldedFiles_;
    std::unordered_set<std::string> foldedFolders_;
    std::atomic<bool> failed_{false};
    IndexCache* indexCache_;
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

/// Whether `git status` pairs staged renames: status.renames, else diff.renames, else yes ("copies" pairs
/// renames too); none for a value Git refuses.
std::optional<bool> stagedRenames(git_config* config) {
    for (const char* name : {"status.renames", "diff.renames"}) {
        git_buf value = GIT_BUF_INIT;
        const int code = git_config_get_string_buf(&value, config, name);
        const std::string text(value.ptr ? value.ptr : "", value.size);
        git_buf_dispose(&value);
        if (code == GIT_ENOTFOUND) {
            git_error_clear();
            continue;
        }
        int parsed = 0;
        if (code != 0) {
            git_error_clear();
            return std::nullopt;
        }
        if (strcasecmp(text.c_str(), "copies") == 0 || strcasecmp(text.c_str(), "copy") == 0) {
            return true;
        }
        if (git_config_parse_bool(&parsed, text.c_str()) != 0) {
            git_error_clear();
            return std::nullopt;
        }
        return parsed != 0;
    }
    return true;
}

bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

/// Whether an attributes file outside the working tree may apply (libgit2's system and XDG places, the
/// common Git folder's own, which linked working trees share, or one the configuration names).
bool hasOutsideAttributes(git_repository* repository, git_config* config) {
    git_buf configured = GIT_BUF_INIT;
    const bool named = git_config_get_path(&configured, config, "core.attributesfile") == 0;
    git_buf_dispose(&configured);
    git_error_clear();
    if (named || exists(std::string(git_repository_commondir(repository)) + "info/attributes")) {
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

/// Every file and submodule of the tree, in Git's order (which is the index's); none for an unreadable tree.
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
        if (mode != regularMode && mode != executableMode && mode != linkMode && mode != gitlinkMode) {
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

/// The settings of the working tree's own configuration file (config.worktree), which libgit2 1.5 does not read:
/// `git sparse-checkout` keeps core.sparseCheckout there.
std::optional<bool> worktreeSetting(git_repository* repository, git_config* config, const char* name) {
    if (setting(config, "extensions.worktreeconfig", false) != true) {
        return std::nullopt;
    }
    git_config* own = nullptr;
    const std::string path = std::string(git_repository_path(repository)) + "config.worktree";
    if (!exists(path) || git_config_open_ondisk(&own, path.c_str()) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    const std::unique_ptr<git_config, decltype(&git_config_free)> owned(own, git_config_free);
    int value = 0;
    if (git_config_get_bool(&value, own, name) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    return value != 0;
}

/// One pass over the index file as it is now; none when it is left to libgit2, or the index changed meanwhile
/// (`changed`).
std::optional<WorkingTreeStatus> statusOnce(git_repository* repository, WorkingTreeHashes& hashes,
                                            const WorkingTreeStatusOptions& options, const ScanSettings& settings,
                                            const IgnoreRules& rules, bool& changed) {
    const std::string indexPath = std::string(git_repository_path(repository)) + "index";
    const Descriptor indexFile(open(indexPath.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat indexStat {};
    // No index file (a new repository, or one whose index was removed): Git reads an empty index. The caller keeps
    // no cache of it.
    const bool noIndex = indexFile.get() < 0 && errno == ENOENT && !options.indexCache;
    if (!noIndex && (indexFile.get() < 0 || fstat(indexFile.get(), &indexStat) != 0 || !S_ISREG(indexStat.st_mode))) {
        return std::nullopt;
    }
    auto index = options.indexCache ? options.indexCache->find(indexFile.get(), indexStat) : nullptr;
    if (noIndex) {
        index = std::make_shared<const IndexFile>();
    } else if (!index) {
        const auto bytes = readIndexFile(indexFile.get(), indexStat);
        auto parsed = bytes ? IndexFile::parse(view(*bytes)) : std::nullopt;
        if (!parsed || parsed->hasRequiredExtension) {
            return std::nullopt;
        }
        // A split or sparse index is put together from other files each time.
        const bool whole = !parsed->link && !parsed->sparseDirectories;
        auto joined = wholeIndex(repository, std::move(*parsed));
        if (!joined) {
            return std::nullopt;
        }
        index = std::make_shared<const IndexFile>(std::move(*joined));
        if (whole && options.indexCache) {
            options.indexCache->remember(indexStat, view(*bytes), index);
        }
    }
    const auto headTree = headTreeID(repository);
    if (!headTree) {
        return std::nullopt;
    }
    // Whether the index writes HEAD's tree, which spares comparing HEAD entry by entry. The index's folders are
    // hashed on a thread of their own, from before the scan's folder table is built, once per index file.
    auto written = options.indexCache ? options.indexCache->writtenTree(*index) : std::nullopt;
    std::future<std::optional<OID>> computing;
    if (*headTree && !written) {
        try {
            computing = std::async(std::launch::async, [&index] { return index->writtenTree(); });
        } catch (const std::system_error&) {
            written = index->writtenTree(); // no thread to spare: on this one
        }
    }
    Scan scan(repository, hashes, *index, git_repository_workdir(repository), indexStat, settings, rules,
              options.indexCache);
    try {
        if (!scan.compare()) {
            return std::nullopt;
        }
    } catch (const Error& error) {
        if (error.as<Error::DamagedRepository>()) {
            throw; // an ignore file libgit2 would block on or read whole
        }
        return std::nullopt; // a name libgit2 would refuse: its status says so in its own words
    }
    if (computing.valid()) {
        written = computing.get();
    }
    if (written && options.indexCache) {
        options.indexCache->rememberWrittenTree(*index, *written);
    }
    StagedEntries staged;
    if (!*headTree || !written || !*written || **headTree != **written) {
        // The entries write another tree than HEAD's (or none): HEAD is compared entry by entry. Conflicted paths
        // and submodules are libgit2's on both sides.
        std::unordered_set<std::string_view> libgit2Paths;
        for (const auto& entry : index->entries) {
            if (answeredByLibgit2(entry)) {
                libgit2Paths.insert(index->path(entry));
            }
        }
        const auto head = headFiles(repository, *headTree);
        if (!head) {
            return std::nullopt;
        }
        bool paired = false;
        staged = stagedChanges(*index, *head, libgit2Paths, paired);
        if (paired && settings.stagedRenames && pairIdenticalRenames(staged)) {
            pairStagedRenames(repository, staged, *index);
        }
    }
    std::optional<WorkingTreeStatus> entries = scan.result(std::move(staged));
    // The index file as it is now, checksum and all: a new one may take the old one's inode and times.
    const Descriptor now(open(indexPath.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat after {};
    const bool gone = now.get() < 0 || fstat(now.get(), &after) != 0;
    if (entries && (gone != noIndex ||
                    (!noIndex && !(IndexStamp::of(now.get(), after) == IndexStamp::of(indexFile.get(), indexStat))))) {
        changed = true;
        return std::nullopt;
    }
    return entries;
}

} // namespace

std::optional<WorkingTreeStatus> workingTreeStatus(git_repository* repository, WorkingTreeHashes& hashes,
                                                   const WorkingTreeStatusOptions& options) {
    if (!git_repository_workdir(repository)) {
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
    auto sparseCheckout = setting(rawConfig, "core.sparsecheckout", false);
    auto filesOutside = setting(rawConfig, "sparse.expectfilesoutsideofpatterns", false);
    if (const auto own = worktreeSetting(repository, rawConfig, "core.sparsecheckout")) {
        sparseCheckout = own;
    }
    if (const auto own = worktreeSetting(repository, rawConfig, "sparse.expectfilesoutsideofpatterns")) {
        filesOutside = own;
    }
    const auto renames = stagedRenames(rawConfig);
    if (!ignoreCase || !symlinks || !fileMode || !renames) {
        return std::nullopt;
    }
    ScanSettings settings;
    settings.fileMode = *fileMode;
    settings.symlinks = *symlinks;
    settings.filtered = autoCRLF != false || hasOutsideAttributes(repository, rawConfig);
    settings.sparseCheckout = sparseCheckout == true && filesOutside != true;
    settings.hashUntracked = options.hashUntracked;
    settings.ignoreCase = *ignoreCase;
    settings.stagedRenames = *renames;
    const auto rules = IgnoreRules::load(repository, options.internalIgnoreRules);
    // Another program writing the index meanwhile is read again, a few times, before libgit2 takes over.
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool changed = false;
        auto once = options;
        struct stat indexInfo {};
        if (lstat((std::string(git_repository_path(repository)) + "index").c_str(), &indexInfo) != 0 &&
            errno == ENOENT) {
            once.indexCache = nullptr; // nothing to keep of an index that is not there
        }
        auto entries = statusOnce(repository, hashes, once, settings, rules, changed);
        if (!changed) {
            return entries;
        }
    }
    return std::nullopt;
}

} // namespace quorvel::git::detail
