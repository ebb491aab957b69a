#pragma once

// The string tables of the settings panes, English only, keyed as the panes look them up.

#include "glyphs-format/StringTable.hpp"

#include <QString>

#include <string_view>

namespace quorvel::strings {

/// "SettingsComparison", "SettingsDiff", "SettingsPalette", "SettingsProfile", "SettingsStatus".
const StringTable& settingsComparison();
const StringTable& settingsDiff();
const StringTable& settingsPalette();
const StringTable& settingsProfile();
const StringTable& settingsStatus();

/// The text of a key as a QString; the key itself when the table lacks it (a missing text shows, never crashes).
QString text(const StringTable& table, std::string_view key);

} // namespace quorvel::strings
