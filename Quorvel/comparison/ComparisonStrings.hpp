#pragma once

// The English texts of the comparison tool, its reporter and its restore commands, by table and key.

#include <string>

#include "glyphs-format/StringTable.hpp"

namespace quorvel::comparison::strings {

/// The plug-in's default table: the product name ("Quorvel").
const StringTable& main();
/// "ComparisonTool": the tooltip of a locked glyph.
const StringTable& comparisonTool();

/// "ComparisonInspector": the restore button, and the titles and descriptions of the alignment controls.
const StringTable& comparisonInspector();

/// The text of `key` in `table` (the key itself when missing).
std::string text(const StringTable& table, std::string_view key);

/// "Quorvel – Restoration": the group of the restore commands.
std::string restorationGroupTitle();

} // namespace quorvel::comparison::strings
