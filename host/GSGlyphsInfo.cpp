/*
 * Answers which code points a glyph name stands for and supplies the fixed label colours. A lookup
 * in glyphInfoForName searches the glyph list first and falls back to the hexadecimal digits in
 * the name itself. Both routes format their result with hexCodePoint, so callers get one text form
 * whichever way the name was found.
 */
#include "host/GSGlyphsInfo.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/GlyphListData.hpp"

namespace quorvel::host {

namespace {

// Surrogates and values past 0x10FFFF are no characters of their own, so a well-formed name such
// as "uniD800" still yields nothing.
bool isScalar(std::uint32_t value) {
    return value < 0x110000 && (value < 0xD800 || value > 0xDFFF);
}

std::optional<std::uint32_t> conventionalCodePoint(std::string_view name) {
    std::optional<std::uint32_t> value;
    // "uni0041" leaves "0041", which is 0x41. The other form is a bare "u" with four to six
    // digits, so "u1F600" leaves "1F600".
    if (name.size() == 7 && name.substr(0, 3) == "uni") {
        value = GSGlyphsInfo::parseCodePoint(name.substr(3), true);
    } else if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u') {
        value = GSGlyphsInfo::parseCodePoint(name.substr(1), true);
    }
    if (value && isScalar(*value)) {
        return value;
    }
    return std::nullopt;
}

} // namespace

const GSGlyphsInfo& GSGlyphsInfo::sharedManager() {
    static const GSGlyphsInfo manager;
    return manager;
}

std::optional<std::uint32_t> GSGlyphsInfo::parseCodePoint(std::string_view digits, bool upperCaseOnly) {
    if (digits.empty() || digits.size() > 8) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (char c : digits) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (!upperCaseOnly && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            return std::nullopt;
        }
        // Eight digits of four bits each just fill the 32 bits, so the length limit above rules
        // out overflow. "0041" ends as 4 * 16 + 1 = 65.
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

std::string GSGlyphsInfo::hexCodePoint(std::uint32_t codePoint) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(codePoint));
    return buffer;
}

std::optional<GSGlyphInfo> GSGlyphsInfo::glyphInfoForName(std::string_view name) const {
    if (name.empty()) {
        return std::nullopt;
    }
    const auto* begin = glyphListEntries;
    const auto* end = glyphListEntries + glyphListEntryCount;
    // The binary search needs the entries sorted by name in byte order, the order string_view
    // compares in; an entry out of place may not be found.
    const auto* found = std::lower_bound(begin, end, name, [](const GlyphListEntry& entry, std::string_view key) {
        return std::string_view(entry.name) < key;
    });
    if (found != end && std::string_view(found->name) == name) {
        GSGlyphInfo info{std::string(name), {hexCodePoint(found->codePoint)}};
        // Zero marks an entry without a second code point.
        if (found->secondCodePoint != 0) {
            info.unicodes.push_back(hexCodePoint(found->secondCodePoint));
        }
        return info;
    }
    // The list is asked first, so its entry wins over what the digits of the name would say.
    if (auto codePoint = conventionalCodePoint(name)) {
        return GSGlyphInfo{std::string(name), {hexCodePoint(*codePoint)}};
    }
    return std::nullopt;
}

const std::vector<QColor>& GSGlyphsInfo::labelColors() {
    static const std::vector<QColor> colors{
        QColor(0xF2, 0x6C, 0x6C), // 0 red
        QColor(0xF6, 0xA5, 0x4B), // 1 orange
        QColor(0xA0, 0x7A, 0x50), // 2 brown
        QColor(0xF2, 0xD9, 0x4E), // 3 yellow
        QColor(0x9E, 0xDB, 0x6C), // 4 light green
        QColor(0x3E, 0x9E, 0x4F), // 5 dark green
        QColor(0x74, 0xC3, 0xF2), // 6 light blue
        QColor(0x3A, 0x6E, 0xD6), // 7 dark blue
        QColor(0x9B, 0x6C, 0xD9), // 8 purple
        QColor(0xE0, 0x60, 0xC0), // 9 magenta
        QColor(0xC8, 0xC8, 0xC8), // 10 light grey
        QColor(0x58, 0x58, 0x58), // 11 charcoal
    };
    return colors;
}

} // namespace quorvel::host
