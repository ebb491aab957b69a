/*
 * Holds the display texts of the structural diff view and turns them into Qt strings. Each of the
 * three tables is built from a constexpr array on the first call of its accessor and then shared
 * by reference. text() looks up a key in one of them, and formatted() fills the placeholders of
 * such a text with ready-made strings. Number style and the choice between singular and plural
 * keys are not handled here, so both have to be settled beforehand.
 */
#include "Quorvel/diff-view/DiffViewStrings.hpp"

#include <array>

namespace quorvel::diff_view_strings {

// Singular and plural are separate entries and nothing here picks between them: showing a count of
// 1 means asking for "%lld value". Such keys are themselves the English format, so a rewording
// changes the text and must leave the key alone.
const StringTable& diffItem() {
    // The size is written out: a 42nd entry does not compile until it is raised, while a size
    // larger than the list would leave blank entries at the end.
    static constexpr std::array<StringTable::Entry, 41> entries{{
        {"boolean.true", "yes", "Boolean true or yes value"},
        {"boolean.false", "no", "Boolean false or no value"},
        {"data.byte-count", "%lld bytes", "The number of bytes of data"},
        {"data.byte-count.one", "%lld byte", "The number of bytes of data, when it is one"},
        {"%lld values", "%lld values", "A placeholder text showing the number of values/entries/elements in a list."},
        {"%lld value", "%lld value", "The number of values/entries/elements in a list, when it is one."},
        {"%lld unchanged values", "%lld unchanged values",
         "A placeholder text showing the number of unchanged values/entries/elements in a list."},
        {"%lld unchanged value", "%lld unchanged value",
         "The number of unchanged values/entries/elements in a list, when it is one."},
        {"color.red", "Red", ""},
        {"color.orange", "Orange", ""},
        {"color.brown", "Brown", ""},
        {"color.yellow", "Yellow", ""},
        {"color.light-green", "Light Green", ""},
        {"color.dark-green", "Dark Green", ""},
        {"color.cyan", "Cyan", ""},
        {"color.blue", "Blue", ""},
        {"color.purple", "Purple", ""},
        {"color.pink", "Pink", ""},
        {"color.light-gray", "Light Gray", ""},
        {"color.dark-gray", "Dark Gray", ""},
        {"color-label.color-components.reg-green-blue-alpha", "%lld, %lld, %lld, %lld",
         "The red, green, blue, and alpha (opacity) components of a color label."},
        {"component.alignment.none", "None", "The alignment of a component"},
        {"component.alignment.disable", "Disabled", "The alignment of a component"},
        {"component.alignment.default", "Default", "The alignment of a component"},
        {"component.alignment.force", "Automatic", "The alignment of a component"},
        {"component.alignment.aligned", "Automatic (Aligned)", "The alignment of a component"},
        {"component.alignment.horizontal", "Automatic (Horizontal)", "The alignment of a component"},
        {"orientation.left", "Left", ""},
        {"orientation.right", "Right", ""},
        {"orientation.center", "Center", ""},
        {"%lld nodes", "%lld nodes", "Label for a closed path"},
        {"%lld nodes (open)", "%lld nodes (open)", "Label for a open path"},
        {"moved-item-tooltip", "This entry was moved from position %lld to position %lld", "Tooltip for a moved entry"},
        {"index.move", "%lld → %lld", "Short description about an item that moved from one index to another"},
        {"index.range", "%lld–%lld", "A range from a lower number to a upper number"},
        {"stage.button", "Stage", ""},
        {"unstage.button", "Unstage", ""},
        {"expand-child-items.button", "Expand Entries", ""},
        {"collapse-child-items.button", "Collapse Entries", ""},
        {"discard-change.button", "Discard Change", ""},
        {"discard-changes.button", "Discard Changes", ""},
    }};
    // A function-local static is initialised once, even if several threads make the first call.
    // The entries are static too, so they outlive any reference the table keeps to them.
    static const StringTable table("DiffItem", entries);
    return table;
}

// Several keys, such as stage.button, also occur in the DiffItem table. The tables are separate,
// so a new wording has to be entered in both to stay the same.
const StringTable& outlineDiff() {
    static constexpr std::array<StringTable::Entry, 15> entries{{
        {"table.column.key.title", "Key",
         "Table column header for the key/label/name that describes a value in a key-value pair"},
        {"table.column.added.title", "Added", "Table column header for a file that was added"},
        {"table.column.deleted.title", "Deleted", "Table column header for a file that was deleted"},
        {"table.column.before-and-after.title", "Before/After",
         "Table column header for the values of a file before and after a change"},
        {"table.column.before.title", "Before", "Table column header for the values of a file before a change"},
        {"table.column.after.title", "After", "Table column header for the values of a file after a change"},
        {"stage.button", "Stage", ""},
        {"unstage.button", "Unstage", ""},
        {"expand-child-items.button", "Expand Entries", ""},
        {"collapse-child-items.button", "Collapse Entries", ""},
        {"select-next-item-on-same-level-above.button", "Select Next Entry on Same Level Above", ""},
        {"select-next-item-on-same-level-below.button", "Select Next Entry on Same Level Below", ""},
        {"actions.button", "Actions", ""},
        {"discard-change.button", "Discard Change", ""},
        {"discard-changes.button", "Discard Changes", ""},
    }};
    static const StringTable table("OutlineDiff", entries);
    return table;
}

// Two of the reasons contain %@ and are complete only once formatted() has filled it; the general
// no-writer text can be shown as it is. The .continuation texts differ from their plain
// counterparts only by the ellipsis.
const StringTable& discard() {
    static constexpr std::array<StringTable::Entry, 7> entries{{
        {"discard-change.button.single", "Discard Change", "Button discarding a change"},
        {"discard-change.unavailable.no-writer.named",
         "%@ cannot be discarded one by one: restore the glyph or layer from a version (Restoration in the "
         "palette), or edit it back.",
         "Why a discard is not offered: the keys of the changes no discard can write, and what to do instead"},
        {"discard-change.unavailable.unsaved-edits",
         "\u201c%@\u201d has unsaved edits: save it, or discard in the glyph\u2019s status pop-over.",
         "Why a discard in a file whose open document has unsaved edits is not offered"},
        {"discard-change.unavailable.no-writer", "Some of these changes cannot be discarded one by one.",
         "Why a discard is not offered"},
        {"discard-change.button.multiple", "Discard Changes", "Button discarding multiple changes"},
        {"discard-change.button.single.continuation", "Discard Change…", "Button discarding a change"},
        {"discard-change.button.multiple.continuation", "Discard Changes…", "Button discarding multiple changes"},
    }};
    static const StringTable table("Discard", entries);
    return table;
}

QString text(const StringTable& table, std::string_view key, std::string_view defaultValue) {
    const auto found = table.text(key, defaultValue);
    // Decoding as UTF-8 matters because entries contain characters such as → and …. The explicit
    // length means no terminating null character is needed.
    return QString::fromUtf8(found.data(), static_cast<qsizetype>(found.size()));
}

// Each argument replaces the leftmost placeholder left in this function's own copy of the format.
// With "%lld → %lld" and the arguments 1 and 4, the first pass gives "1 → %lld" and the second "1
// → 4". Surplus arguments are dropped, and surplus placeholders stay in the text.
QString formatted(QString format, std::initializer_list<QString> arguments) {
    for (const QString& argument : arguments) {
        const auto lld = format.indexOf(QStringLiteral("%lld"));
        const auto at = format.indexOf(QStringLiteral("%@"));
        // indexOf gives -1 for an absent kind, so %lld is taken when it is the only kind or stands
        // before the first %@. This keeps mixed formats in reading order.
        if (lld >= 0 && (at < 0 || lld < at)) {
            format.replace(lld, 4, argument);
        } else if (at >= 0) {
            format.replace(at, 2, argument);
        }
    }
    return format;
}

} // namespace quorvel::diff_view_strings
