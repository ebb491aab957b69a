#pragma once

// The status scripts read of a glyph or a layer: 0 unknown (no font, no session, no usable HEAD snapshot),
// 1 unmodified, 2 added, 3 modified since HEAD; the same answer the badges show.

namespace quorvel {

namespace host {
class GSGlyph;
class GSLayer;
class GSScripting;
} // namespace host

[[nodiscard]] long quorvelStatus(const host::GSGlyph& glyph);
[[nodiscard]] long quorvelStatus(const host::GSLayer& layer);

/// Gives scripts `glyph.quorvelStatus()` and `layer.quorvelStatus()`; a glyph or layer the call cannot find (a
/// closed font, a removed glyph, a version's font) answers 0 like any other missing link.
void registerQuorvelStatusScriptMethods(host::GSScripting& scripting);

} // namespace quorvel
