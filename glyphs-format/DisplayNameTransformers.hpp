#pragma once

// Readable names for the items of a structural difference of a Glyphs file: tables from difference paths to the
// transformers that turn the name proposed for an item (its key or array position) into the name to show —
// keys under their display names, masters and instances by name, layers under their master with their brace,
// bracket or colour text, glyphs by name and code point, kerning entries by master and group.
//
//     auto transformer = DisplayNameTransformers::font().match(item.path);
//     auto shown = transformer ? (*transformer)(item.diff, proposed, userInfo) : proposed;

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/PathMapping.hpp"
#include "glyphs-format/DiffUserInfo.hpp"
#include "glyphs-format/DisplayKeyNames.hpp"
#include "glyphs-format/FontInfoSummary.hpp"
#include "glyphs-format/PropertyListDiffPathComponentDisplayName.hpp"
#include "plist/PropertyListDiff.hpp"
#include "plist/PropertyListProtocol.hpp"

namespace quorvel {

/// Takes the difference at an item's path (a structural difference or a diff item, read at its target side), the
/// name proposed for the item and the user info of the difference; answers the name to show, the proposed one when
/// the data it needs is missing. Callable from any thread.
using DisplayNameTransformer = std::function<PropertyListDiffPathComponentDisplayName(
    const std::shared_ptr<const PropertyListDifference>& difference,
    const PropertyListDiffPathComponentDisplayName& proposed, const DiffUserInfo& userInfo)>;

class DisplayNameTransformers {
public:
    using DisplayName = PropertyListDiffPathComponentDisplayName;
    using FontStyle = DisplayName::FontStyle;
    using Table = PathMapping<PropertyList::Diff::PathComponent, DisplayNameTransformer>;
    using Difference = std::shared_ptr<const PropertyListDifference>;

    DisplayNameTransformers() = delete;

    // Tables, each built once on first use.

    /// Paths inside one layer's dictionary.
    static const Table& layer();
    /// Paths inside one glyph's dictionary (a glyph file of a package); layers and their backgrounds below.
    static const Table& glyph();
    /// Paths inside a font's top-level dictionary; every glyph's table below "glyphs".
    static const Table& font();
    /// The keys of one guide (of a layer or a master).
    static const Table& guide();
    /// The keys of a layer's background image.
    static const Table& backgroundImage();
    /// Below "kerningLTR", "kerningRTL" and "kerningVertical": master id, first side, second side.
    static const Table& kerning();

    // Transformers.

    /// The display name of a key field, from the user info's names or the English ones.
    static DisplayNameTransformer keyName(DisplayKeyNames::Field field);
    /// The string under `key` of the item, in `fontStyle`.
    static DisplayNameTransformer value(ByteString key, FontStyle fontStyle);
    /// A kerning side: "@MMK_L_A" and "@MMK_R_A" become "@A"; any text is restyled for legibility.
    static DisplayName kerningGroup(const Difference& difference, const DisplayName& proposed,
                                    const DiffUserInfo& userInfo);
    /// An element of a glyph's "layers": by master, and by what specifies the layer within it.
    static DisplayName layerName(const Difference& difference, const DisplayName& proposed,
                                 const DiffUserInfo& userInfo);
    /// "@" and the class's name.
    static DisplayName className(const Difference& difference, const DisplayName& proposed,
                                 const DiffUserInfo& userInfo);
    /// The name of the master whose id the proposed text is, in `fontStyle`.
    static DisplayNameTransformer masterName(FontStyle fontStyle);
    /// The proposed text in the monospaced style.
    static DisplayName monospacedCode(const Difference& difference, const DisplayName& proposed,
                                      const DiffUserInfo& userInfo);
    /// A master's metric value by the font metric at the same position: type's display name, then its name.
    static DisplayName metricName(const Difference& difference, const DisplayName& proposed,
                                  const DiffUserInfo& userInfo);
    /// A glyph by its name, first code point and document.
    static DisplayName glyphEntry(const Difference& difference, const DisplayName& proposed,
                                  const DiffUserInfo& userInfo);

    // The texts a layer name is made of. Each reads a layer's dictionary at the target side.

    /// "Color 2" (a palette layer), "Color", "sbix 64", "SVG"; none for other layers.
    static std::optional<std::string> colorLayerText(const PropertyListDictionaryProtocol& layer);
    /// "{500, 100}" (with a thin space) for a brace layer; none for others.
    static std::optional<std::string> coordinatesText(const PropertyListDictionaryProtocol& layer);
    /// "[400‹wg‹700, …]" for a bracket layer; none when a rule cannot be named by the font's axes.
    static std::optional<std::string> axisRulesText(const PropertyListDictionaryProtocol& layer,
                                                    const std::optional<std::vector<FontInfoSummary::Axis>>& axes);
    /// "400‹wg‹700", "400‹wg", "wg‹700"; none for a rule with neither bound.
    static std::optional<std::string> axisRuleText(const PropertyListDictionaryProtocol& rule, std::string_view tag);
    /// A number in the user's locale with at most two fraction digits; other texts unchanged.
    static std::string formattedNumber(std::string_view text);

    /// The code point of a glyph's "unicode" text: hexadecimal in format 2 files ("0041", "0041,0061"), decimal
    /// in format 3 files ("65"); none for anything that is not a Unicode scalar value.
    static std::optional<char32_t> codePoint(std::string_view text, unsigned formatVersion);
};

} // namespace quorvel
