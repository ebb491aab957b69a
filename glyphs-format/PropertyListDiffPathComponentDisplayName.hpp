#pragma once

// How one component of a difference path is shown: a text in a style, an array position, a move, a run of
// positions, a glyph or a layer. The structural diff view proposes one per item and the display-name
// transformers (DisplayNameTransformers) refine it from the font data at the item's path.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "foundation/AbsoluteFilePath.hpp"
#include "plist/PropertyListDiff.hpp"

namespace quorvel {

struct PropertyListDiffPathComponentDisplayName {
    enum class FontStyle : std::uint8_t {
        standard,                 ///< display names of keys and metrics
        emphasized,               ///< masters and instances
        highLegibility,           ///< glyph and group names of kerning entries
        highLegibilityName,       ///< classes, feature prefixes, anchors, component references
        emphasizedHighLegibility, ///< emphasized text that must also tell similar characters apart
        monospaced,               ///< codes such as axis tags
        monospacedName,           ///< feature tags
    };

    struct String {
        std::string text;
        FontStyle fontStyle = FontStyle::standard;
        friend bool operator==(const String&, const String&) = default;
    };
    using Index = PropertyList::Diff::PathComponent::Index;
    /// An element that moved from `source` in the source array to `target` in the target array.
    struct Move {
        std::int64_t source = 0;
        std::int64_t target = 0;
        friend bool operator==(const Move&, const Move&) = default;
    };
    /// Consecutive positions from `lower` to `upper`, both included, shown as one item.
    struct Range {
        std::int64_t lower = 0;
        std::int64_t upper = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };
    struct Glyph {
        std::string name;
        /// The scalar value of the glyph's first code point, when the file gives a valid one.
        std::optional<char32_t> unicode;
        std::optional<AbsoluteFilePath> documentFileURL;
        friend bool operator==(const Glyph&, const Glyph&) = default;
    };
    struct Layer {
        /// The master's name (for a master's own layer possibly followed by its axis-rules text).
        std::optional<std::string> master;
        /// What tells the layer apart within its master: its colour, axis-rules or coordinates text, or its name.
        std::optional<std::string> spec;
        /// A master's own layer, or one that such a text specifies; false for a layer known only by its name.
        bool isSpecial = false;
        friend bool operator==(const Layer&, const Layer&) = default;
    };

    std::variant<String, Index, Move, Range, Glyph, Layer> value;

    static PropertyListDiffPathComponentDisplayName string(std::string text, FontStyle fontStyle) {
        return {String{std::move(text), fontStyle}};
    }
    static PropertyListDiffPathComponentDisplayName index(Index index) { return {index}; }
    static PropertyListDiffPathComponentDisplayName move(std::int64_t source, std::int64_t target) {
        return {Move{source, target}};
    }
    static PropertyListDiffPathComponentDisplayName range(std::int64_t lower, std::int64_t upper) {
        return {Range{lower, upper}};
    }
    static PropertyListDiffPathComponentDisplayName glyph(std::string name, std::optional<char32_t> unicode,
                                                          std::optional<AbsoluteFilePath> documentFileURL) {
        return {Glyph{std::move(name), unicode, std::move(documentFileURL)}};
    }
    static PropertyListDiffPathComponentDisplayName layer(std::optional<std::string> master,
                                                          std::optional<std::string> spec, bool isSpecial) {
        return {Layer{std::move(master), std::move(spec), isSpecial}};
    }

    const String* asString() const noexcept { return std::get_if<String>(&value); }
    const Index* asIndex() const noexcept { return std::get_if<Index>(&value); }
    const Glyph* asGlyph() const noexcept { return std::get_if<Glyph>(&value); }
    const Layer* asLayer() const noexcept { return std::get_if<Layer>(&value); }

    friend bool operator==(const PropertyListDiffPathComponentDisplayName&,
                           const PropertyListDiffPathComponentDisplayName&) = default;
};

} // namespace quorvel
