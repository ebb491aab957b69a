#pragma once

// The string tables of the versions palette and the actions on a version, English only, keyed as the plug-in
// keys them everywhere.

#include <string_view>

#include <QString>

#include "glyphs-format/StringTable.hpp"

namespace quorvel::palette::strings {

/// "Palette": the palette, its placeholders, menus and reference picker.
const StringTable& palette();
/// "Actions": the actions on a version, the save panel and its notification.
const StringTable& actions();
/// The text of a key, or the key itself when the table lacks it.
QString text(const StringTable& table, std::string_view key);

} // namespace quorvel::palette::strings
