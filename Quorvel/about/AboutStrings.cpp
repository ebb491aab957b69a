/*
 * Resolves the fixed texts of the About windows from their keys. One table is defined here, the
 * other lookups read the default and palette tables, and all of them end in the same palette
 * helper, so keys resolve alike whichever table holds them.
 */
#include "Quorvel/about/AboutStrings.hpp"

#include <array>

#include "Quorvel/palette/PaletteStrings.hpp"
#include "Quorvel/ui-kit/StringTables.hpp"

namespace quorvel::about::strings {

const StringTable& aboutView() {
    // The placeholders %@ and %lld are not filled in here: AboutView::versionLine searches for
    // exactly these spellings, so a changed text must keep both.
    static constexpr std::array<StringTable::Entry, 10> entries{{
        {"version", "Version %@ (%lld)", "The marketing version and the built version"},
        {"website.link.title", "Quorvel Website", ""},
        {"development", "Development", ""},
        {"localization", "Localization", ""},
        {"localization.zh-Hans", "Chinese, Simplified", ""},
        {"localization.zh-Hant", "Chinese, Traditional", ""},
        {"testing", "Testing", ""},
        {"acknowledgements", "Acknowledgements", ""},
        {"acknowledgements.license", "License Acknowledgements", ""},
        {"acknowledgements.description",
         "Portions of the Quorvel software may utilize the following copyrighted material, the use of which is "
         "hereby acknowledged.",
         ""},
    }};
    // Built on the first call and kept, so the returned reference stays valid afterwards.
    static const StringTable table("AboutView", entries);
    return table;
}

QString about(std::string_view key) {
    return palette::strings::text(aboutView(), key);
}

QString standard(std::string_view key) {
    return palette::strings::text(quorvel::strings::standard(), key);
}

QString whatIsNewTitle() {
    return palette::strings::text(palette::strings::palette(), "what-is-new-in-quorvel.button");
}

} // namespace quorvel::about::strings
