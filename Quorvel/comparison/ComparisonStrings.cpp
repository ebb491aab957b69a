/*
 * Supplies display texts from three string tables and joins the title of the restore command
 * group. Each table accessor builds its table from compiled-in entries on the first call and hands
 * out the same object afterwards. Lookups go through one helper that turns a missing text into its
 * key, so callers have something to show. The group title is itself looked up as a format, and its
 * placeholders are then filled from left to right.
 */
#include "Quorvel/comparison/ComparisonStrings.hpp"

#include <array>

#include "Quorvel/restoration/RestorationStrings.hpp"

namespace quorvel::comparison::strings {

const StringTable& main() {
    static constexpr std::array<StringTable::Entry, 2> entries{{
        {"Quorvel", "Quorvel", "Name of the product"},
        {"%@ \u2013 %@", "%@ \u2013 %@", "A group title: the product, then the area"},
    }};
    // Built when first asked for and kept until the program ends, so the returned reference stays
    // valid for callers that store it.
    static const StringTable table("Localizable", entries);
    return table;
}

const StringTable& comparisonTool() {
    static constexpr std::array<StringTable::Entry, 1> entries{{
        {"locked-glyph-message", "This glyph is locked; no changes are possible",
         "Tooltip: explains a closed lock icon that indicates the no modifications are possible for the locked "
         "glyph"},
    }};
    static const StringTable table("ComparisonTool", entries);
    return table;
}

const StringTable& comparisonInspector() {
    static constexpr std::array<StringTable::Entry, 16> entries{{
        {"restore.button.continuation", "Restore\u2026", ""},
        {"alignment.none.title", "No alignment", ""},
        {"alignment.none.description", "No alignment for all layers (hold Option)", ""},
        {"alignment.center.title", "Align centers", ""},
        {"alignment.center.description", "Align centers for all layers (hold Option)", ""},
        {"alignment.left.title", "Align left edges", ""},
        {"alignment.left.description", "Align left edges for all layers (hold Option)", ""},
        {"alignment.right.title", "Align right edges", ""},
        {"alignment.right.description", "Align right edges for all layers (hold Option)", ""},
        {"alignment.top.title", "Align top edges", ""},
        {"alignment.top.description", "Align top edges for all layers (hold Option)", ""},
        {"alignment.bottom.title", "Align bottom edges", ""},
        {"alignment.bottom.description", "Align bottom edges for all layers (hold Option)", ""},
        {"alignment-offset.start.description", "Align at offset\u2026", ""},
        {"alignment-offset.none.description", "Don\u2019t align at offset", ""},
        {"alignment-offset.stop.description", "Stop aligning at offset", ""},
    }};
    static const StringTable table("ComparisonInspector", entries);
    return table;
}

std::string text(const StringTable& table, std::string_view key) {
    // The key is passed twice, the second time as the fallback. The result is copied into a string
    // of its own, which the caller may change, as the title below does.
    return std::string(table.text(key, key));
}

std::string restorationGroupTitle() {
    // The joined text is itself a format of the default table, so a translation may reorder its parts.
    std::string format = text(main(), "%@ \u2013 %@");
    // Search position for the next placeholder. With the English format it starts at 0, and after
    // "Quorvel" has replaced the first placeholder it is 7, just behind the inserted name.
    std::size_t from = 0;
    for (const auto& argument : {text(main(), "Quorvel"), text(restorationStrings(), "restoration")}) {
        const auto at = format.find("%@", from);
        // A format with fewer placeholders than arguments is returned with the remaining arguments
        // left out; surplus placeholders would stay in the text as they are.
        if (at == std::string::npos) {
            break;
        }
        format.replace(at, 2, argument);
        from = at + argument.size(); // an argument's own text is never read as a placeholder
    }
    return format;
}

} // namespace quorvel::comparison::strings
