/*
 * Turns an index stored in split or sparse form into one that names each file itself. A split
 * index is joined first with the shared file it links to, using two bitmaps of deleted and
 * replaced positions, and folder entries are then expanded from their trees, since the joined
 * index may still hold some. Both steps write entries in index order through an EntriesWriter and
 * give up as a whole when something does not fit, so no partial index is returned. For callers
 * that cannot use these forms, other functions here read the index, name its form and throw.
 */
#include "git/detail/WholeIndex.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "git/Error.hpp"
#include "git/detail/Native.hpp"

namespace quorvel::git::detail {

namespace {

constexpr std::uint32_t folderMode = 0040000;
// The two stage bits of an entry's flags. The other bits must not take part when entries are
// ordered.
constexpr std::uint16_t entryStageMask = 0x3000;

std::uint32_t bigEndianWord(const unsigned char* bytes) {
    // Shifts make the result independent of the host's byte order and of alignment: 00 00 01 02
    // gives 258.
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 |
           std::uint32_t{bytes[3]};
}

/// The positions set in an EWAH bitmap as Git stores it (bit count, word count, the words, the position of the
/// last run word), consumed from `data`; none when it runs past the bytes or sets a position at `limit` or past.
std::optional<std::vector<std::uint32_t>> ewahPositions(std::string_view& data, std::uint32_t limit) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    if (data.size() < 12) {
        return std::nullopt;
    }
    const std::uint64_t words = bigEndianWord(bytes + 4);
    // Three words, for example, need 12 + 24 = 36 bytes. The bit count in the header is not used,
    // as `limit` bounds the positions instead.
    if ((data.size() - 12) / 8 < words) {
        return std::nullopt;
    }
    // Word 0 starts at byte 8, after the two counts, with its high half first.
    const auto word = [&](std::uint64_t i) {
        return std::uint64_t{bigEndianWord(bytes + 8 + i * 8)} << 32 | bigEndianWord(bytes + 12 + i * 8);
    };
    // Filled in ascending order without duplicates, as `position` only grows. joinSharedIndex()
    // relies on this to pair the replaced positions with their entries.
    std::vector<std::uint32_t> positions;
    std::uint64_t position = 0;
    for (std::uint64_t i = 0; i < words;) {
        // The lowest bit of a marker is the value repeated by the run, the next 32 bits are the
        // run's length in words, and the top 31 bits count the literal words that follow. With a
        // bit of 1, a run of 2 and 1 literal, positions 0 to 127 are set and the literal starts at
        // 128.
        const auto marker = word(i++);
        const std::uint64_t run = (marker >> 1) & 0xffffffffu;
        const std::uint64_t literals = marker >> 33;
        if (marker & 1) {
            // Tested before the loop, so that a corrupt length cannot fill memory. The minimum
            // keeps the subtraction from wrapping once zeros have led past the limit. With a limit
            // of 100 and a position of 64, 36 positions are left and a run of one word is refused.
            if (run * 64 > limit - std::min<std::uint64_t>(position, limit)) {
                return std::nullopt;
            }
            for (std::uint64_t bit = 0; bit < run * 64; ++bit) {
                positions.push_back(static_cast<std::uint32_t>(position + bit));
            }
        }
        position += run * 64;
        if (literals > words - i) {
            return std::nullopt;
        }
        for (std::uint64_t k = 0; k < literals; ++k, position += 64) {
            const auto literal = word(i++);
            for (unsigned bit = 0; bit < 64; ++bit) {
                if ((literal >> bit) & 1) {
                    // Only set bits are held to the limit, as the last word is padded: with a
                    // limit of 70, the word that starts at 64 may set its bits 0 to 5.
                    if (position + bit >= limit) {
                        return std::nullopt;
                    }
                    positions.push_back(static_cast<std::uint32_t>(position + bit));
                }
            }
        }
        if (position > (std::uint64_t{1} << 40)) {
            return std::nullopt; // runs of zeros cannot count this far in an index
        }
    }
    // Leaves `data` at the next bitmap, or empty after the last one.
    data.remove_prefix(12 + words * 8);
    return positions;
}

// Needs `index.link` to be set. The link holds the ID of the shared index, then either nothing or
// the bitmap of deleted positions followed by that of replaced ones.
std::optional<IndexFile> joinSharedIndex(git_repository* repository, IndexFile index) {
    const auto& link = *index.link;
    if (link.size() < OID::size) {
        return std::nullopt;
    }
    OID sharedID;
    std::memcpy(sharedID.bytes().data(), link.data(), OID::size);
    if (sharedID.isZero()) {
        // Split once, not any more: the file holds every entry.
        const bool whole = std::none_of(index.entries.begin(), index.entries.end(),
                                        [](const auto& entry) { return entry.pathLength == 0; });
        return whole ? std::optional(std::move(index)) : std::nullopt;
    }
    auto read = readIndexFile(std::string(git_repository_path(repository)) + "sharedindex." + sharedID.description());
    const auto bytes = read ? std::make_shared<const IndexBytes>(*std::move(read)) : nullptr;
    auto shared = bytes ? IndexFile::parse(bytes) : std::nullopt;
    // The shared file must be complete in itself, neither split nor sparse. Its last bytes, the
    // checksum, must equal the ID in the link, which ties the content to the name it was opened
    // by.
    if (!shared || shared->link || shared->sparseDirectories || shared->hasRequiredExtension ||
        std::memcmp(bytes->data() + bytes->size() - OID::size, sharedID.bytes().data(), OID::size) != 0) {
        return std::nullopt;
    }
    std::vector<std::uint32_t> deleted;
    std::vector<std::uint32_t> replaced;
    std::string_view bitmaps = std::string_view(link).substr(OID::size);
    if (!bitmaps.empty()) {
        // Both bitmaps count positions in the shared index, so its number of entries is the limit
        // for both.
        const auto count = static_cast<std::uint32_t>(shared->entries.size());
        auto deletions = ewahPositions(bitmaps, count);
        auto replacements = deletions ? ewahPositions(bitmaps, count) : std::nullopt;
        // Bytes left after the second bitmap mean that the link was not understood, so it is
        // refused.
        if (!replacements || !bitmaps.empty()) {
            return std::nullopt;
        }
        deleted = std::move(*deletions);
        replaced = std::move(*replacements);
    }
    if (replaced.size() > index.entries.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < index.entries.size(); ++i) {
        // The replacing entries come first and have no path, and the added ones follow with
        // theirs. With two replaced positions, entries 0 and 1 must be nameless and all later ones
        // named.
        if ((index.entries[i].pathLength == 0) != (i < replaced.size())) {
            return std::nullopt;
        }
    }
    std::vector<bool> gone(shared->entries.size(), false);
    for (const auto position : deleted) {
        gone[position] = true;
    }
    // The shared entries, each replaced one taking the data of the next replacing entry but keeping its path.
    IndexFile joined;
    joined.hasRequiredExtension = index.hasRequiredExtension;
    // Carried over so that wholeIndex() still expands the folder entries this file may hold.
    joined.sparseDirectories = index.sparseDirectories;
    const auto& base = shared->entries;
    // UINT32_MAX marks a shared entry that keeps its own data. Replaced positions 4 and 9 give
    // replacing[4] = 0 and replacing[9] = 1.
    std::vector<std::uint32_t> replacing(base.size(), UINT32_MAX);
    for (std::size_t k = 0; k < replaced.size(); ++k) {
        replacing[replaced[k]] = static_cast<std::uint32_t>(k);
    }
    const auto sharedEntry = [&](std::size_t i) {
        return replacing[i] == UINT32_MAX ? base[i] : index.entries[replacing[i]];
    };
    // Then the entries the file adds, in order: Git's order is by path, then stage; an added entry of a path and
    // stage that the shared index holds takes its place.
    const auto key = [&](std::size_t i, const IndexFile::Entry& entry) {
        // The path comes from the shared entry, because a replacing entry has none, but the stage
        // comes from the entry in force.
        return std::tuple(shared->path(base[i]), entry.flags & entryStageMask);
    };
    IndexFile::EntriesWriter written;
    std::size_t added = replaced.size();
    for (std::size_t i = 0; i < base.size() || added < index.entries.size();) {
        const auto addedEntry = added < index.entries.size() ? index.entries[added] : IndexFile::Entry();
        const auto addedKey = std::tuple(index.path(addedEntry), addedEntry.flags & entryStageMask);
        const auto entry = i < base.size() ? sharedEntry(i) : IndexFile::Entry();
        // Once one side has run out, its default entry is never written: without added entries the
        // shared one is taken, and without shared entries the added one is.
        const bool takeShared = i < base.size() && (added == index.entries.size() || key(i, entry) < addedKey);
        if (takeShared) {
            // A deleted entry is stepped over without being written, even if it is also marked as
            // replaced.
            if (!gone[i] && !written.append(entry, shared->path(base[i]))) {
                return std::nullopt;
            }
            ++i;
            continue;
        }
        // The shared entry of the same path and stage is skipped, or the path would be written
        // twice. The same path at another stage is kept, as in a conflict.
        if (i < base.size() && key(i, entry) == addedKey) {
            ++i;
        }
        if (!written.append(addedEntry, index.path(addedEntry))) {
            return std::nullopt;
        }
        ++added;
    }
    joined.entries = std::move(written).finish();
    return joined;
}

// Copies file entries as they are and puts the files of its tree in the place of each folder
// entry. A folder "sub/" whose tree holds "a.txt" and "d/b.txt" becomes "sub/a.txt" and
// "sub/d/b.txt".
std::optional<IndexFile> expandFolders(git_repository* repository, const IndexFile& index) {
    IndexFile expanded;
    expanded.hasRequiredExtension = index.hasRequiredExtension;
    IndexFile::EntriesWriter written;
    for (const auto& entry : index.entries) {
        const auto path = index.path(entry);
        if (entry.mode != folderMode) {
            if (!written.append(entry, path)) {
                return std::nullopt;
            }
            continue;
        }
        // The path is used as a prefix for the names below it, so without its slash "sub" and
        // "a.txt" would join to "suba.txt".
        if (path.empty() || path.back() != '/') {
            return std::nullopt;
        }
        git_tree* tree = nullptr;
        if (git_tree_lookup(&tree, repository, native(entry.oid)) != 0) {
            git_error_clear();
            return std::nullopt;
        }
        const std::unique_ptr<git_tree, decltype(&git_tree_free)> owned(tree, git_tree_free);
        // git_tree_walk() takes a plain function, so the visitor captures nothing and gets its
        // state through the payload pointer.
        struct Walk {
            IndexFile::EntriesWriter& out;
            std::string_view prefix;
        } walk{written, path};
        const auto visit = [](const char* root, const git_tree_entry* child, void* payload) -> int {
            auto& state = *static_cast<Walk*>(payload);
            const auto mode = static_cast<std::uint32_t>(git_tree_entry_filemode(child));
            // Returning 0 lets the walk go on into the folder, whose files are then visited one by
            // one. A submodule has another mode and is written as an entry.
            if (mode == folderMode) {
                return 0;
            }
            IndexFile::Entry file;
            file.mode = mode;
            file.oid = makeOID(git_tree_entry_id(child));
            // The extended flag announces the second flags field, where the skip-worktree bit
            // lives. The files are marked this way because a folder entry stands for files left
            // out of the working tree.
            file.flags = indexExtendedFlag;
            file.extendedFlags = indexSkipWorktreeFlag;
            // `root` is the path inside the tree, empty at the top and otherwise ending in a
            // slash. A negative result stops the walk, which then fails as a whole.
            return state.out.append(file, std::string(state.prefix) + root + git_tree_entry_name(child)) ? 0 : -1;
        };
        if (git_tree_walk(tree, GIT_TREEWALK_PRE, visit, &walk) != 0) {
            git_error_clear();
            return std::nullopt;
        }
    }
    expanded.entries = std::move(written).finish();
    return expanded;
}

} // namespace

std::optional<IndexBytes> readIndexFile(int descriptor, const struct stat& info) {
    if (!S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    // The size is the one in `info`, so bytes appended since then are not read. An empty file
    // gives empty bytes, not a failure.
    IndexBytes bytes(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A file cut short since its stat data was read ends early: refused.
        const auto read = ::read(descriptor, bytes.data() + done, bytes.size() - done);
        if (read <= 0) {
            return std::nullopt;
        }
        done += static_cast<std::size_t>(read);
    }
    return bytes;
}

std::optional<IndexBytes> readIndexFile(const std::string& path) {
    // Without O_NONBLOCK, opening a pipe under this name would wait for a writer. It is refused
    // afterwards as not being a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    // The stat data is taken from the open descriptor, so the size belongs to the file being read
    // even if the path is replaced meanwhile.
    auto bytes = fstat(fd, &info) == 0 ? readIndexFile(fd, info) : std::nullopt;
    ::close(fd);
    return bytes;
}

std::optional<Error::UnsupportedIndex> unsupportedForm(const IndexFile& index) {
    // The link is tested first, so an index that is both split and sparse is reported as split.
    if (index.link) {
        return Error::UnsupportedIndex{"split index", "git update-index --no-split-index"};
    }
    if (index.sparseDirectories) {
        return Error::UnsupportedIndex{"sparse index", "git sparse-checkout reapply --no-sparse-index"};
    }
    return std::nullopt;
}

void refuseUnsupportedIndex(git_repository* repository) {
    const auto bytes = readIndexFile(std::string(git_repository_path(repository)) + "index");
    // An index that is absent, unreadable or not parsed does not throw here; only a recognised
    // form does.
    const auto index = bytes ? IndexFile::parse(view(*bytes)) : std::nullopt;
    if (auto form = index ? unsupportedForm(*index) : std::nullopt) {
        throw Error(*std::move(form));
    }
}

std::optional<IndexFile> wholeIndex(git_repository* repository, IndexFile index) {
    if (index.link) {
        auto joined = joinSharedIndex(repository, std::move(index));
        if (!joined) {
            return std::nullopt;
        }
        index = std::move(*joined);
    }
    // Tests the joined index when there was a link, so an index in both forms goes through both
    // steps.
    if (index.sparseDirectories) {
        return expandFolders(repository, index);
    }
    return index;
}

} // namespace quorvel::git::detail
