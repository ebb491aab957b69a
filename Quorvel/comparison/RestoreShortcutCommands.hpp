#pragma once

// The five restores as keyboard-shortcut commands of the host, in the group "Quorvel – Restoration", without a
// default key. Each acts on the comparison tool of the window in front, exactly as the tool's restore menu items
// do: the glyph or layer being edited, from the version chosen in the palette.
//
//     RestoreShortcutCommands::registerOnce();     // the first activation of any comparison tool does this
//     RestoreShortcutCommands::shared().perform(RestoreShortcutCommands::Command::restoreLayerAsBackground, editView);
//
// Main thread only.

#include <array>
#include <string_view>

#include <QObject>

namespace quorvel {
namespace host {
class GSEditViewController;
}

class ComparisonTool;

class RestoreShortcutCommands : public QObject {
    Q_OBJECT

public:
    enum class Command {
        restoreGlyphAsReplacement,
        restoreGlyphAsAlternative,
        restoreLayerAsReplacement,
        restoreLayerAsBackupLayer,
        restoreLayerAsBackground,
    };
    struct Entry {
        Command command;
        /// Follows the plug-in's bundle identifier.
        std::string_view identifierSuffix;
        /// In the "Restoration" table.
        std::string_view titleKey;
    };
    /// In registration order.
    static const std::array<Entry, 5>& entries();

    /// The target of every command; lives until the process ends.
    static RestoreShortcutCommands& shared();
    /// Registers the five commands with the host the first time it is called in the process.
    static void registerOnce();
    static bool isRegistered();

    /// The comparison tool of the edit tab's window; none (logged) when it cannot be found.
    static ComparisonTool* comparisonTool(host::GSEditViewController* editViewController);
    /// Whether the commands apply: the window's tool has something to restore. Alike for every command.
    bool validate(host::GSEditViewController* editViewController) const;
    /// Starts the restore of the command; nothing without a tool or restoration info. Returns at once.
    void perform(Command command, host::GSEditViewController* editViewController);

private:
    RestoreShortcutCommands() = default;
};

} // namespace quorvel
