/*
 * Holds the export's user-visible texts in a compile-time list and serves them through one lookup
 * table. `fontProofer` builds the table on its first call and hands out the same object from then
 * on, and `text` is the shortcut for callers that need a plain string. Some texts contain %@,
 * where the code that shows them puts a name: the error title for "Bold" becomes “The instance
 * “Bold” could not be exported.”
 */
#include "Quorvel/proofer/ProoferStrings.hpp"

#include <array>

namespace quorvel::proofer::strings {

const StringTable& fontProofer() {
    static constexpr std::string_view fontProoferComment = "Error message regarding the Font Proofer application";
    // The size is written out and has to change with the list: a 28th entry would not compile
    // under 27, while a removed one would leave an empty entry at the end.
    static constexpr std::array<StringTable::Entry, 27> entries{{
        {"proof.title", "Quorvel Comparison", ""},
        {"proof-fonts-directory.name", "%@ Proof Fonts", ""},
        {"save-panel.title",
         "Create a new Font\u00a0 Proofer proof comparing the current version and the selected version.", ""},
        {"save-panel.confirm-button", "Create Proof", ""},
        {"proof-options.style.label", "Style:", ""},
        {"proof-options.content.label", "Content:", ""},
        {"proof-options.arrangement.label", "Arrangement:", ""},
        {"proof-options.arrangement.option.rows.title", "Rows", ""},
        {"proof-options.arrangement.option.columns.title", "Columns", ""},
        {"proof-options.open-in-font-proofer.title", "Open in Font Proofer", ""},
        {"export-styles.option.master.current", "Current Master", ""},
        {"export-styles.option.all-masters", "All Masters", ""},
        {"export-styles.option.all-instances", "All Instances", ""},
        {"export-styles.option.all-instances.active", "All Active Instances", ""},
        {"export-styles.section.masters.title", "Masters", ""},
        {"export-styles.section.instances.title", "Instances", ""},
        {"separator.title-and-subtitle", "Inactive", ""},
        {"export-styles.note.is-variable-font", "Variable", ""},
        {"export-styles.note.is-icon-set", "Icon", ""},
        {"export-text.option.edit-view", "Current Text", ""},
        {"export-text.option.default-text.ascii", "Hello World!", ""},
        {"error.missing-font-proofer-id.title", "The instance \u201c%@\u201d is missing a Font Proofer ID.",
         fontProoferComment},
        {"error.missing-font-proofer-id.recovery-suggestion",
         "Verify that the Font Proofer companion plugin is installed.", fontProoferComment},
        {"error.invalid-export-file-path.title", "The instance \u201c%@\u201d could not be exported.", "Error message"},
        {"error.cannot-export-instance.title",
         "The font \u201c%@\u201d from the selected version could not be exported.", "Error message"},
        {"error.no-instance.title", "There is no instance in the font from the version.", "Error message"},
        {"compare-in-font-proofer", "Compare in Font Proofer\u2026", ""},
    }};
    // Built once, on the first call, which C++ makes safe against concurrent first calls. The
    // entries are static too, so views into them stay valid for as long as the table lives.
    static const StringTable table("FontProofer", entries);
    return table;
}

std::string text(std::string_view key) {
    // The key doubles as the fallback, so a mistyped key shows up on screen as itself.
    return std::string(fontProofer().text(key, key));
}

} // namespace quorvel::proofer::strings
