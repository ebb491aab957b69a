#include "git/detail/UntrackedListing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <span>

#include "foundation/PrefaultedAllocator.hpp"
#include "git/detail/IndexEntryRules.hpp"
#include "git/detail/Native.hpp"
#include "git/detail/UntrackedFolder.hpp"

namespace quorvel::git::detail {

namespace {

constexpr std::size_t listingBufferSize = std::size_t{1} << 16;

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

} // namespace

void UntrackedListing::listFolder(StatusFolder& folder) {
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

bool UntrackedListing::collectUntracked() {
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
        const auto shown = folder.path.empty() ? std::string(".gitignore") : std::string(folder.path) + "/.gitignore";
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

std::optional<std::string> UntrackedListing::ignoreFileOutsideTheCheckout(const StatusFolder& folder) const {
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

bool UntrackedListing::tracked(std::string_view path, bool isFolder) {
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

} // namespace quorvel::git::detail
