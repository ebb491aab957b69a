/*
 * Holds the user-visible texts of the palette and of the actions on a version, as two constant
 * tables built on first use. Callers pick a table with palette() or actions() and hand it with a
 * key to text(), which returns the entry as a QString. Placeholders such as "%@", "%lld" and "%1"
 * come back as they stand, so filling them in is left to the caller.
 */
#include "Quorvel/palette/PaletteStrings.hpp"

#include <array>

namespace quorvel::palette::strings {

// Returns the same table on each call. It is a local static, so it is built when first asked for,
// and C++ guarantees that this happens once even if several threads call at the same time.
const StringTable& palette() {
    static constexpr std::array<StringTable::Entry, 47> entries{{
        {"create-version.button.tooltip", "Create version", ""},
        {"scroll-to-selected-version.button.tooltip", "Scroll to selected version", ""},
        {"view-options.button.tooltip", "View Options", ""},
        {"filter-versions.button.tooltip", "Filter versions", ""},
        {"actions.button.tooltip", "Actions", ""},
        {"placeholder.no-file.title", "No File", ""},
        {"placeholder.no-file.description", "This document is not yet saved to a file.", ""},
        {"placeholder.no-repository.title", "No Repository", ""},
        {"placeholder.no-repository.description", "This file is not stored in a Git repository.", ""},
        {"placeholder.no-repository.button.title", "Set up Repository\u2026", ""},
        {"placeholder.no-versions.title", "No Versions", ""},
        {"placeholder.no-versions.description",
         "There are no versions of this document yet. Click the plus button to create a new version.", ""},
        {"placeholder.error.title", "Error", ""},
        {"placeholder.error.button.title", "Show Error Report", ""},
        {"placeholder.no-filter-matches.glyph.description", "There are no versions for the selected glyph.", ""},
        {"placeholder.no-filter-matches.layer.description", "There are no versions for the selected layer.", ""},
        {"filter.show-versions.header", "Show:", ""},
        {"filter.show-versions.option.document", "All Document Versions", ""},
        {"filter.show-versions.option.glyph", "Versions Affecting Active Glyph", ""},
        {"filter.show-versions.option.layer", "Versions Affecting Active Layer", ""},
        {"filter.waiting-for-active-glyph.description",
         "All versions are listed: the filter waits for an active glyph.", ""},
        {"filter.waiting-for-active-layer.description",
         "All versions are listed: the filter waits for an active layer.", ""},
        {"filter.indexing.title", "Indexing\u2026", ""},
        {"filter.indexing.progress", "%lld/%lld", ""},
        {"filter.unsupported-file-type.title", "Filtering is not supported for \u201c.%@\u201d files", ""},
        {"view-options.heading.color-labels.title", "Show Color Labels:", ""},
        {"view-options.item.glyph-and-layer.title", "Glyph & Layer", ""},
        {"view-options.item.glyph.title", "Glyph", ""},
        {"view-options.item.layer.title", "Layer", ""},
        {"view-options.item.none.title", "None", ""},
        {"settings.button.continuation", "Settings\u2026", ""},
        {"git.heading.leading", "Git:", ""},
        {"save-document-to-file-to-use-git.message", "Save the document to a file to use Git", ""},
        {"set-up-git-repository.button", "Set up Git Repository\u2026", ""},
        {"error.heading", "Error", ""},
        {"about-quorvel.button", "About Quorvel", ""},
        {"what-is-new-in-quorvel.button", "What\u2019s New in Quorvel", ""},
        {"reference-picker.heading", "Reference", ""},
        {"reference-picker.branches.heading.continuation", "Branches:", ""},
        {"reference-picker.remotes.heading.continuation", "Remotes:", ""},
        {"reference-picker.tags.heading", "Tags", ""},
        {"loading.continuation", "Loading\u2026", ""},
        {"Quorvel", "Quorvel", "Name of the product"},
        {"show-repository.button", "Show Repository", ""},
        {"scroll-to-selected-version.button", "\u2316", ""},
        {"view-options.button", "View", ""},
        {"filter-versions.button", "Filter", ""},
    }};
    // Built from an array that is static as well, so the entries live as long as the program and
    // not just for the first call.
    static const StringTable table("Palette", entries);
    return table;
}

// Built and shared in the same way as palette(). The key "show-repository.button" is in both
// tables, so a change to that label has to be made twice to keep them alike.
const StringTable& actions() {
    // The placeholders follow two styles: "%@" in the menu titles and "%1" to "%3" in the save
    // panel's title. QString::arg() fills just the numbered kind, so changing the style of an
    // entry also means changing the code that fills it.
    static constexpr std::array<StringTable::Entry, 17> entries{{
        {"show-repository.button", "Show Repository", ""},
        {"file-from-version.heading.leading", "%@ from Version:", ""},
        {"open-in-new-window.button", "Open in New Window", ""},
        {"save-to.button.continuation", "Save to\u2026", ""},
        {"action.new-tab-with-changed-glyphs.title", "New Tab with Changed Glyphs", ""},
        {"action.new-tab-with-changed-glyphs.added-modified.title", "Added and Modified Glyphs", ""},
        {"action.new-tab-with-changed-glyphs.added.title", "Added Glyphs", ""},
        {"action.new-tab-with-changed-glyphs.modified.title", "Modified Glyphs", ""},
        {"action.new-tab-with-changed-layers.title", "New Tab with Changed Layers", ""},
        {"action.new-tab-with-changed-layers.added-modified.title", "Added and Modified Layers", ""},
        {"action.new-tab-with-changed-layers.added.title", "Added Layers", ""},
        {"action.new-tab-with-changed-layers.modified.title", "Modified Layers", ""},
        {"compare-in-font-proofer", "Compare in Font Proofer\u2026", ""},
        {"copy-commit-hash.with-display-hash", "Copy Commit Hash \u201c%@\u2026\u201d", ""},
        {"save-panel.file-from-commit.title", "Save \u201c%1\u201d from commit %2 (%3)", ""},
        {"save-panel.file-from-commit.confirm-button", "Save Version", ""},
        {"notification.did-save-version.title", "Saved Version", ""},
    }};
    static const StringTable table("Actions", entries);
    return table;
}

// Looks in the one table it is given and does not fall back to the other, so a key held by just
// one of them must be paired with the right table.
QString text(const StringTable& table, std::string_view key) {
    // The key is passed a second time as the fallback, so a mistyped key shows up on screen as
    // itself instead of as an empty label.
    const auto value = table.text(key, key);
    // The length is passed because a string_view need not end in a null character. fromUtf8()
    // makes its own copy, so the result stays valid even when the value is the caller's key and
    // that key goes away.
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

} // namespace quorvel::palette::strings
