#include "git/detail/IndexFile.hpp"

#include <algorithm>
#include <cstring>
#include <future>
#include <string>

#include "foundation/Digest.hpp"

namespace quorvel::git::detail {

namespace {

constexpr std::size_t checksumSize = 20;
constexpr std::size_t headerSize = 12;
constexpr std::size_t fixedEntrySize = 62; // stat data, id and flags
constexpr std::uint16_t extendedFlag = 0x4000;
constexpr std::uint16_t nameLengthMask = 0x0fff;
// Below this, a thread costs more than the checksum it takes over.
constexpr std::size_t asyncChecksumSize = std::size_t{1} << 18;

std::uint32_t bigEndian32(const unsigned char* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 |
           std::uint32_t{bytes[3]};
}

std::uint16_t bigEndian16(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

/// Git's offset varint of index version 4; none when it runs past `end` or overflows.
std::optional<std::size_t> varint(const unsigned char*& at, const unsigned char* end) {
    if (at == end) {
        return std::nullopt;
    }
    unsigned char c = *at++;
    std::size_t value = c & 127;
    while (c & 128) {
        if (at == end || value > (SIZE_MAX >> 8)) {
            return std::nullopt;
        }
        c = *at++;
        value = ((value + 1) << 7) + (c & 127);
    }
    return value;
}

/// The tree an entry's mode writes: Git's mode text; none for a mode no tree holds.
std::optional<std::string_view> treeMode(std::uint32_t mode) {
    switch (mode) {
    case 0100644:
        return "100644";
    case 0100755:
        return "100755";
    case 0120000:
        return "120000";
    case 0160000:
        return "160000";
    default:
        return std::nullopt;
    }
}

constexpr std::string_view folderMode = "40000";

/// The bytes a tree entry takes in its tree object: mode text, a space, the name, a NUL and the id.
std::size_t treeEntrySize(std::string_view mode, std::string_view name) {
    return mode.size() + 1 + name.size() + 1 + OID::size;
}

/// Walks the entries as `git write-tree` does: the index's order is Git's tree order, so each folder is complete
/// when the next entry leaves it. Calls `visitor.enter(name)` as a folder opens, `visitor.file(mode, name, id)`
/// for each entry in the innermost open folder, `visitor.leave(name)` as a folder closes (the root never does).
/// False when an entry has no place in a tree.
template <class Visitor> bool walkTree(const IndexFile& file, Visitor& visitor) {
    constexpr std::uint16_t stageMask = 0x3000;
    std::vector<std::string_view> open(1); // the root, then each folder inside the one before
    const auto close = [&] {
        visitor.leave(open.back());
        open.pop_back();
    };
    std::string_view previous;
    for (const auto& entry : file.entries) {
        const auto path = file.path(entry);
        const auto mode = treeMode(entry.mode);
        if (!mode || (entry.flags & stageMask) != 0 || entry.extendedFlags != 0 || path <= previous ||
            path.front() == '/' || path.back() == '/' || path.find("//") != std::string_view::npos) {
            return false;
        }
        previous = path;
        // Folders of the path: those still open are kept, the others closed, then the new ones opened.
        std::size_t depth = 1;
        std::size_t start = 0;
        for (auto slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', start)) {
            const auto name = path.substr(start, slash - start);
            if (depth < open.size() && open[depth] != name) {
                while (open.size() > depth) {
                    close();
                }
            }
            if (depth == open.size()) {
                open.push_back(name);
                visitor.enter(name);
            }
            ++depth;
            start = slash + 1;
        }
        while (open.size() > depth) {
            close();
        }
        visitor.file(*mode, path.substr(start), entry.oid);
    }
    while (open.size() > 1) {
        close();
    }
    return true;
}

/// The size of each folder's tree object content, in the order the folders open, the root first.
class TreeSizes {
public:
    void enter(std::string_view name) {
        sizes_[open_.back()] += treeEntrySize(folderMode, name);
        open_.push_back(sizes_.size());
        sizes_.push_back(0);
    }
    void file(std::string_view mode, std::string_view name, const OID&) {
        sizes_[open_.back()] += treeEntrySize(mode, name);
    }
    void leave(std::string_view) { open_.pop_back(); }

    const std::vector<std::size_t>& sizes() const { return sizes_; }

private:
    std::vector<std::size_t> sizes_{0};
    std::vector<std::size_t> open_{0};
};

/// Each folder's tree object hashed as its entries come, in pieces: a folder of tens of thousands of files is
/// never held whole (in a fresh process, its fresh pages cost more than the hashing).
class TreeHashing {
public:
    explicit TreeHashing(const std::vector<std::size_t>& sizes) : sizes_(sizes) { open(); }

    void enter(std::string_view) { open(); }
    void file(std::string_view mode, std::string_view name, const OID& id) { append(mode, name, id); }
    void leave(std::string_view name) {
        const auto id = finish();
        --depth_;
        append(folderMode, name, id);
    }

    /// The root's tree id, once every folder inside it has left.
    OID root() { return finish(); }

private:
    static constexpr std::size_t pieceSize = std::size_t{1} << 14;

    struct Folder {
        Digest digest{Digest::Algorithm::sha1};
        std::string piece;
    };

    void open() {
        if (depth_ == folders_.size()) {
            folders_.emplace_back().piece.reserve(pieceSize + 2 * IndexFile::pathLimit);
        }
        auto& piece = folders_[depth_++].piece;
        piece.assign("tree ").append(std::to_string(sizes_[next_++])).push_back('\0'); // keeps its reserve
    }

    void append(std::string_view mode, std::string_view name, const OID& id) {
        auto& piece = folders_[depth_ - 1].piece;
        piece.append(mode);
        piece.push_back(' ');
        piece.append(name);
        piece.push_back('\0');
        piece.append(reinterpret_cast<const char*>(id.bytes().data()), OID::size);
        if (piece.size() >= pieceSize) {
            folders_[depth_ - 1].digest.update(piece);
            piece.clear();
        }
    }

    OID finish() {
        auto& folder = folders_[depth_ - 1];
        folder.digest.update(folder.piece);
        folder.piece.clear();
        const auto bytes = folder.digest.finish();
        OID oid;
        std::copy(bytes.begin(), bytes.end(), oid.bytes().begin());
        return oid;
    }

    const std::vector<std::size_t>& sizes_;
    std::size_t next_ = 0;
    std::vector<Folder> folders_; ///< kept for reuse as folders open and close
    std::size_t depth_ = 0;
};

/// An entry's path as stored: the bytes it keeps of the path before (version 4's prefix compression), then its own.
struct StoredPath {
    std::size_t kept = 0;
    const unsigned char* own = nullptr;
    std::size_t ownLength = 0;
    const unsigned char* next = nullptr; ///< where the next entry starts
    std::size_t length() const { return kept + ownLength; }
};

/// The path of the entry at `at`, whose name starts at `name` (after the extended flags); none when it runs past
/// `end`, disagrees with the length in `flags`, keeps more than the `previousLength` of the path before, or is
/// longer than libgit2 takes.
std::optional<StoredPath> storedPath(const unsigned char* at, const unsigned char* name, const unsigned char* end,
                                     std::uint32_t version, std::uint16_t flags, std::size_t previousLength) {
    StoredPath path;
    if (version == 4) {
        const auto strip = varint(name, end);
        if (!strip || *strip > previousLength) {
            return std::nullopt;
        }
        path.kept = previousLength - *strip;
    }
    const auto* nul =
        name >= end ? nullptr
                    : static_cast<const unsigned char*>(std::memchr(name, 0, static_cast<std::size_t>(end - name)));
    if (!nul) {
        return std::nullopt;
    }
    path.own = name;
    path.ownLength = static_cast<std::size_t>(nul - name);
    if (version == 4) {
        path.next = nul + 1;
    } else {
        const std::size_t length = flags & nameLengthMask;
        if (length != nameLengthMask && path.ownLength != length) {
            return std::nullopt;
        }
        const auto entrySize = (static_cast<std::size_t>(name - at) + path.ownLength + 8) & ~std::size_t{7};
        if (static_cast<std::size_t>(end - at) < entrySize) {
            return std::nullopt;
        }
        path.next = at + entrySize;
    }
    if (path.length() >= IndexFile::pathLimit) {
        return std::nullopt;
    }
    return path;
}

/// Where the name of the entry at `at` starts, after its extended flags; none when they do not fit or the version
/// has none.
const unsigned char* entryName(const unsigned char* at, const unsigned char* end, std::uint32_t version) {
    const auto* name = at + fixedEntrySize;
    if ((bigEndian16(at + 60) & extendedFlag) == 0) {
        return name;
    }
    return version < 3 || end - name < 2 ? nullptr : name + 2;
}

/// The bytes the paths of `count` entries from `at` take with a NUL each, so that a version 4 index's entries are
/// written out with one reserve; none when an entry's path is unreadable (see storedPath()).
std::optional<std::size_t> pathArenaSize(const unsigned char* at, const unsigned char* end, std::uint32_t count,
                                         std::uint32_t version) {
    std::size_t total = 0;
    std::size_t previousLength = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto* name = static_cast<std::size_t>(end - at) < fixedEntrySize ? nullptr : entryName(at, end, version);
        const auto path =
            name ? storedPath(at, name, end, version, bigEndian16(at + 60), previousLength) : std::nullopt;
        if (!path) {
            return std::nullopt;
        }
        previousLength = path->length();
        total += previousLength + 1;
        at = path->next;
    }
    return total;
}

void putBigEndian(IndexBytes& bytes, std::uint32_t value, int size) {
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<char>((value >> shift) & 0xff));
    }
}

/// The entries and extensions of index bytes whose checksum is checked apart; the entries of versions 2 and 3
/// read where they lie in `bytes`.
std::optional<IndexFile> indexEntries(const std::shared_ptr<const IndexBytes>& bytes);

} // namespace

bool IndexFile::EntriesWriter::append(const Entry& entry, std::string_view path) {
    const std::size_t size = fixedEntrySize + 2 + path.size() + 1;
    if (bytes_.size() > UINT32_MAX - size) {
        return false;
    }
    offsets_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    for (const auto field : {entry.ctimeSeconds, entry.ctimeNanoseconds, entry.mtimeSeconds, entry.mtimeNanoseconds,
                             std::uint32_t{0}, entry.inode, entry.mode, entry.user, entry.group, entry.size}) {
        putBigEndian(bytes_, field, 4);
    }
    const auto* id = reinterpret_cast<const char*>(entry.oid.bytes().data());
    bytes_.insert(bytes_.end(), id, id + OID::size);
    const auto length = static_cast<std::uint16_t>(std::min<std::size_t>(path.size(), nameLengthMask));
    putBigEndian(bytes_, static_cast<std::uint16_t>((entry.flags & ~nameLengthMask) | length), 2);
    if (entry.flags & extendedFlag) {
        putBigEndian(bytes_, entry.extendedFlags, 2);
    }
    bytes_.insert(bytes_.end(), path.begin(), path.end());
    bytes_.push_back('\0');
    return true;
}

void IndexFile::EntriesWriter::reserve(std::size_t entries, std::size_t pathBytes) {
    offsets_.reserve(entries);
    bytes_.reserve(entries * (fixedEntrySize + 2) + pathBytes);
}

IndexFile::Entries IndexFile::EntriesWriter::finish() && {
    return {std::make_shared<const IndexBytes>(std::move(bytes_)), std::move(offsets_)};
}

std::optional<IndexFile> IndexFile::parse(std::string_view bytes) {
    return parse(std::make_shared<const IndexBytes>(bytes.begin(), bytes.end()));
}

std::optional<IndexFile> IndexFile::parse(std::shared_ptr<const IndexBytes> file) {
    const auto bytes = view(*file);
    if (bytes.size() < headerSize + checksumSize || bytes.substr(0, 4) != "DIRC") {
        return std::nullopt;
    }
    // The checksum, a third of the work on a large index, is computed beside the parsing.
    auto checksumMatches =
        std::async(bytes.size() >= asyncChecksumSize ? std::launch::async : std::launch::deferred, [bytes] {
            const auto checksum = Digest::of(Digest::Algorithm::sha1, bytes.substr(0, bytes.size() - checksumSize));
            return std::equal(checksum.begin(), checksum.end(), bytes.end() - checksumSize,
                              [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
        });
    auto parsed = indexEntries(file); // `file` holds the bytes until the checksum is done with them
    if (!checksumMatches.get()) {
        return std::nullopt;
    }
    return parsed;
}

namespace {

std::optional<IndexFile> indexEntries(const std::shared_ptr<const IndexBytes>& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes->data());
    const auto* const end = data + bytes->size() - checksumSize;
    const auto version = bigEndian32(data + 4);
    const auto count = bigEndian32(data + 8);
    // Offsets into the bytes are 32 bits.
    if (version < 2 || version > 4 || count > (bytes->size() - headerSize) / fixedEntrySize ||
        bytes->size() > UINT32_MAX) {
        return std::nullopt;
    }
    IndexFile file;
    std::vector<std::uint32_t> offsets;
    // Version 4 shares each path's start with the path before: its entries are written out whole.
    IndexFile::EntriesWriter written;
    std::string path4;
    if (version == 4) {
        const auto arenaSize = pathArenaSize(data + headerSize, end, count, version);
        if (!arenaSize) {
            return std::nullopt;
        }
        written.reserve(count, *arenaSize);
    } else {
        offsets.reserve(count);
    }
    std::size_t previousLength = 0;
    bool emptyPath = false; // only a split index's replacing entries have none
    const auto* at = data + headerSize;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (static_cast<std::size_t>(end - at) < fixedEntrySize) {
            return std::nullopt;
        }
        const auto flags = bigEndian16(at + 60);
        const auto* name = entryName(at, end, version);
        if (!name) {
            return std::nullopt;
        }
        const auto path = storedPath(at, name, end, version, flags, previousLength);
        if (!path) {
            return std::nullopt;
        }
        if (version == 4) {
            path4.resize(path->kept);
            path4.append(reinterpret_cast<const char*>(path->own), path->ownLength);
            if (!written.append(IndexFile::Entries::fields(at), path4)) {
                return std::nullopt;
            }
        } else {
            offsets.push_back(static_cast<std::uint32_t>(at - data));
        }
        at = path->next;
        previousLength = path->length();
        emptyPath = emptyPath || previousLength == 0;
    }
    while (at != end) {
        if (end - at < 8) {
            return std::nullopt;
        }
        const std::string_view signature(reinterpret_cast<const char*>(at), 4);
        const auto size = bigEndian32(at + 4);
        at += 8;
        if (static_cast<std::size_t>(end - at) < size) {
            return std::nullopt;
        }
        if (signature == "link") {
            file.link = std::string(reinterpret_cast<const char*>(at), size);
        } else if (signature == "sdir") {
            file.sparseDirectories = true;
        } else if (signature[0] < 'A' || signature[0] > 'Z') {
            file.hasRequiredExtension = true;
        }
        at += size;
    }
    if (emptyPath && !file.link) {
        return std::nullopt;
    }
    file.entries = version == 4 ? std::move(written).finish() : IndexFile::Entries(bytes, std::move(offsets));
    return file;
}

} // namespace

// Walked twice: the sizes of the folders' tree objects first, which head their contents, then the hashing.
std::optional<OID> IndexFile::writtenTree() const {
    TreeSizes sizes;
    if (!walkTree(*this, sizes)) {
        return std::nullopt;
    }
    TreeHashing hashing(sizes.sizes());
    walkTree(*this, hashing);
    return hashing.root();
}

} // namespace quorvel::git::detail
