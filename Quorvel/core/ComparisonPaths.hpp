#pragma once

// A layer as one plain outline for the comparison drawing (components decomposed, overlaps removed, scaled to the
// compared font's units per em), and the complement of a version layer's outline. The version's paths are cached
// in the layer's temporary data, each with the units per em it was made for; the caches are only for layers of
// versions, which are never edited.
//
//     const auto outline = cachedComparisonOutlinePath(*versionLayer, openFont.unitsPerEm());
//     const auto outside = cachedComparisonOutsidePath(*versionLayer, openFont.unitsPerEm());

#include <cstdint>
#include <memory>

#include <QPainterPath>

#include "host/GSLayer.hpp"

namespace quorvel::core {

/// A new outline of the layer for `unitsPerEm`: scaled about the origin when the layer's font has another value.
[[nodiscard]] QPainterPath comparisonOutlinePath(const host::GSLayer& layer, std::uint32_t unitsPerEm);

/// The outline, from the cache when it was made for `unitsPerEm`; the same object while it stays valid.
[[nodiscard]] std::shared_ptr<const QPainterPath> cachedComparisonOutlinePath(host::GSLayer& layer,
                                                                              std::uint32_t unitsPerEm);

/// Everything outside the outline: the layer's bounds enlarged by 16777215 units on every side with the reversed
/// outline inside; cached like the outline.
[[nodiscard]] std::shared_ptr<const QPainterPath> cachedComparisonOutsidePath(host::GSLayer& layer,
                                                                              std::uint32_t unitsPerEm);

/// Drops both cached paths (before a version's layer is copied into the open font).
void removeComparisonPathCaches(host::GSLayer& layer);

} // namespace quorvel::core
