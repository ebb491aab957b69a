#pragma once

// The names of glyph files in a package: a capital letter is followed by an underscore (so names that differ only
// in case get different files on case-insensitive disks), a part that would be a reserved device name gets a
// leading underscore, and ".notdef" is stored as "_notdef". A name comes from files other people commit, so its file
// name is always one plain component: "/", "\", NUL and "%" are written "%XX", as is a leading ".", the empty name
// has a file of its own ("%empty.glyph"), and a long name is cut and told apart by a hash.

#include <string>
#include <string_view>

namespace quorvel::host {

/// "Adieresis" → "A_dieresis.glyph".
std::string glyphFileNameForName(std::string_view glyphName);
/// "A_dieresis.glyph" → "Adieresis".
std::string glyphNameForFileName(std::string_view fileName);

/// A file name as a disk that ignores case sees it (macOS and Windows by default, where a font's repository is
/// also checked out): names with the same key are one file there. Case folded in full Unicode and composed (NFC),
/// so "Ç.glif" and "ç.glif" share a key; ill-formed UTF-8 compares as U+FFFD.
std::string fileNameCaseKey(std::string_view fileName);

} // namespace quorvel::host
