#pragma once

// A font with OpenType feature settings and variation-axis values.
//
// Qt 6.4 cannot hand features or variations to its text layout, so the settings are kept exactly beside the
// QFont for whoever can apply them (a later Qt, a HarfBuzz shaper), and what QFont can express is applied to it
// now: "wght" as the weight and "wdth" as the stretch. Features select nothing on screen yet.
//
//     auto font = FeaturedFont(QApplication::font()).addingFeatures({{Tag("ss01"), 1}});
//     auto wide = FeaturedFont::withVariations(font, {{Tag("wdth"), 125}});

#include "Quorvel/ui-kit/Tag.hpp"

#include <QFont>

namespace quorvel {

class FeaturedFont {
public:
    FeaturedFont() = default;
    explicit FeaturedFont(QFont font) : font_(std::move(font)) {}

    /// The QFont with what Qt can apply of the variations.
    const QFont& font() const { return font_; }
    const FeatureSettings& features() const { return features_; }
    const VariationValues& variations() const { return variations_; }

    /// The same font and size with the features added (a tag already set takes the new value).
    [[nodiscard]] FeaturedFont addingFeatures(const FeatureSettings& features) const;
    /// The same font and size with the axis values added; values for axes the font lacks are kept and ignored.
    [[nodiscard]] FeaturedFont addingVariations(const VariationValues& variations) const;

    /// cv05, cv06, cv08 and ss01 on: digits and letters that are easier to tell apart, same size and weight.
    [[nodiscard]] FeaturedFont highLegibility() const;
    static const FeatureSettings& highLegibilityFeatures();

    friend bool operator==(const FeaturedFont&, const FeaturedFont&) = default;

private:
    QFont font_;
    FeatureSettings features_;
    VariationValues variations_;
};

} // namespace quorvel
