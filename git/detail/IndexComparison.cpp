#include "git/detail/IndexComparison.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <ctime>

#include "foundation/Digest.hpp"
#include "git/Error.hpp"
#include "git/detail/IndexEntryRules.hpp"
#include "git/detail/Native.hpp"
#include "git/detail/ParallelTasks.hpp"
#include "git/detail/UnreadableFiles.hpp"

namespace quorvel::git::detail {

namespace {

constexpr std::size_t hashBlockSize = std::size_t{1} << 18;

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
        if (done == size && static_cast<std::size_t>(read) < block.size()) {
            break; // a short read of a regular file is its end: one system call less per changed file
        }
    }
    if (done != size) {
        return std::nullopt; // shrank meanwhile
    }
    const auto bytes = digest.finish();
    OID oid;
    std::copy(bytes.begin(), bytes.end(), oid.bytes().begin());
    return oid;
}

} // namespace

void IndexComparison::compareEntries(std::size_t begin, std::size_t end, std::vector<Hashed>& changed) {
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
        fetchEntriesAhead(index_, i, end);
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

bool IndexComparison::hashAll(std::vector<Hashed>& hashed, std::size_t count) {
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
        const auto name = inFolder ? item.path.substr(slash == std::string::npos ? 0 : slash + 1) : root_ + item.path;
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

std::vector<StagedAttributesFile> IndexComparison::stagedAttributes() const {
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

std::optional<OID> IndexComparison::hash(const std::string& path, const struct stat& info, int folder,
                                         const char* name) {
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

} // namespace quorvel::git::detail
