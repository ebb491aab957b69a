#pragma once

// A glyph's change stamp in a diff of Glyphs data: its "lastChange", which every save of an edited glyph renews.
// The stamp is no change of its own: it goes with the glyph's other changes, so that a glyph whose changes were all
// discarded, or staged and committed, is clean again.
//
//     auto handleItems = GlyphChangeStamp::withStampsAlong(selected, environment.baseLocation);   // discarding
//     for (auto& item : selected) { item->updateStagingState(true); }
//     GlyphChangeStamp::followStaging(selected, environment.baseLocation);                          // staging
//
// Main thread only, like the staging of the tree.

#include <memory>
#include <span>
#include <vector>

#include "Quorvel/model/OutlineDiff.hpp"
#include "diff-tree/DiffItem.hpp"

namespace quorvel {

struct GlyphChangeStamp {
    /// The glyph's item: the root of a diff of one glyph, an element of "glyphs" in a diff of a whole font.
    std::shared_ptr<DiffItem> glyph;
    /// Its changed "lastChange" item.
    std::shared_ptr<DiffItem> stamp;

    /// The glyph's deepest changed items (target side) other than its stamp.
    std::vector<std::shared_ptr<DiffItem>> otherChanges() const;

    /// The changed stamps of the glyphs that hold one of the items below themselves, each once. A glyph whose stamp
    /// is among the items (or holds one) is left out: the designer chose what to do with it.
    static std::vector<GlyphChangeStamp> ofGlyphsHolding(std::span<const std::shared_ptr<DiffItem>> items,
                                                         const DiffBaseLocation& location);
    /// The items, followed by the stamp of each glyph whose other changes all lie in them.
    static std::vector<std::shared_ptr<DiffItem>> withStampsAlong(std::vector<std::shared_ptr<DiffItem>> items,
                                                                  const DiffBaseLocation& location);
    /// After the items were staged or unstaged: the stamp of each glyph that holds one of them is staged when every
    /// other change of the glyph is, and unstaged when none is.
    static void followStaging(std::span<const std::shared_ptr<DiffItem>> items, const DiffBaseLocation& location);
};

} // namespace quorvel
