/*
 * Builds changed copies of a font: the settings are merged into the copy's maps, and weight and
 * width are also passed to its QFont.
 */
#include "Quorvel/ui-kit/FeaturedFont.hpp"

#include <algorithm>
#include <cmath>

namespace quorvel {

FeaturedFont FeaturedFont::addingFeatures(const FeatureSettings& features) const {
    auto result = *this;
    for (const auto& [tag, value] : features) {
        result.features_.insert_or_assign(tag, value);
    }
    return result;
}

FeaturedFont FeaturedFont::addingVariations(const VariationValues& variations) const {
    auto result = *this;
    for (const auto& [tag, value] : variations) {
        result.variations_.insert_or_assign(tag, value);
        // A NaN or infinite value stays in the map but has no integer to round to, so the QFont is
        // left alone.
        if (!std::isfinite(value)) {
            continue;
        }
        if (tag == Tag("wght")) {
            // QFont takes weights from 1 to 1000: 449.6 becomes 450 and 1200 becomes 1000.
            result.font_.setWeight(QFont::Weight(std::clamp(int(std::lround(value)), 1, 1000)));
        } else if (tag == Tag("wdth")) {
            result.font_.setStretch(std::clamp(int(std::lround(value)), 1, 4000));
        }
    }
    return result;
}

const FeatureSettings& FeaturedFont::highLegibilityFeatures() {
    static const FeatureSettings features{{Tag("cv05"), 1}, {Tag("cv06"), 1}, {Tag("cv08"), 1}, {Tag("ss01"), 1}};
    return features;
}

FeaturedFont FeaturedFont::highLegibility() const {
    return addingFeatures(highLegibilityFeatures());
}

} // namespace quorvel
