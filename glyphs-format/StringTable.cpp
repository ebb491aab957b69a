/*
 * Builds key-to-text tables that hold views of characters stored elsewhere, and creates the
 * built-in table from the display-name macro lists on first use.
 */
#include "glyphs-format/StringTable.hpp"

#include <array>

#include "glyphs-format/DisplayKeyNames.hpp"
#include "glyphs-format/DisplayMetricNames.hpp"

namespace quorvel {

// The name, keys and texts stay views, so the characters behind them must outlive the table.
StringTable::StringTable(std::string_view name, std::span<const Entry> entries) : name_(name) {
    entries_.reserve(entries.size());
    for (const auto& entry : entries) {
        // When a key occurs twice, the later entry replaces the earlier one.
        entries_.insert_or_assign(entry.key, entry);
    }
}

std::optional<StringTable::Entry> StringTable::entry(std::string_view key) const {
    if (auto found = entries_.find(key); found != entries_.end()) {
        return found->second;
    }
    return std::nullopt;
}

std::string_view StringTable::text(std::string_view key, std::string_view defaultValue) const {
    auto found = entries_.find(key);
    return found != entries_.end() ? found->second.text : defaultValue;
}

const StringTable& StringTable::glyphsFileKey() {
#define QUORVEL_KEY_ENTRY(field, key, english, comment) Entry{key, english, comment},
#define QUORVEL_METRIC_ENTRY(field, type, key, english) Entry{key, english, {}},
    static constexpr std::array entries{QUORVEL_DISPLAY_KEY_NAMES(QUORVEL_KEY_ENTRY)
                                            QUORVEL_DISPLAY_METRIC_NAMES(QUORVEL_METRIC_ENTRY)};
#undef QUORVEL_KEY_ENTRY
#undef QUORVEL_METRIC_ENTRY
    // Initialised once, on the first call, even when several threads arrive together; every caller
    // gets the same table.
    static const StringTable table("GlyphsFileKey", entries);
    return table;
}

} // namespace quorvel
