#pragma once

// The rules that read one glyph entry of a Glyphs file (a `.glyphs` document's "glyphs" element or a package's
// glyph file), parsed as a property list: its name, its change info and which of its layers changed.
//
//     auto info = GlyphRecords::info(older);                   // modified with older's colour, or added
//     FontChangeset::Layers layers = GlyphRecords::layerChanges(older, newer);

#include "Quorvel/changesets/FontChangeset.hpp"
#include "plist/PropertyList.hpp"

#include <optional>
#include <string_view>

namespace quorvel::GlyphRecords {

/// The "glyphname" string of a glyph dictionary; none when missing or not a string.
[[nodiscard]] std::optional<std::string_view> glyphName(const PropertyList& glyph) noexcept;

/// Without a source: added, no colour. With one: modified, with the source's "color" when it is a decimal
/// number below 12, else no colour. The colour always comes from the older version.
[[nodiscard]] FontChangeset::Info info(const PropertyList* source) noexcept;

/// The layers of the target that are new (added, no colour) or differ from the source's layer of the same
/// "layerId" (modified, the source layer's colour). Layers compare by value, not by how they are written.
[[nodiscard]] FontChangeset::Layers layerChanges(const PropertyList* source, const PropertyList& target);

} // namespace quorvel::GlyphRecords
