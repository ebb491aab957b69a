#pragma once

// Display names of the metric types of a Glyphs font ("cap height", "x-height", …).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// X(field, metric type in the file, key in the "GlyphsFileKey" string table, English name), in field order.
#define QUORVEL_DISPLAY_METRIC_NAMES(X)                                                                                \
    X(ascender, "ascender", "metric.type.ascender", "Ascender")                                                        \
    X(capHeight, "cap height", "metric.type.cap-height", "Cap Height")                                                 \
    X(slantHeight, "slant height", "metric.type.slant-height", "Slant Height")                                         \
    X(xHeight, "x-height", "metric.type.x-height", "x-Height")                                                         \
    X(midHeight, "midHeight", "metric.type.mid-height", "Mid Height")                                                  \
    X(bodyHeight, "bodyHeight", "metric.type.body-height", "Body Height")                                              \
    X(descender, "descender", "metric.type.descender", "Descender")                                                    \
    X(baseline, "baseline", "metric.type.baseline", "Baseline")                                                        \
    X(italicAngle, "italic angle", "metric.type.italic-angle", "Italic Angle")

namespace quorvel {

/// One display name per metric type. Shared, never changed after construction.
struct DisplayMetricNames {
#define QUORVEL_DECLARE_FIELD(field, type, key, english) std::string field;
    QUORVEL_DISPLAY_METRIC_NAMES(QUORVEL_DECLARE_FIELD)
#undef QUORVEL_DECLARE_FIELD

    using Field = std::string DisplayMetricNames::*;

    /// The English names.
    static const std::shared_ptr<const DisplayMetricNames>& standard();

    /// The names from the "GlyphsFileKey" string table, the English name where it has none. Built once.
    static const std::shared_ptr<const DisplayMetricNames>& shared();

    /// The field of a metric type as the file writes it ("cap height"); none for any other text.
    static std::optional<Field> field(std::string_view metricType);

    /// The key of a field's localized text ("metric.type.cap-height").
    static std::string_view lookupKey(Field field);
};

} // namespace quorvel
