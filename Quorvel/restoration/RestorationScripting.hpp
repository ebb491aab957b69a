#pragma once

// Puts the restores behind the scripting interface's restore calls (installRestoreCalls), and those calls on the
// host's scripting surface for the bundle's Python module (registerRestoreScriptFunctions): a layer of an open
// font is named by the font's scripting id, its glyph's name and its id; a plan crosses as a dictionary of
// strategy codes and a fallback code. The plug-in calls both once at start-up and keeps the installation.

#include <QVariant>

#include "foundation/Hook.hpp"

namespace quorvel::host {
class GSScripting;
}
namespace quorvel::core {
class QuorvelComponentIntegrationPlan;
}

namespace quorvel {

/// Answers the scripting interface's restore calls with the restores while the installation lasts.
[[nodiscard]] HookInstallation installRestoreCalls();

/// "QuorvelInterface.restorationInfoForLayer" (font id, glyph name, layer id) and the five restores (the same
/// three, the info's commit id, the strategies by component glyph name, the fallback).
void registerRestoreScriptFunctions(host::GSScripting& scripting);

struct RestorationInfo;
enum class ScriptedLayerRestore { replacement, backupLayer, background };
/// A layer restore as a script sees it: the glyph's name and the id of the open font's layer that holds the
/// restored layer (the current layer's place for a replacement or a background, the new layer for a backup
/// layer); nothing when the restore failed.
QVariant scriptedLayerRestore(ScriptedLayerRestore kind, const RestorationInfo& info,
                              const core::QuorvelComponentIntegrationPlan& plan);

} // namespace quorvel
