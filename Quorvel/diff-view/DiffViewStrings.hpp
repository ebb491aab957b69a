#pragma once

// The structural diff view's string tables, English only, keyed as the plug-in keys them.

#include <string>
#include <string_view>

#include <QString>

#include "glyphs-format/StringTable.hpp"

namespace quorvel::diff_view_strings {

/// "DiffItem": values, positions, moves, tool tips and path summaries.
const StringTable& diffItem();
/// "OutlineDiff": column titles and menu items.
const StringTable& outlineDiff();
/// "Discard": the discard menu items.
const StringTable& discard();

/// The text of a key as a QString, the default when the table lacks the key.
QString text(const StringTable& table, std::string_view key, std::string_view defaultValue);
/// A format's "%lld" (or "%@") placeholders replaced one after another by the arguments.
QString formatted(QString format, std::initializer_list<QString> arguments);

} // namespace quorvel::diff_view_strings
