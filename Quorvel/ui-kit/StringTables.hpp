#pragma once

// The user-interface kit's string tables, English only, keyed as the plug-in keys them everywhere.

#include "glyphs-format/StringTable.hpp"

#include <string>
#include <string_view>

namespace quorvel::strings {

/// "Git": the texts of Git errors.
const StringTable& git();
/// "FileActions": the titles of actions on files.
const StringTable& fileActions();
/// "Localizable", the default table.
const StringTable& standard();

/// The text with its one "%@" placeholder replaced by argument.
std::string formatted(std::string_view format, std::string_view argument);

} // namespace quorvel::strings
