#pragma once

// The string tables of the repository window ("Dashboard"), the status indicator ("Status") and the toolbar
// item ("Toolbar"), English only.

#include "glyphs-format/StringTable.hpp"

#include <QString>

namespace quorvel::strings {

const StringTable& dashboard();
const StringTable& status();
const StringTable& toolbar();

/// The table's text of a key as a QString (the key itself when missing).
QString text(const StringTable& table, std::string_view key);
/// The "Git" table's text of a key as a QString (the key itself when missing).
QString gitText(std::string_view key);

} // namespace quorvel::strings
