#pragma once

// The string table "FontProofer" of the Font Proofer export, English only.

#include <string>
#include <string_view>

#include "glyphs-format/StringTable.hpp"

namespace quorvel::proofer::strings {

const StringTable& fontProofer();
/// The text of a key of "FontProofer" (the key itself when the table lacks it).
std::string text(std::string_view key);

} // namespace quorvel::proofer::strings
