/*
 * Walks an index file from the end of its 12-byte header, first through the entries and then
 * through the extensions, and answers the first structural fault as a phrase, or none. Each length
 * read decides where the next item starts, so everything is consumed strictly in file order
 * through one buffered reader. The trailing checksum only bounds the walk; it is not verified
 * here.
 */
#include "git/detail/IndexStructure.hpp"

#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace quorvel::git::detail {

namespace {

constexpr std::uint64_t structureHeaderSize = 12;
constexpr std::uint64_t structureChecksumSize = 20;
constexpr std::uint64_t structureFixedEntrySize = 62;
constexpr std::size_t structureBlockSize = std::size_t{1} << 20;
/// Git's longest path: a name past it is no entry of a real index.
constexpr std::uint64_t longestIndexPath = 1 << 20;

/// Reads a file forward in blocks, never more than one block held.
class ForwardReader {
public:
    ForwardReader(int descriptor, std::uint64_t end) : descriptor_(descriptor), end_(end) {}

    std::uint64_t offset() const { return offset_; }

    /// The next `count` bytes (at most a block's); none when the file ends first.
    std::optional<std::string_view> take(std::size_t count) {
        // The view returned points into `block_`, so it holds only until the next call that
        // refills or clears the block.
        if (!fill(count)) {
            return std::nullopt;
        }
        const std::string_view bytes(block_.data() + position_, count);
        position_ += count;
        offset_ += count;
        return bytes;
    }

    /// The bytes up to the next NUL, which is consumed; none when there is none within `limit`.
    std::optional<std::string> until(char stop, std::uint64_t limit) {
        std::string bytes;
        while (bytes.size() <= limit) {
            const auto next = take(1);
            if (!next) {
                return std::nullopt;
            }
            if ((*next)[0] == stop) {
                return bytes;
            }
            bytes += (*next)[0];
        }
        return std::nullopt;
    }

    void skip(std::uint64_t count) {
        const auto held = static_cast<std::uint64_t>(block_.size() - position_);
        if (count <= held) {
            position_ += static_cast<std::size_t>(count);
        } else {
            // The target lies beyond the held bytes, so they are dropped and `next_` jumps over
            // the rest without reading it.
            block_.clear();
            position_ = 0;
            next_ += count - held;
        }
        offset_ += count;
    }

private:
    bool fill(std::size_t count) {
        if (block_.size() - position_ >= count) {
            return true;
        }
        // Unread bytes move to the front so that an item crossing a block boundary is contiguous:
        // with 40 bytes left and 62 wanted, the 40 are kept and new ones follow them.
        std::vector<char> kept(block_.begin() + static_cast<std::ptrdiff_t>(position_), block_.end());
        const auto wanted = static_cast<std::size_t>(
            std::min<std::uint64_t>(std::max(count, structureBlockSize), end_ > next_ ? end_ - next_ : 0));
        kept.resize(kept.size() + wanted);
        std::size_t done = kept.size() - wanted;
        while (done < kept.size()) {
            const auto read = pread(descriptor_, kept.data() + done, kept.size() - done, static_cast<off_t>(next_));
            if (read <= 0) {
                // End of file and a read error both stop here; the caller sees only that too few
                // bytes are held.
                break;
            }
            done += static_cast<std::size_t>(read);
            next_ += static_cast<std::uint64_t>(read);
        }
        kept.resize(done);
        block_ = std::move(kept);
        position_ = 0;
        return block_.size() >= count;
    }

    int descriptor_;
    std::uint64_t end_;
    // `next_` is where the file is read next and `offset_` is what the caller has consumed; their
    // difference is the number of unread bytes in `block_`.
    std::uint64_t next_ = structureHeaderSize;
    std::uint64_t offset_ = structureHeaderSize;
    std::vector<char> block_;
    std::size_t position_ = 0;
};

std::uint32_t bigEndianAt(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return std::uint32_t{static_cast<unsigned char>(bytes[at + i])}; };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

} // namespace

std::optional<std::string> indexStructureFault(int descriptor, std::uint64_t size, std::uint32_t version,
                                               std::uint64_t count) {
    // The subtraction is unsigned, so `size` must be at least 20.
    const auto end = size - structureChecksumSize;
    ForwardReader reader(descriptor, end);
    const auto damagedEntry = [](std::uint64_t entry, std::string_view what) {
        return "its entry " + std::to_string(entry + 1) + " " + std::string(what);
    };
    // Only the length of the previous path is tracked, as version 4 needs no more to check the
    // next entry.
    std::size_t previousLength = 0;
    for (std::uint64_t entry = 0; entry < count; ++entry) {
        const auto start = reader.offset();
        const auto fixed = reader.take(structureFixedEntrySize);
        if (!fixed) {
            return damagedEntry(entry, "runs past the end of the file");
        }
        // The flags are decoded before the next `take`, which may replace the block behind
        // `fixed`.
        const auto flags = static_cast<std::uint16_t>(static_cast<unsigned char>((*fixed)[60]) << 8 |
                                                      static_cast<unsigned char>((*fixed)[61]));
        if ((flags & 0x4000) != 0) {
            if (version < 3) {
                return damagedEntry(entry, "has extended flags in a version 2 index");
            }
            if (!reader.take(2)) {
                return damagedEntry(entry, "runs past the end of the file");
            }
        }
        std::size_t length = flags & 0x0fff;
        if (version == 4) {
            // The path drops a number of bytes of the one before and adds what follows, up to a NUL.
            std::uint64_t strip = 0;
            // Seven bits per byte, high bit meaning more follow, in at most nine bytes. The one
            // added at each continuation gives every number a single encoding: 0x80 0x00 is ((0 +
            // 1) << 7) | 0 = 128.
            for (int shift = 0;; ++shift) {
                const auto next = reader.take(1);
                if (!next || shift > 8) {
                    return damagedEntry(entry, "runs past the end of the file");
                }
                const auto c = static_cast<unsigned char>((*next)[0]);
                strip = (strip << 7) | (c & 127);
                if ((c & 128) == 0) {
                    break;
                }
                strip += 1;
            }
            if (strip > previousLength) {
                return damagedEntry(entry, "drops more of the path before it than there is");
            }
            const auto added = reader.until('\0', longestIndexPath);
            if (!added) {
                return damagedEntry(entry, "has no path within the file");
            }
            // After a 10-byte path, dropping 6 and adding 6 gives 10 - 6 + 6 = 10. Version 4
            // entries have no padding, so the next one starts right here.
            previousLength = previousLength - static_cast<std::size_t>(strip) + added->size();
            continue;
        }
        // 0x0fff means the length did not fit in its 12 bits, so the path is measured up to its
        // NUL.
        if (length == 0x0fff) {
            const auto path = reader.until('\0', longestIndexPath);
            if (!path) {
                return damagedEntry(entry, "has no path within the file");
            }
            length = path->size();
        } else if (!reader.take(length)) {
            return damagedEntry(entry, "runs past the end of the file");
        }
        // Padded with NULs to a multiple of eight bytes, at least one (a long path's NUL among them).
        const auto nameEnd = start + structureFixedEntrySize + ((flags & 0x4000) != 0 ? 2 : 0) + length;
        // A 9-byte path without extended flags ends at 71, and (71 + 8) & ~7 = 72 leaves one NUL;
        // a 10-byte path ends at 72 and pads to 80, with eight.
        const auto padded = start + ((nameEnd - start + 8) & ~std::uint64_t{7});
        if (padded > end) {
            return damagedEntry(entry, "runs past the end of the file");
        }
        // The reader may already be past a long path's NUL, so only the remaining padding is
        // skipped.
        reader.skip(padded - reader.offset());
    }
    // Fewer than 8 bytes before the checksum cannot hold a signature and length, and end the walk
    // without a fault.
    while (reader.offset() + 8 <= end) {
        const auto header = reader.take(8);
        if (!header) {
            break;
        }
        const auto signature = header->substr(0, 4);
        const auto length = bigEndianAt(*header, 4);
        // A signature starting with a capital letter marks an optional extension, which a reader
        // may ignore; of the others only these two are accepted.
        if (signature != "link" && signature != "sdir" && (signature[0] < 'A' || signature[0] > 'Z')) {
            std::string shown;
            for (const char c : signature) {
                // Bytes outside printable ASCII become '?' so that a damaged signature cannot
                // garble the message.
                shown += c >= 0x20 && c < 0x7f ? c : '?';
            }
            return "it uses the extension \"" + shown + "\", which Git does not understand";
        }
        // Comparing with the bytes left, rather than adding to the offset, bounds the length
        // before `skip` trusts it.
        if (length > end - reader.offset()) {
            return "its extension \"" + std::string(signature) + "\" runs past the end of the file";
        }
        reader.skip(length);
    }
    return std::nullopt;
}

} // namespace quorvel::git::detail
