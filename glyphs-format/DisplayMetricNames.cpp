/*
 * Builds the display names of metric types and finds the struct member, or the string-table key,
 * that belongs to one. The macro list of metric names becomes one constant table that the builder
 * and both lookups walk. The English and the localized set are each created on first use and
 * shared from then on.
 */
#include "glyphs-format/DisplayMetricNames.hpp"

#include "glyphs-format/StringTable.hpp"

namespace quorvel {

namespace {

struct MetricRow {
    DisplayMetricNames::Field field;
    // Used by `field` to match a metric type. It is kept apart from the lookup key, which
    // addresses the localized text, so the two may differ.
    std::string_view metricType;
    std::string_view lookupKey;
    std::string_view english;
};

#define QUORVEL_ROW(field, type, key, english) MetricRow{&DisplayMetricNames::field, type, key, english},
const MetricRow metricRows[] = {QUORVEL_DISPLAY_METRIC_NAMES(QUORVEL_ROW)};
#undef QUORVEL_ROW

// A null table selects the English texts. With a table, each text is looked up by `lookupKey`, not
// by metric type, and the English text is passed as the fallback.
std::shared_ptr<const DisplayMetricNames> makeMetricNames(const StringTable* table) {
    auto names = std::make_shared<DisplayMetricNames>();
    for (const auto& row : metricRows) {
        (*names).*row.field = std::string(table ? table->text(row.lookupKey, row.english) : row.english);
    }
    return names;
}

} // namespace

const std::shared_ptr<const DisplayMetricNames>& DisplayMetricNames::standard() {
    static const std::shared_ptr<const DisplayMetricNames> names = makeMetricNames(nullptr);
    return names;
}

const std::shared_ptr<const DisplayMetricNames>& DisplayMetricNames::shared() {
    // Reads the same string table as the key names do, so the lookup keys of both lists share one
    // set of entries.
    static const std::shared_ptr<const DisplayMetricNames> names = makeMetricNames(&StringTable::glyphsFileKey());
    return names;
}

std::optional<DisplayMetricNames::Field> DisplayMetricNames::field(std::string_view metricType) {
    // A linear scan in row order: if two rows had the same metric type, the first would be
    // returned. The comparison is exact, including case.
    for (const auto& row : metricRows) {
        if (row.metricType == metricType) {
            return row.field;
        }
    }
    return std::nullopt;
}

std::string_view DisplayMetricNames::lookupKey(Field field) {
    for (const auto& row : metricRows) {
        if (row.field == field) {
            return row.lookupKey;
        }
    }
    // Reached when the member pointer is null or belongs to no row; the caller gets an empty view
    // instead of an error.
    return {};
}

} // namespace quorvel
