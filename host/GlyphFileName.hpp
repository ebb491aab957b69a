#pragma once

// The names of glyph files in a package: a capital letter is followed by an underscore (so names that differ only
// in case get different files on case-insensitive disks), a part that would be a reserved device name gets a
// leading underscore, and ".notdef" is stored as "_notdef".

#include <string>
#include <string_view>

namespace quorvel::host {

/// "Adieresis" → "A_dieresis.glyph".
std::string glyphFileNameForName(std::string_view glyphName);
/// "A_dieresis.glyph" → "Adieresis".
std::string glyphNameForFileName(std::string_view fileName);

} // namespace quorvel::host
