/*
 * Holds the English texts of five settings tabs as constant arrays of key, text and remark, each
 * wrapped in a string table that is built on the first call of its function. A pane takes its
 * table by reference and looks texts up through text(), which falls back to the key. The tables
 * share no state and can be asked for in any order. Keys such as "general.title" occur in all five
 * with different texts, so a key means something only together with its table.
 */
#include "Quorvel/settings/SettingsStrings.hpp"

#include "Quorvel/model/QtText.hpp"

#include <array>

namespace quorvel::strings {

// Texts of the comparison tab. Labels that stand before a control end in a colon, while headings
// and check box titles do not; the other tables mostly follow the same habit.
const StringTable& settingsComparison() {
    // The count is part of the array type and has to change with the entries. A fourteenth entry
    // under a count of 13 does not compile, while too low a number of entries is not reported as a
    // mismatch.
    static constexpr std::array<StringTable::Entry, 13> entries{{
        {"general.title", "Comparison", "Title of the comparison settings tab"},
        {"theme.options.outline-style.solid", "Solid", "Stroke style of an outline"},
        {"theme.options.outline-style.dashed", "Dashed", "Stroke style of an outline"},
        {"theme.options.outline-style.dotted", "Dotted", "Stroke style of an outline"},
        {"general.compare-all-layers.toggle.title", "Compare all layers", ""},
        {"theme.heading", "Theme", ""},
        {"theme.options.added-area.label", "Added area:", ""},
        {"theme.options.common-area.label", "Common area:", ""},
        {"theme.options.deleted-area.label", "Deleted area:", ""},
        {"theme.options.current-outline.label", "Current outline:", ""},
        {"theme.options.other-outline.label", "Other outline:", ""},
        {"default-alignment.heading", "Default Alignment", ""},
        {"default-alignment.align-layers.toggle.title", "Align layers", ""},
    }};
    // A local static is initialized once, even when several threads make the first call, and does
    // not depend on the order of static initialization across files. The array is static too, so
    // it outlives the call along with the table, and callers may keep the returned reference.
    static const StringTable table("SettingsComparison", entries);
    return table;
}

// Texts of the diff tab. The row spacing has five steps, from very tight to very relaxed, and the
// value indentation has four. The strongest steps add "very" inside the key, as in
// "option.tight.very.label", so they are easy to mix up with the plain ones.
const StringTable& settingsDiff() {
    static constexpr std::array<StringTable::Entry, 14> entries{{
        {"general.title", "Diff", "Title of the diff settings tab"},
        {"structured-diff.title", "Structured Diff", ""},
        {"structured-diff.row-spacing.label", "Row Spacing:", ""},
        {"structured-diff.row-spacing.option.tight.very.label", "Very Tight", ""},
        {"structured-diff.row-spacing.option.tight.label", "Tight", ""},
        {"structured-diff.row-spacing.option.normal.label", "Normal", ""},
        {"structured-diff.row-spacing.option.relaxed.label", "Relaxed", ""},
        {"structured-diff.row-spacing.option.relaxed.very.label", "Very Relaxed", ""},
        {"structured-diff.indentation.label", "Indentation:", ""},
        {"structured-diff.value-indentation.label", "Value indentation:", ""},
        {"structured-diff.value-indentation.option.none.label", "None", ""},
        {"structured-diff.value-indentation.option.reduced.label", "Reduced", ""},
        {"structured-diff.value-indentation.option.equal.label", "Equal", ""},
        {"structured-diff.value-indentation.option.increased.label", "Increased", ""},
    }};
    static const StringTable table("SettingsDiff", entries);
    return table;
}

// Texts of the palette tab. The custom row spacing holds the placeholder "%@", which text() does
// not fill in: the caller has to put the factor there, so that 1.3 reads "Custom: 1.3×". The
// grouping texts form one sentence, as in "Group entries" followed by "by year", and have to be
// changed together.
const StringTable& settingsPalette() {
    static constexpr std::array<StringTable::Entry, 20> entries{{
        {"general.title", "Palette", "Title of the palette settings tab"},
        {"font-size.label", "Font size:", ""},
        {"row-spacing.label", "Row spacing:", ""},
        {"row-spacing.option.tight", "Tight", ""},
        {"row-spacing.option.normal", "Normal", ""},
        {"row-spacing.option.relaxed", "Relaxed", ""},
        {"row-spacing.option.custom-value", "Custom: %@×", "The argument is the custom spacing factor."},
        {"subject.single-line-toggle.label", "Display on a single line", ""},
        {"font-width.label", "Font width:", ""},
        {"date-and-time.label", "Date & Time", ""},
        {"grouping.toggle.label", "Group entries", "Begins the sentence the grouping radio buttons end."},
        {"grouping.by-year.button.label", "by year", ""},
        {"grouping.by-month.button.label", "by month", ""},
        {"grouping.by-week.button.label", "by week", ""},
        {"grouping.by-day.button.label", "by day", ""},
        {"entry-format.label", "Entry format:", ""},
        {"entry-format.show-date.toggle", "Show date", ""},
        {"entry-format.show-time.toggle", "Show time", ""},
        {"entry-format.enforce-24-hour-time.toggle", "Enforce 24-hour time", ""},
        {"entry-format.enforce-24-hour-time.tooltip",
         "When selected, shows the time format with 24-hour time (00:00–23:59) even if the Mac is configured to used "
         "12-hour time (00:00\u00a0AM–11:59\u00a0PM). This removes the need for “AM” and “PM” labels, shortening "
         "the time format.",
         ""},
    }};
    static const StringTable table("SettingsPalette", entries);
    return table;
}

// Texts of the profile pictures tab, looked up by ProfilePreferencesViewController. Three places
// there use them: setTexts for the fixed texts, updateContactsAccessStatus for the four
// "access.status" keys, and requestContactsAccess for the two "access-prompt" keys. A key renamed
// on one side still compiles, but the pane then shows the key itself.
const StringTable& settingsProfile() {
    // The two service descriptions tell the user what is sent once a box is ticked: email
    // addresses for GitHub, a hashed form of them for Gravatar. The difference is deliberate
    // wording to preserve, and a change in what is sent has to be reflected here.
    static constexpr std::array<StringTable::Entry, 29> entries{{
        {"general.title", "Profile Pictures", "Title of the profile picture settings tab"},
        {"show-profile-pictures.general.toggle.title", "Show profile pictures", ""},
        {"show-profile-pictures.only-in-case-of-multiple-collaborators.toggle.title", "Only for multiple collaborators",
         ""},
        {"image-style.label", "Image style:", ""},
        {"image-style.option.normal.title", "Normal", ""},
        {"image-style.option.monochrome.title", "Monochrome", ""},
        {"image-style.option.color-coded.title", "Color-coded", ""},
        {"image-style.option.color-coded.tooltip",
         "Tints profile pictures with different colors for clearer differentiation of profiles", ""},
        {"image-size.label", "Image Size:", ""},
        {"image-size.option.small.title", "Small", ""},
        {"image-size.option.medium.title", "Medium", ""},
        {"image-size.option.large.title", "Large", ""},
        {"profile-picture.sources.heading", "Profile Picture Sources", ""},
        {"access.contacts.label", "Contacts:", ""},
        {"access.contacts.toggle.title", "Allow Access to Contacts", ""},
        {"access.status.awaiting-permission", "Awaiting permission", ""},
        {"access.status.restricted-access", "Restricted access", ""},
        {"access.status.access-denied", "Access denied", ""},
        {"access.status.access-granted", "Access granted", ""},
        {"access.github.label", "GitHub:", ""},
        {"access.github.toggle.title", "Allow loading profile pictures from GitHub", ""},
        {"access.github.description",
         "If checked, Quorvel sends email addresses to the service github.com. If a user is registered at GitHub with "
         "a matching email address, Quorvel can load and show their GitHub profile picture. GitHub is a subsidiary "
         "of Microsoft Corporation.",
         ""},
        {"access.github.info-link.title", "GitHub Privacy Statement", ""},
        {"access.gravatar.label", "Gravatar:", ""},
        {"access.gravatar.toggle.title", "Allow loading profile pictures from Gravatar", ""},
        {"access.gravatar.description",
         "If checked, Quorvel sends email addresses in a hashed form to the service gravatar.com. If a user is "
         "registered at Gravatar with a matching email address, Quorvel can load and show their Gravatar profile "
         "picture. Gravatar is a venture by Automattic\u00a0Inc.",
         ""},
        {"access.gravatar.info-link.title", "Gravatar Data Privacy", ""},
        {"access-prompt.title", "Glyphs cannot access your contacts", ""},
        {"access-prompt.description",
         "Go to System\u00a0Setting\u00a0→ Privacy\u00a0&\u00a0Security\u00a0→ Contacts to grant Glyphs access to "
         "your contacts.",
         ""},
    }};
    static const StringTable table("SettingsProfile", entries);
    return table;
}

// Texts of the status tab, all read in the constructor of StatusPreferencesViewController. The two
// example titles are in lower case because they are captions beside a picture and not titles of
// controls.
const StringTable& settingsStatus() {
    static constexpr std::array<StringTable::Entry, 8> entries{{
        {"general.title", "Status", "Title of the status settings tab"},
        {"status-indicators.label", "Status Indicators:", ""},
        {"status-indicators.show-in-font-view.toggle.title", "Show in Font View", ""},
        {"status-indicators.show-in-edit-view.toggle.title", "Show in Edit View", ""},
        {"status-indicators.description",
         "Indicator symbols are displayed for glyphs that have been added or modified since the latest document "
         "version.",
         ""},
        {"status-indicators.examples.label", "Examples:", ""},
        {"status-indicators.examples.option.added.title", "added glyph", ""},
        {"status-indicators.examples.option.modified.title", "modified glyph", ""},
    }};
    static const StringTable table("SettingsStatus", entries);
    return table;
}

// Passes the key twice, once to look up and once as the fallback. With the status table,
// "general.title" gives "Status", while a misspelt "general.titel" comes back as "general.titel",
// which makes the mistake visible in the window.
QString text(const StringTable& table, std::string_view key) {
    return toQString(table.text(key, key));
}

} // namespace quorvel::strings
