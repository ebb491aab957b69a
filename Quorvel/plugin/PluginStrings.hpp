#pragma once

// The plug-in's own string tables for its menus, English only, keyed as the plug-in keys them.

#include "glyphs-format/StringTable.hpp"

namespace quorvel::plugin::strings {

/// "Actions": menu commands on the front document (the versions palette's table).
const StringTable& actions();
/// "Palette": the About, What's New and Settings commands (the versions palette's table).
const StringTable& palette();
/// "OutlineDiff": navigation in structural diffs.
const StringTable& outlineDiff();

} // namespace quorvel::plugin::strings
