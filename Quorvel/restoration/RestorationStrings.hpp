#pragma once

// The "Restoration" string table: the restore commands' titles (the five generic ones, the specific ones with
// their explanations, the undo names), the names of restored layers, the headings of the restore menus and the
// components dialog. Every layer that shows a restore text reads it here.

#include <string_view>

#include <QString>

#include "glyphs-format/StringTable.hpp"

namespace quorvel {

[[nodiscard]] const StringTable& restorationStrings();
/// The English text of a key ("undo.restore-layer", ...); the key itself when unknown.
[[nodiscard]] QString restorationString(std::string_view key);

} // namespace quorvel
