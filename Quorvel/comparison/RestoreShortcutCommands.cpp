/*
 * Offers the restores to the host as shortcut commands and carries them out. Registration walks
 * the table of entries once and gives the host a callback for each; the callback looks up the
 * front window only when it runs and passes its edit tab to perform(). From there the path leads
 * through the window's comparison tool to its restoration info, and a missing link ends it without
 * an action. The restores run as detached tasks, so perform() returns before they are finished.
 */
#include "Quorvel/comparison/RestoreShortcutCommands.hpp"

#include <QCoro/QCoroTask>

#include "Quorvel/comparison/ComparisonLogging.hpp"
#include "Quorvel/comparison/ComparisonStrings.hpp"
#include "Quorvel/comparison/ComparisonTool.hpp"
#include "Quorvel/core/LayerLookups.hpp"
#include "Quorvel/restoration/RestoreMenuActions.hpp"
#include "Quorvel/restoration/VersionRestorer.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "foundation/Precondition.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSCallbackHandler.hpp"
#include "host/shell/GSEditViewController.hpp"
#include "host/shell/GSWindowController.hpp"

namespace quorvel {
namespace {

// A static inside the function is initialised on first use, whatever the order in which static
// objects are set up. Nothing sets it back to false.
bool& registered() {
    static bool flag = false;
    return flag;
}

/// Runs a task to its end without anyone waiting for it.
void detach(QCoro::Task<void> task) {
    // The empty continuation is there only because connect() requires one; qApp is its context
    // object.
    QCoro::connect(std::move(task), qApp, [] {});
}

} // namespace

// The table is static and its texts are literals, so the reference and the string views stay valid
// for the whole process.
const std::array<RestoreShortcutCommands::Entry, 5>& RestoreShortcutCommands::entries() {
    static constexpr std::array<Entry, 5> table{{
        {Command::restoreGlyphAsReplacement, ".RestoreGlyphAsReplacement",
         "action.restore-glyph-as-replacement.title.generic"},
        {Command::restoreGlyphAsAlternative, ".RestoreGlyphAsAlternative",
         "action.restore-glyph-as-alternative.title.generic"},
        {Command::restoreLayerAsReplacement, ".RestoreLayerAsReplacement",
         "action.restore-layer-as-replacement.title.generic"},
        {Command::restoreLayerAsBackupLayer, ".RestoreLayerAsBackupLayer",
         "action.restore-layer-as-backup.title.generic"},
        {Command::restoreLayerAsBackground, ".RestoreLayerAsBackground",
         "action.restore-layer-as-background.title.generic"},
    }};
    return table;
}

RestoreShortcutCommands& RestoreShortcutCommands::shared() {
    // Created with new and never deleted: the host is given its address as the target, so it must
    // not be destroyed while static objects are torn down at exit.
    static auto* coordinator = new RestoreShortcutCommands();
    return *coordinator;
}

bool RestoreShortcutCommands::isRegistered() {
    return registered();
}

void RestoreShortcutCommands::registerOnce() {
    QUORVEL_PRECONDITION(isMainThread(), "shortcut commands are registered on the main thread");
    if (registered()) {
        return;
    }
    // Set before the loop, so a call made while the commands are being registered returns at once
    // instead of registering them twice.
    registered() = true;
    const std::string group = comparison::strings::restorationGroupTitle();
    for (const auto& entry : entries()) {
        // The host runs a command for the window in front; its edit tab is what the command acts on.
        const auto command = entry.command;
        // substr(1) drops the leading dot: ".RestoreGlyphAsReplacement" reaches quorvelKey() as
        // "RestoreGlyphAsReplacement". Every suffix in the table must therefore begin with the
        // dot, or its first letter is lost.
        host::GSCallbackHandler::registerShortcutCommand(
            comparison::strings::text(restorationStrings(), entry.titleKey), group,
            core::quorvelKey(entry.identifierSuffix.substr(1)),
            [command] {
                // Without a front window a null edit view goes on to perform(), where the tool
                // lookup logs the failure and nothing is restored.
                auto* window = host::GSApplication::shared().keyWindowController();
                shared().perform(command, window ? window->activeEditViewController() : nullptr);
            },
            &shared(), {}, Qt::NoModifier);
    }
}

// Returns the first tool of the window that is a ComparisonTool, found by its dynamic type. The
// pointer is the window's and is not owned by the caller.
ComparisonTool* RestoreShortcutCommands::comparisonTool(host::GSEditViewController* editViewController) {
    auto* window = editViewController ? editViewController->windowController() : nullptr;
    if (window) {
        for (auto* tool : window->toolInstances()) {
            if (auto* comparison = dynamic_cast<ComparisonTool*>(tool)) {
                return comparison;
            }
        }
    }
    qCInfo(log::comparisonToolShortcuts) << "cannot resolve ComparisonTool";
    return nullptr;
}

bool RestoreShortcutCommands::validate(host::GSEditViewController* editViewController) const {
    const auto* tool = comparisonTool(editViewController);
    // These are the two conditions perform() tests again, since the tool's info may have changed
    // between the two calls.
    return tool && tool->restorationInfo();
}

void RestoreShortcutCommands::perform(Command command, host::GSEditViewController* editViewController) {
    QUORVEL_PRECONDITION(isMainThread(), "shortcut commands run on the main thread");
    auto* tool = comparisonTool(editViewController);
    auto info = tool ? tool->restorationInfo() : nullptr;
    if (!info) {
        return;
    }
    // The tool cannot be null here, because info would then be null too. Only the two glyph
    // restores use the handler; the layer restores do without it.
    auto* handler = tool->restorationHandler();
    // Each case moves info into its task and breaks, so it is handed over exactly once. There is
    // no default, which lets the compiler warn about a command without a case.
    switch (command) {
    case Command::restoreGlyphAsReplacement:
        detach(handler->performGlyphRestoration(&VersionRestorer::restoreGlyphAsReplacement, std::move(info)));
        break;
    case Command::restoreGlyphAsAlternative:
        detach(handler->performGlyphRestoration(&VersionRestorer::restoreGlyphAsAlternative, std::move(info)));
        break;
    case Command::restoreLayerAsReplacement:
        detach(
            RestoreMenuActions::performLayerRestoration(&VersionRestorer::restoreLayerAsReplacement, std::move(info)));
        break;
    case Command::restoreLayerAsBackupLayer:
        detach(
            RestoreMenuActions::performLayerRestoration(&VersionRestorer::restoreLayerAsBackupLayer, std::move(info)));
        break;
    case Command::restoreLayerAsBackground:
        detach(
            RestoreMenuActions::performLayerRestoration(&VersionRestorer::restoreLayerAsBackground, std::move(info)));
        break;
    }
}

} // namespace quorvel
