#pragma once

// Git index files written byte by byte, for tests that need one Git itself would not write (paths past what the
// flags count, ten thousand folders deep, modes off Git's own values), and the checksum made anew over an index a
// test changed:
//
//     quorvel::git::testing::IndexFileWriter index(4);
//     index.add("a.glyph").add(std::string(5000, 'b'), blobID);
//     std::ofstream(repo.root() / ".git" / "index", std::ios::binary | std::ios::trunc) << index.bytes();
//
//     bytes.replace(36, 4, IndexFileWriter::bigEndian(0100664, 4)); // the first entry's mode, in version 2
//     repo.write(".git/index", IndexFileWriter::resealed(bytes));

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Digest.hpp"

namespace quorvel::git::testing {

class IndexFileWriter {
public:
    /// The id of the empty blob, in hexadecimal.
    static constexpr std::string_view emptyBlobID = "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391";
    /// The size of the checksum that ends an index file.
    static constexpr std::size_t checksumSize = 20;

    /// An index of `version` (2, 3 or 4) without entries yet.
    explicit IndexFileWriter(int version = 2) : version_(version) {
        if (version < 2 || version > 4) {
            throw std::invalid_argument("index versions are 2, 3 and 4");
        }
    }

    /// Adds a stage-0 entry at `path` (written as given, in the order added) of the blob `hexID` with `mode`; its
    /// times, device, inode, owner and size are 0, and its flags count the path's bytes up to 0xfff.
    IndexFileWriter& add(std::string path, std::string_view hexID = emptyBlobID, std::uint32_t mode = 0100644) {
        entries_.push_back({std::move(path), rawID(hexID), mode});
        return *this;
    }

    /// The header, every entry and the checksum.
    std::string bytes() const {
        std::string bytes = "DIRC" + bigEndian(static_cast<std::uint32_t>(version_), 4) +
                            bigEndian(static_cast<std::uint32_t>(entries_.size()), 4);
        std::string_view previous;
        for (const auto& entry : entries_) {
            std::string written =
                std::string(24, '\0') + bigEndian(entry.mode, 4) + std::string(12, '\0') + entry.rawID +
                bigEndian(static_cast<std::uint32_t>(std::min<std::size_t>(entry.path.size(), 0xfff)), 2);
            if (version_ == 4) {
                // The path after as many bytes of the previous one's end as it strips; no padding.
                std::size_t common = 0;
                while (common < previous.size() && common < entry.path.size() &&
                       previous[common] == entry.path[common]) {
                    ++common;
                }
                written += offsetVarint(previous.size() - common) + entry.path.substr(common) + '\0';
            } else {
                // One to eight NULs, to a multiple of eight bytes.
                written += entry.path + '\0';
                written.resize((written.size() + 7) & ~std::size_t{7}, '\0');
            }
            bytes += written;
            previous = entry.path;
        }
        return sealed(std::move(bytes));
    }

    /// `content` followed by its checksum, as Git ends an index.
    static std::string sealed(std::string content) {
        const auto digest = Digest::of(Digest::Algorithm::sha1, content);
        return content.append(digest.begin(), digest.end());
    }

    /// `index` with its last checksumSize bytes replaced by the checksum of the bytes before them.
    static std::string resealed(std::string index) {
        if (index.size() < checksumSize) {
            throw std::invalid_argument("an index shorter than its checksum");
        }
        index.resize(index.size() - checksumSize);
        return sealed(std::move(index));
    }

    /// The low `bytes` bytes of `value`, most significant first, as every number of an index is stored.
    static std::string bigEndian(std::uint32_t value, int bytes) {
        std::string out;
        for (int i = bytes - 1; i >= 0; --i) {
            out += static_cast<char>((value >> (8 * i)) & 0xff);
        }
        return out;
    }

private:
    struct Entry {
        std::string path;
        std::string rawID;
        std::uint32_t mode;
    };

    static std::string rawID(std::string_view hex) {
        if (hex.size() != 40) {
            throw std::invalid_argument("an object id of 40 hex digits");
        }
        std::string raw;
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            raw += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
        }
        return raw;
    }

    /// Git's offset varint: seven bits a byte, most significant first, each byte but the last with its top bit set
    /// and one less than the bits it stands for.
    static std::string offsetVarint(std::size_t value) {
        std::string out(1, static_cast<char>(value & 0x7f));
        while (value >>= 7) {
            --value;
            out.insert(out.begin(), static_cast<char>(0x80 | (value & 0x7f)));
        }
        return out;
    }

    int version_;
    std::vector<Entry> entries_;
};

} // namespace quorvel::git::testing
