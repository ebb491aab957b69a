#pragma once

// What the plug-in asks of a whole host font: the glyph, master and instance of a version's font that correspond
// to those of the open font, the removal of the plug-in's data before a version's font is copied into a document,
// and the font-info summary of a live font.
//
//     if (auto versionGlyph = matchingGlyph(*versionFont, *openGlyph)) { ... matchingLayer(*versionGlyph, layer) }
//     auto master = matchingMaster(*versionFont, *openMaster).value_or(versionFont->defaultFontMaster());
//
// The session of a font is sessionOfFont (Session.hpp).

#include <memory>

#include "glyphs-format/FontInfoSummary.hpp"
#include "host/GSFont.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSInstance.hpp"

namespace quorvel::core {

/// Axis values this close (inclusive) count as the same.
inline constexpr double axisValueTolerance = 0.1;

/// The font's glyph of the same name, else of the same primary code point; null when neither exists. Uses the
/// font's lookup tables, which the coordinator builds before a version's font is shared.
[[nodiscard]] std::shared_ptr<host::GSGlyph> matchingGlyph(const host::GSFont& font, const host::GSGlyph& glyph);

/// The font's master that best corresponds to a master of another font: same name first (canonically equivalent
/// text), then the most axis values within the tolerance, then the same id; the first of equals. Null without
/// masters.
[[nodiscard]] std::shared_ptr<host::GSFontMaster> matchingMaster(const host::GSFont& font,
                                                                 const host::GSFontMaster& master);

/// As for masters, ranked by name, axis values, agreeing bold and italic flags, then the export flag.
[[nodiscard]] std::shared_ptr<host::GSInstance> matchingInstance(const host::GSFont& font,
                                                                 const host::GSInstance& instance);

/// Removes the plug-in's caches from every glyph and the session slot from the font: a copy of a version's font
/// that becomes a document starts clean.
void removeQuorvelTempData(host::GSFont& font);

/// The summary of a live font: format version, axes (tag, else default tag), metrics, and masters by id with their
/// axis values in axis order.
[[nodiscard]] FontInfoSummary fontInfoSummary(const host::GSFont& font);

} // namespace quorvel::core
