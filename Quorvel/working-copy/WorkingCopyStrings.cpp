/*
 * Supplies the English interface texts of the working copy by key. Three functions each hand out
 * one table, and text() looks a key up in the table it is given and converts the result to a
 * QString; workingCopyText() does both steps for the first table. countedText() stands apart: it
 * uses none of the tables but a list of its own, since it has to choose between a singular and a
 * plural form. Placeholders such as "%@" come back from text() unfilled, so the caller has to
 * replace them.
 */
#include "Quorvel/working-copy/WorkingCopyStrings.hpp"

#include <array>

namespace quorvel::strings {

// The keys are plain strings that callers repeat literally, so renaming one here means changing
// each place that asks for it. Dots, slashes and brackets in a key have no meaning to the code in
// this namespace.
const StringTable& workingCopy() {
    // The entry count is written out and has to change with the list: one entry too many does not
    // compile, while a count set too high could leave blank entries at the end.
    static constexpr std::array<StringTable::Entry, 35> entries{{
        {"listing.display-names.glyphspackage/fontinfo.plist", "Font Info",
         "Name of file containing metadata about a font"},
        {"listing.display-names.glyphspackage/order.plist", "Glyph Order",
         "Name of file containing the sort order for the glyphs of a font"},
        {"listing.display-names.glyphspackage/glyphs", "Glyphs", "Name of folder containing individual glyph files"},
        {"virtual-file.font.title", "Font", "Section title for the font info “Font” tab"},
        {"virtual-file.masters.title", "Masters", "Section title for the font info “Masters” tab"},
        {"virtual-file.exports.title", "Exports", "Section title for the font info “Exports” tab"},
        {"virtual-file.layout-prefixes.title", "Layout Prefixes", "Section title for the feature prefixes"},
        {"virtual-file.layout-classes.title", "Layout Classes", "Section title for the OpenType classes"},
        {"virtual-file.layout-features.title", "Layout Features", "Section title for the OpenType features"},
        {"virtual-file.kerning.title", "Kerning", "Section title for kerning pairs"},
        {"virtual-file.document.title", "Document", "Section title for the document settings"},
        {"virtual-file.notes.title", "Notes", "Section title for the font info “Notes” tab"},
        {"details.placeholder.progress", "Comparing…", "Placeholder while a difference is computed"},
        {"details.placeholder.no-file-selected", "No File Selected", "Placeholder when no file is selected"},
        {"details.placeholder.multiple-files-selected", "Multiple Files Selected",
         "Placeholder when several files are selected"},
        {"details.placeholder.file-contains-changes", "File Contains Changes", "Placeholder for a file shown as parts"},
        {"details.placeholder.folder-contains-changes", "Folder Contains Changes", "Placeholder for a folder"},
        {"details.placeholder.glyphspackage-contains-changes", "Glyphs Package Contains Changes",
         "Placeholder for a Glyphs package"},
        {"file-list.placeholder.no-repository", "No Repository",
         "Placeholder text that is shown when no Git repository is found"},
        {"file-list.placeholder.no-changes", "No Changes",
         "Placeholder text that is shown when no files have changed since the latest version"},
        {"file-list.placeholder.no-filter-match", "No Matching Files",
         "Placeholder text that is shown when no file matches the current file filter or search query"},
        {"commit-message.summary.placeholder", "Short description of what changed",
         "A short placeholder text that invites the user to briefly describe the current changes to the project"},
        {"commit-message.details.placeholder", "Optionally, add more details here",
         "A short placeholder text that invites the user to optionally describe the current changes to the project "
         "in more detail"},
        {"complete-staging-button.stage-all.title", "Stage All",
         "Title of a button that includes all changes in the next version"},
        {"complete-staging-button.unstage-all.title", "Unstage All",
         "Title of a button that excludes all changes from the next version"},
        {"commit-button.commit.title", "Create Version", "Title of a button that create a new version"},
        {"file-list.columns.status.title", "Status",
         "Table column title for a list of status information (staged/unstaged file)"},
        {"file-list.columns.file.title", "File", "Table column title for a list of files"},
        {"filter.staging.x.tooltip", "Show only staged changes",
         "Tooltip for a button that toggles whether only staged changes should be shown"},
        {"filter.placeholder", "Filter", "Placeholder of the file filter field"},
        {"app-title.qualifier.version", " (%@)", "Version appended to an application's title"},
        {"app-title.qualifier.default", " (Default)", "Appended to the title of the default application"},
        {"details.side.staged", "Staged", "Segment that shows the staged changes"},
        {"details.side.unstaged", "Unstaged", "Segment that shows the unstaged changes"},
        {"page.title", "Working Copy", "Title of the working-copy page"},
    }};
    // Built once, on the first call, which C++ makes safe even when threads race for it. It has to
    // be static because the function returns a reference to it, and with the array static as well,
    // the entries exist for as long as the table does.
    static const StringTable table("WorkingCopy", entries);
    return table;
}

// The status words are in lower case, unlike the titles in the other tables, so a caller that
// starts a label with one has to capitalise it.
const StringTable& dashboard() {
    static constexpr std::array<StringTable::Entry, 12> entries{{
        {"status.added", "added", ""},
        {"status.deleted", "deleted", ""},
        {"status.modified", "modified", ""},
        {"status.copied", "copied", ""},
        {"status.renamed", "renamed", ""},
        {"status.changed-type", "changed type", ""},
        {"status.unmerged", "unmerged", ""},
        {"status.untracked", "untracked", ""},
        {"status.ignored", "ignored", ""},
        {"status.unknown", "unknown", ""},
        {"status.move.source", "position before move", ""},
        {"status.move.target", "position after move", ""},
    }};
    static const StringTable table("Dashboard", entries);
    return table;
}

// Some actions have one key for a single file and another for several, and the caller picks
// between them. Only the single-file texts hold "%@", as in "Copy “%@” as Pathname"; "Copy
// Pathnames" has nothing to fill in. The "[multiple]" in the last key is part of its name.
const StringTable& workingCopyFileActions() {
    static constexpr std::array<StringTable::Entry, 8> entries{{
        {"glyph.show-in-font-view", "Show Glyph in Font View",
         "Button that opens a glyph in Font View (the “Font” tab)"},
        {"font-info.open-window", "Open Font Info Window", "Button that opens the Font Info window of the document"},
        {"show-in-finder", "Show in Finder", "Button that shows a file in the Finder"},
        {"copy-file-as-pathname", "Copy “%@” as Pathname", "Button copies the full path of a file"},
        {"copy-files-as-pathname", "Copy Pathnames", "Button copies the full path of a file"},
        {"open-with-other-app", "Other…", "Last item of the applications that open a file"},
        {"choose-app-to-open-file.title", "Choose an application to open “%@”.", "Message of the open panel"},
        {"choose-app-to-open-file[multiple].title", "Choose an application to open the selected files.",
         "Message of the open panel"},
    }};
    static const StringTable table("FileActions", entries);
    return table;
}

// Works for any of the tables.
QString text(const StringTable& table, std::string_view key) {
    const auto found = table.text(key, key);
    // The length is passed along because a view need not end in a null character. Decoding as
    // UTF-8 matters for texts with curly quotes or an ellipsis, such as "Comparing…".
    return QString::fromUtf8(found.data(), qsizetype(found.size()));
}

// The "[%lld]" in these keys is never formatted; the caller passes it literally, as in
// "file[%lld].open", and gives the number separately.
QString countedText(std::string_view key, std::int64_t count) {
    struct Forms {
        std::string_view key;
        const char* one;
        const char* many;
    };
    // "%1" is the marker that QString::arg replaces, unlike the "%@" of the tables. It belongs in
    // the plural form only, because the singular is returned without a call to arg.
    static constexpr std::array<Forms, 3> forms{{
        {"glyph[%lld].open-in-new-tab", "Open Glyph in New Tab", "Open %1 Glyphs in New Tab"},
        {"file[%lld].open", "Open File", "Open %1 Files"},
        {"file[%lld].open-with-app", "Open File With", "Open %1 Files With"},
    }};
    for (const auto& form : forms) {
        if (form.key == key) {
            // Only exactly 1 takes the singular. For "file[%lld].open", 1 gives "Open File", 3
            // gives "Open 3 Files" and 0 gives "Open 0 Files". The digits are not grouped, so 1200
            // appears as "1200".
            return count == 1 ? QString::fromUtf8(form.one) : QString::fromUtf8(form.many).arg(count);
        }
    }
    // An unknown key comes back as the text itself and the count is dropped, so a mistyped key
    // shows up in the interface instead of leaving an empty menu item.
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

// Reaches the first table only. A key of another table, such as "status.added", needs text() with
// dashboard() or workingCopyFileActions().
QString workingCopyText(std::string_view key) {
    return text(workingCopy(), key);
}

} // namespace quorvel::strings
