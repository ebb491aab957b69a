#pragma once

// Edited copies of a parsed font, so that diff and staging benchmarks measure the same pairs.

#include "plist/PropertyList.hpp"

#include <cstddef>

namespace quorvel::bench {

/// A copy with every `stride`th glyph changed (the first included): its first layer's width (a note where there is
/// no layer). `changed` receives the number of glyphs changed. Unchanged subtrees are shared with `font`.
PropertyList withChangedGlyphs(const PropertyList& font, std::size_t& changed, std::size_t stride = 100);

/// The font with its glyphs `times` over: each further copy's glyph names end in ".copy<k>", so the names stay
/// unique and a size-growth run compares fonts that differ only in their number of glyphs.
PropertyList repeatedFont(const PropertyList& font, int times);

/// A copy with every node of every outline moved one unit to the right (format 2 and 3 alike): a change of the
/// whole font. `moved` receives the number of nodes moved.
PropertyList withMovedNodes(const PropertyList& font, std::size_t& moved);

} // namespace quorvel::bench
