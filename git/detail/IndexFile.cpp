#include "git/detail/IndexFile.hpp"

#include <cstring>

namespace quorvel::git::detail {

namespace {

constexpr std::size_t checksumSize = 20;
constexpr std::size_t headerSize = 12;
constexpr std::size_t fixedEntrySize = 62; // stat data, id and flags
constexpr std::uint16_t extendedFlag = 0x4000;
constexpr std::uint16_t nameLengthMask = 0x0fff;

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

/// The root of the TREE extension: "" NUL, the entry count (-1 when invalidated), a space, the subtree count, a
/// line feed, then the tree id when the count is not negative.
std::optional<OID> cachedRoot(std::string_view data) {
    if (data.empty() || data[0] != '\0') {
        return std::nullopt;
    }
    const auto newline = data.find('\n');
    if (newline == std::string_view::npos || data.size() < newline + 1 + OID::size) {
        return std::nullopt;
    }
    const auto counts = data.substr(1, newline - 1);
    if (counts.empty() || counts[0] == '-') {
        return std::nullopt;
    }
    OID oid;
    std::memcpy(oid.bytes().data(), data.data() + newline + 1, OID::size);
    return oid;
}

} // namespace

std::optional<IndexFile> IndexFile::parse(std::string_view bytes) {
    if (bytes.size() < headerSize + checksumSize || bytes.substr(0, 4) != "DIRC") {
        return std::nullopt;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = data + bytes.size() - checksumSize;
    const auto version = bigEndian32(data + 4);
    const auto count = bigEndian32(data + 8);
    if (version < 2 || version > 4 || count > (bytes.size() - headerSize) / fixedEntrySize) {
        return std::nullopt;
    }
    IndexFile file;
    file.entries.reserve(count);
    file.paths.reserve(bytes.size() / 2);
    const auto* at = data + headerSize;
    std::size_t previousOffset = 0;
    std::size_t previousLength = 0;
    std::string name4;      // version 4: the path is built here, then appended (never from the arena into itself)
    bool emptyPath = false; // only a split index's replacing entries have none
    for (std::uint32_t i = 0; i < count; ++i) {
        if (static_cast<std::size_t>(end - at) < fixedEntrySize) {
            return std::nullopt;
        }
        Entry entry;
        entry.ctimeSeconds = bigEndian32(at);
        entry.ctimeNanoseconds = bigEndian32(at + 4);
        entry.mtimeSeconds = bigEndian32(at + 8);
        entry.mtimeNanoseconds = bigEndian32(at + 12);
        entry.inode = bigEndian32(at + 20);
        entry.mode = bigEndian32(at + 24);
        entry.user = bigEndian32(at + 28);
        entry.group = bigEndian32(at + 32);
        entry.size = bigEndian32(at + 36);
        std::memcpy(entry.oid.bytes().data(), at + 40, OID::size);
        entry.flags = bigEndian16(at + 60);
        const auto* name = at + fixedEntrySize;
        if (entry.flags & extendedFlag) {
            if (version < 3 || end - name < 2) {
                return std::nullopt;
            }
            entry.extendedFlags = bigEndian16(name);
            name += 2;
        }
        const auto offset = file.paths.size();
        if (version == 4) {
            const auto strip = varint(name, end);
            const auto* nul =
                name == end
                    ? nullptr
                    : static_cast<const unsigned char*>(std::memchr(name, 0, static_cast<std::size_t>(end - name)));
            if (!strip || *strip > previousLength || !nul) {
                return std::nullopt;
            }
            name4.assign(file.paths, previousOffset, previousLength - *strip);
            name4.append(reinterpret_cast<const char*>(name), static_cast<std::size_t>(nul - name));
            file.paths.append(name4);
            at = nul + 1;
        } else {
            std::size_t length = entry.flags & nameLengthMask;
            const auto* nul =
                static_cast<const unsigned char*>(std::memchr(name, 0, static_cast<std::size_t>(end - name)));
            if (!nul || (length != nameLengthMask && static_cast<std::size_t>(nul - name) != length)) {
                return std::nullopt;
            }
            length = static_cast<std::size_t>(nul - name);
            file.paths.append(reinterpret_cast<const char*>(name), length);
            const auto entrySize = (static_cast<std::size_t>(name - at) + length + 8) & ~std::size_t{7};
            if (static_cast<std::size_t>(end - at) < entrySize) {
                return std::nullopt;
            }
            at += entrySize;
        }
        entry.pathOffset = static_cast<std::uint32_t>(offset);
        entry.pathLength = static_cast<std::uint32_t>(file.paths.size() - offset);
        emptyPath = emptyPath || entry.pathLength == 0;
        previousOffset = offset;
        previousLength = entry.pathLength;
        file.entries.push_back(entry);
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
        } else if (signature == "TREE") {
            file.rootTree = cachedRoot(std::string_view(reinterpret_cast<const char*>(at), size));
        }
        at += size;
    }
    if (emptyPath && !file.link) {
        return std::nullopt;
    }
    return file;
}

} // namespace quorvel::git::detail
