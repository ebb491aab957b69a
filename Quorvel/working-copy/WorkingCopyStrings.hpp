#pragma once

// The working copy's string tables ("WorkingCopy", "FileActions", "Dashboard"), English only, and the counted
// texts whose keys carry "[%lld]".

#include <QString>

#include <cstdint>
#include <string_view>

#include "glyphs-format/StringTable.hpp"

namespace quorvel::strings {

/// "WorkingCopy": the page's texts.
const StringTable& workingCopy();
/// "Dashboard": the texts of status badges.
const StringTable& dashboard();
/// The working copy's texts of "FileActions" (the context menu and the open panel).
const StringTable& workingCopyFileActions();

/// The text of a key of one of the tables as a QString; the key itself for a key no table holds.
QString text(const StringTable& table, std::string_view key);

/// The text of a key of "WorkingCopy" as a QString.
QString workingCopyText(std::string_view key);

/// A counted text of "FileActions" ("file[%lld].open"): the singular or the plural form with the count.
QString countedText(std::string_view key, std::int64_t count);

} // namespace quorvel::strings
