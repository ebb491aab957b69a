#pragma once

// Puts the restores behind the scripting interface's restore calls (installRestoreCalls), and those calls on the
// host's scripting surface for the bundle's Python module (registerRestoreScriptFunctions): a layer of an open
// font is named by the font's scripting id, its glyph's name and its id; a plan crosses as a dictionary of
// strategy codes and a fallback code. The plug-in calls both once at start-up.

namespace quorvel::host {
class GSScripting;
}

namespace quorvel {

void installRestoreCalls();

/// "QuorvelInterface.restorationInfoForLayer" (font id, glyph name, layer id) and the five restores (the same
/// three, the info's commit id, the strategies by component glyph name, the fallback).
void registerRestoreScriptFunctions(host::GSScripting& scripting);

} // namespace quorvel
