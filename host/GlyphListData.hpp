#pragma once

// The glyph list compiled in at build time (see tools/make_glyph_list.py): entries sorted by name.

#include <cstddef>
#include <cstdint>

namespace quorvel::host {

struct GlyphListEntry {
    const char* name;
    std::uint32_t codePoint;
    std::uint32_t secondCodePoint; ///< 0 when the name has one code point only.
};

extern const GlyphListEntry glyphListEntries[];
extern const std::size_t glyphListEntryCount;

} // namespace quorvel::host
