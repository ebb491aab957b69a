#pragma once

// Small pictures of glyphs for lists of files and diff items, and the open font document a file belongs to.
//
//     if (auto document = fontDocument(path)) { ... }                       // the package's or file's document
//     if (auto icon = glyphFileIcon(glyphFile, {0.1, 22})) {                // …/glyphs/A_.glyph
//         item->setIcon(icon->image);                                        // a character icon: show it fainter
//     }
//     auto icon = glyphIcon("a.sc", *font, {0.1, 32});
//
// An icon prefers the glyph's own outlines in the open font, then in the font as last committed (HEAD), and falls
// back to the glyph's character drawn in the system font. Images are drawn when shown, at the size shown, in black
// on transparent (a view that tints them draws the mask in its own colour); they keep the outlines they captured,
// and nothing is cached here: a view that keeps drawn icons keys them by glyphIconStamp, which follows every edit.
// Every operation answers nothing when a piece is missing; nothing is logged. Main thread.

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QIcon>

#include "foundation/AbsoluteFilePath.hpp"

namespace quorvel::host {
class GSDocument;
class GSFont;
class GSLayer;
} // namespace quorvel::host

namespace quorvel::core {

/// An icon and whether it shows the glyph's character in the system font rather than the glyph's outlines.
struct GlyphIcon {
    QIcon image;
    bool isCharacterIcon = false;
};

/// The icon's margin, as a fraction of the image height, and the edge length of the square image in points.
struct IconSize {
    double margin = 0.1;
    double edgeLength = 32;
};

/// The first open font document (in the host's order) whose file is `path` or one of its folders, whole
/// components compared by Unicode canonical equivalence; null when none is, or without an application.
[[nodiscard]] std::shared_ptr<host::GSDocument> fontDocument(const AbsoluteFilePath& path);

/// The glyph name a glyph file's stem stands for: "_notdef" is ".notdef"; otherwise the underscores that mark a
/// capital letter (after A to Z) or a reserved device name (before AUX, CON, NUL … at the stem's start or after a
/// ".") are removed. "A_.sc" → "A.sc", "_con" → "con", "_con_" unchanged.
[[nodiscard]] std::string glyphNameForFileStem(std::string_view stem);

/// The icon of the glyph a glyph file stands for: from the file's open document when there is one, else its
/// character (flagged).
[[nodiscard]] std::optional<GlyphIcon> glyphFileIcon(const AbsoluteFilePath& file, IconSize size);

/// What glyphIcon draws for a name, told without drawing: the glyph and the glyphs its components draw, each in its
/// current state (their change counts, none for a character), and the layer, descender and em it is drawn with.
/// Equal stamps draw equal icons.
struct GlyphIconStamp {
    std::vector<std::uint64_t> changeCounts;
    std::string layerId;
    double descender = 0;
    unsigned unitsPerEm = 0;
    friend auto operator<=>(const GlyphIconStamp&, const GlyphIconStamp&) = default;
};

/// The stamp of glyphIcon(glyphName, font, …): cheap, it builds no outline.
[[nodiscard]] GlyphIconStamp glyphIconStamp(std::string_view glyphName, const host::GSFont& font);

/// The glyph's master layer in the font, else in the font's HEAD snapshot (a glyph deleted since the commit), else
/// its character, else the character of the name's part before the first "." ("a.sc" → the character of "a").
[[nodiscard]] std::optional<GlyphIcon> glyphIcon(std::string_view glyphName, const host::GSFont& font, IconSize size);

/// The glyph's layer of the master named "Regular", else of the default master; nothing without glyph or layer.
[[nodiscard]] std::optional<QIcon> masterLayerIcon(std::string_view glyphName, const host::GSFont& font, IconSize size);

/// The layer's outlines in an em box from its descender up, its advance centred; a faint box of its advance and
/// em height when it has no outlines.
[[nodiscard]] QIcon layerIcon(const host::GSLayer& layer, unsigned unitsPerEm, IconSize size);

/// The character in the 14-point system font, 16 by 16 points, its descender line at the bottom edge; nothing
/// when the font sets no outline for it.
[[nodiscard]] std::optional<QIcon> characterIcon(char32_t scalar);

/// The first code point of the glyph information for the name that has an outline; nothing without one.
[[nodiscard]] std::optional<QIcon> characterIcon(std::string_view glyphName);

} // namespace quorvel::core
