#pragma once

// Which elements of which arrays of a Glyphs file are the same between two versions: tables from array paths to
// the handlers the structural diff uses to match them (by position, by an identifying entry, by value, or by a
// score over several entries).
//
//     PropertyList::Diff::Context context(ArrayDiffHandlers::font());
//     auto difference = PropertyList::Diff::compute(Delta<PropertyList>::transition(oldFont, newFont), context);

#include <cstdint>
#include <functional>

#include "plist/PropertyListDiff.hpp"

namespace quorvel {

class ArrayDiffHandlers {
public:
    using Handler = PropertyList::Diff::Context::ArrayDiffHandler;
    using Table = PropertyList::Diff::Context::ArrayDiffHandlers;

    /// 32 bits, so that no element (a 32,768-entry "pos" array) and no sum of a long array can overflow.
    using Score = std::uint32_t;
    using Scorer = std::function<Score(const PropertyList& source, const PropertyList& target)>;

    ArrayDiffHandlers() = delete;

    /// A property list whose root is one layer dictionary.
    static const Table& layer();
    /// A property list whose root is one glyph dictionary (a glyph file of a package).
    static const Table& glyph();
    /// A property list whose root is a font dictionary (a .glyphs file, or the font info of a package).
    static const Table& font();

    // The rules of the tables.

    /// Element i matches element i.
    static Handler positionalHandler();
    /// Elements match by the string under `key`; elements without one share the absent key.
    static Handler keyedHandler(ByteString key);
    /// Elements match by value, formatting aside.
    static Handler valueHandler();
    /// Pairs the scoring handler aligns by best total score, 2048 × 2048: each pair calls a scorer, so the general
    /// limit (16384 × 16384) lets a hostile outline of 8,000 nodes take half a minute. Longer arrays are paired
    /// by position and score, in linear time.
    static constexpr std::uint64_t scoringAlignedCellLimit = std::uint64_t{1} << 22;

    /// The alignment of best total score; pairs that score 0 never match.
    static Handler scoringHandler(Scorer scorer);
    /// Format 2's node arrays: the alignment of scoringHandler(nodeTextScore), each text split once, not per pair.
    static Handler nodeTextHandler();
    /// Positional for the "value" of the custom parameter "panose"; the default matching otherwise.
    static Handler panoseValueHandler();
    /// Keyed by "Axis" for the "value" of the custom parameter "Axis Location"; the default matching otherwise.
    static Handler axisLocationValueHandler();

    // The scorers.

    /// Guides (key "name") and annotations (key "text"): 5 for an equal key, 3 for an equal or twice absent
    /// "angle", 2 per equal coordinate of "pos" (of format 2's "position" text "{x, y}" where neither has "pos").
    static Scorer keyedScore(ByteString key);
    /// 1 for an equal "type", 5 for an equal "name", 3 for an equal or twice absent "origin", 2 per equal
    /// coordinate of "pos" (as keyedScore).
    static Score hintScore(const PropertyList& source, const PropertyList& target);
    /// 2 for x, 2 for y, 1 for the type, 1 when any further value is equal.
    static Score nodeScore(const PropertyList& source, const PropertyList& target);
    /// Format 2's node texts ("x y TYPE [SMOOTH]"), scored by their blank-separated parts as nodeScore scores
    /// the values of a node; other values score 1 when equal.
    static Score nodeTextScore(const PropertyList& source, const PropertyList& target);
    /// 3 for an equal "name", 1 per equal axis value.
    static Score instanceScore(const PropertyList& source, const PropertyList& target);
};

} // namespace quorvel
