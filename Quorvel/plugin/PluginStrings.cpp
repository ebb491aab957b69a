/*
 * Serves the menus' string tables: two forward to the versions palette's tables, so a wording
 * changed there changes here too, and the third is built here.
 */
#include "Quorvel/plugin/PluginStrings.hpp"

#include "Quorvel/palette/PaletteStrings.hpp"

#include <array>

namespace quorvel::plugin::strings {

const StringTable& actions() {
    return quorvel::palette::strings::actions();
}

const StringTable& palette() {
    return quorvel::palette::strings::palette();
}

const StringTable& outlineDiff() {
    // Raise the count with each added entry, or the initialiser stops compiling.
    static constexpr std::array<StringTable::Entry, 4> entries{{
        {"expand-child-items.button", "Expand Entries", ""},
        {"collapse-child-items.button", "Collapse Entries", ""},
        {"select-next-item-on-same-level-above.button", "Select Next Entry on Same Level Above", ""},
        {"select-next-item-on-same-level-below.button", "Select Next Entry on Same Level Below", ""},
    }};
    // Built on the first call and kept until exit, so the returned reference stays valid.
    static const StringTable table("OutlineDiff", entries);
    return table;
}

} // namespace quorvel::plugin::strings
