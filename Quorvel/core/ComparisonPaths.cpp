/*
 * Builds a layer's outline on a decomposed copy and scales it to the requested units per em. The
 * cached variants share one helper, which holds one entry per key in the layer's temporary data
 * and rebuilds it when the requested value differs. The outside path is made from the cached
 * outline, so asking for it first fills both entries.
 */
#include "Quorvel/core/ComparisonPaths.hpp"

#include <QTransform>

#include "Quorvel/core/LayerLookups.hpp"
#include "host/GSFont.hpp"

namespace quorvel::core {

namespace {

// Each path keeps the units per em it was made for: one shared entry would let an outside path made for one
// value be served for another.
struct CachedPath {
    std::uint32_t unitsPerEm = 0;
    std::shared_ptr<const QPainterPath> path;
};

template <class Make>
std::shared_ptr<const QPainterPath> cached(host::GSLayer& layer, std::string_view suffix, std::uint32_t unitsPerEm,
                                           Make&& make) {
    const auto key = quorvelKey(suffix);
    // An entry made for another value is overwritten, not kept beside the new one; a caller still
    // holding the old path keeps it alive through its shared pointer.
    if (const auto entry = layer.tempDataForKey<CachedPath>(key);
        entry && entry->unitsPerEm == unitsPerEm && entry->path) {
        return entry->path;
    }
    auto path = std::make_shared<const QPainterPath>(make());
    layer.setTempData(key, CachedPath{unitsPerEm, path});
    return path;
}

constexpr double outsideMargin = 16777215;

} // namespace

QPainterPath comparisonOutlinePath(const host::GSLayer& layer, std::uint32_t unitsPerEm) {
    QPainterPath path;
    // Flattening is done to the copy, not to the layer passed in. Without a copy the path stays
    // empty.
    if (const auto copy = layer.copyDecomposedLayer()) {
        copy->stopUpdates();
        copy->setParent(layer.glyph());
        copy->flattenOutlines();
        path = copy->bezierPath();
    }
    if (const auto font = layer.font(); font && font->unitsPerEm() != unitsPerEm && font->unitsPerEm() != 0) {
        // A font of 1000 units compared at 2000 gives the factor 2, so a point at (100, 700) moves
        // to (200, 1400). The test above also keeps a font value of 0 out of this division.
        const double factor = double(unitsPerEm) / double(font->unitsPerEm());
        path = QTransform::fromScale(factor, factor).map(path);
    }
    return path;
}

std::shared_ptr<const QPainterPath> cachedComparisonOutlinePath(host::GSLayer& layer, std::uint32_t unitsPerEm) {
    return cached(layer, "outlinePath", unitsPerEm, [&] { return comparisonOutlinePath(layer, unitsPerEm); });
}

std::shared_ptr<const QPainterPath> cachedComparisonOutsidePath(host::GSLayer& layer, std::uint32_t unitsPerEm) {
    return cached(layer, "outsideOutlinePath", unitsPerEm, [&] {
        QPainterPath outside;
        outside.addRect(layer.bounds().adjusted(-outsideMargin, -outsideMargin, outsideMargin, outsideMargin));
        outside.addPath(cachedComparisonOutlinePath(layer, unitsPerEm)->toReversed());
        return outside;
    });
}

void removeComparisonPathCaches(host::GSLayer& layer) {
    for (const char* suffix : {"matchedUPM", "outlinePath", "outsideOutlinePath"}) {
        layer.setTempData(quorvelKey(suffix), std::any());
    }
}

} // namespace quorvel::core
