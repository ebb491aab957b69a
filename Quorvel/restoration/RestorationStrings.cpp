/*
 * Holds the English texts of the restore commands, undo steps and dialogs in one constant table
 * and looks them up by dotted key. restorationStrings builds the table object on its first call
 * and hands the same object to later callers. restorationString goes through it and turns the
 * UTF-8 text into a QString. Placeholders such as %1 stay in the result, and the caller fills them
 * with QString::arg.
 */
#include "Quorvel/restoration/RestorationStrings.hpp"

#include <array>

namespace quorvel {

const StringTable& restorationStrings() {
    // Each row is a key, its English text and a remark, which is empty for most rows. The array
    // size is written out, so it must follow the rows: one row too many does not compile, while a
    // size that is too large would add blank entries at the end. The placeholder numbers are a
    // contract with the code that fills them: "Restored (%1): %2: %3" takes a date, a master name
    // and a layer name in that order and gives, for example, "Restored (5 Mar 24 14:07): Bold:
    // Sketch". The ^[...](...) spans are handed on as written, since nothing here interprets them.
    static constexpr std::array<StringTable::Entry, 43> entries{{
        {"restoration", "Restoration", "The concept of restoring glyphs and layers from past versions"},
        {"heading.glyph", "Glyph \u201c%1\u201d:", "Heading for buttons related to a file from a version"},
        {"heading.layer", "Layer \u201c%1\u201d:", "Heading for buttons related to a file from a version"},
        {"action.restore-glyph-as-replacement.title.generic", "Restore Glyph", ""},
        {"action.restore-glyph-as-alternative.title.generic", "Restore Glyph as Alternative", ""},
        {"action.restore-layer-as-replacement.title.generic", "Restore Layer", ""},
        {"action.restore-layer-as-backup.title.generic", "Restore Layer as Backup Layer", ""},
        {"action.restore-layer-as-background.title.generic", "Restore Layer as Background", ""},
        {"undo.restore-layer", "Restore Layer", ""},
        {"undo.restore-layer-as-backup-layer", "Restore Layer as Backup Layer", ""},
        {"undo.restore-layer-as-background", "Restore Layer as Background", ""},
        {"undo.restore-glyph", "Restore Glyph", ""},
        {"undo.restore-glyph-as-alternative", "Restore Glyph as Alternative", ""},
        {"layer-name.restored.with-date.with-master-name", "Restored (%1): %2: %3", ""},
        {"context.glyph.heading", "Glyph", ""},
        {"context.layer.heading", "Layer", ""},
        {"action.restore-glyph-as-replacement.title.specific", "Restore Glyph", ""},
        {"action.restore-glyph-as-replacement.description.specific",
         "First, renames the current “^[%1](legibility: 'high')” glyph to “^[%2](legibility: 'high')”. Then, "
         "restores “^[%3](legibility: 'high')” from the selected version.",
         ""},
        {"action.restore-glyph-as-alternative.title.specific", "Restore Glyph as “^[%1](legibility: 'high')”", ""},
        {"action.restore-glyph-as-alternative.description.specific",
         "Restores “^[%1](legibility: 'high')” from the selected version as “^[%2](legibility: 'high')” in the "
         "current font. The current “^[%3](legibility: 'high')” glyph is left unchanged.",
         ""},
        {"action.restore-layer-as-replacement.title.specific", "Restore Layer", ""},
        {"action.restore-layer-as-replacement.description.specific",
         "First, creates a backup layer “%1” with the contents of the current layer. Then, replaces the current "
         "layer with the layer “%2” from the selected version.",
         ""},
        {"action.restore-layer-as-backup.title.specific", "Restore Layer as Backup Layer", ""},
        {"action.restore-layer-as-backup.description.specific",
         "Restores the layer “%1” from the selected version as a backup layer “%2”. The current layers are left "
         "unchanged.",
         ""},
        {"action.restore-layer-as-background.title.specific", "Restore Layer as Background", ""},
        {"action.restore-layer-as-background.description.specific",
         "Restores the layer “%1” from the selected version by replacing the current background. Any paths, "
         "anchors, and other elements on the current background will first be deleted.",
         ""},
        {"component-restoration.window.1.title.glyph", "Restore glyph “^[%1](legibility: 'high')”", ""},
        {"component-restoration.window.1.title.layer", "Restore layer “^[%1](legibility: 'high')”", ""},
        {"component-restoration.window.2.description.glyph",
         "The glyph “^[%1](legibility: 'high')”\u00a0from the selected version contains components.", ""},
        {"component-restoration.window.2.description.layer",
         "The layer “^[%1](legibility: 'high')”\u00a0from the selected version contains components.", ""},
        {"component-restoration.window.3.button.glyph", "Restore Glyph", ""},
        {"component-restoration.window.3.button.layer", "Restore Layer", ""},
        {"label.all-components.title", "All components:", ""},
        {"button.toggle-restoration-details.title", "Restoration Details", ""},
        {"component-restoration-strategy.mixed.title", "Multiple Selection", ""},
        {"component-restoration.visualization.comparison.layer-title.from-version", "Layer in Selected Version", ""},
        {"component-restoration.visualization.comparison.layer-title.restored", "Restored Layer", ""},
        {"component-restoration-strategy.1.use-current-component-glyph.title", "Use current component glyph", ""},
        {"component-restoration-strategy.2.restore-component-glyph.title", "Restore component glyph", ""},
        {"component-restoration-strategy.3.decompose-as-paths.title", "Decompose and restore as paths", ""},
        {"component-restoration-strategy.1.use-current-component-glyph.description",
         "Select ^[“Use current component glyph”](style: 'primary') to use the current version of the glyph "
         "referenced by the component. The visual appearance of the component may differ if the component glyph "
         "has changed between the two versions.",
         ""},
        {"component-restoration-strategy.2.restore-component-glyph.description",
         "Select ^[“Restore component glyph”](style: 'primary') to restore the glyph referenced by the component "
         "(and also restore glyphs of nested component, if any) from the selected version. This maintains the "
         "visual appearance of the component.",
         ""},
        {"component-restoration-strategy.3.decompose-as-paths.description",
         "Select ^[“Decompose and restore as paths”](style: 'primary') to maintain the visual appearance of the "
         "component without adding any additional glyphs.",
         ""},
    }};
    // A local static is initialised once, on the first call, even when several threads arrive
    // together. The entries are static as well, so they live as long as the table whether it
    // copies them or only refers to them.
    static const StringTable table("Restoration", entries);
    return table;
}

// An unknown key raises no error, so a mistyped one shows up as raw text in a menu or an undo
// name. When a key is renamed, its callers must change with it, because the compiler cannot match
// the strings.
QString restorationString(std::string_view key) {
    // The second argument is the fallback, so passing the key twice makes a missing entry return
    // its own key.
    const auto text = restorationStrings().text(key, key);
    // The size is passed along because a string view need not end in a null character. Decoding as
    // UTF-8 matters for the curly quotes and the no-break spaces in the texts.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace quorvel
