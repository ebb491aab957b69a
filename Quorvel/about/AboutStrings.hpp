#pragma once

// The texts of the About and What's New windows: the "AboutView" table, and the shared texts they take from the
// default and "Palette" tables.

#include <QString>

#include <string_view>

#include "glyphs-format/StringTable.hpp"

namespace quorvel::about::strings {

/// "AboutView": the About window's sections and the acknowledgements.
const StringTable& aboutView();

/// The text of a key of "AboutView"; the key itself when the table lacks it.
QString about(std::string_view key);
/// The text of a key of the default table ("button.done", "Quorvel").
QString standard(std::string_view key);
/// "What’s New in Quorvel", the title of the window and of the menu items that open it.
QString whatIsNewTitle();

} // namespace quorvel::about::strings
