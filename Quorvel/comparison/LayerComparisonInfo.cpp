/*
 * The pair is built only when both version-side pointers are set; restorationInfo then passes the
 * copy held here on to RestorationInfo::make.
 */
#include "Quorvel/comparison/LayerComparisonInfo.hpp"

#include "Quorvel/restoration/RestorationInfo.hpp"

namespace quorvel {

std::optional<LayerComparisonInfo> LayerComparisonInfo::make(const core::ComparisonInfo& comparison) {
    if (!comparison.compGlyph || !comparison.compLayer) {
        return std::nullopt;
    }
    return LayerComparisonInfo{comparison};
}

std::shared_ptr<RestorationInfo> LayerComparisonInfo::restorationInfo() const {
    return RestorationInfo::make(comparison);
}

} // namespace quorvel
