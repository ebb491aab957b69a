#pragma once

// The small writers a UFO needs beside its glyph files: XML property lists in the layout UFO tools write (tabs,
// keys in the order given) and file names for glyph and layer names.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quorvel::host::ufo {

/// A whole XML property-list document for `value`, with a final line feed; whole reals are written as the
/// document `asRead` (the file it replaces) writes them, else with ".0".
std::string xmlPropertyList(const nlohmann::ordered_json& value, std::string_view asRead = {});
/// `document` (a property list whose top level is a dictionary) with the value of its top-level `key` replaced
/// by `value` and every other byte kept; none when the text holds no such key.
std::optional<std::string> replacingTopLevelValue(std::string_view document, std::string_view key,
                                                  const nlohmann::ordered_json& value);
/// Text escaped for XML character data (a carriage return as "&#13;").
std::string xmlEscaped(std::string_view text);
/// Text escaped for an XML attribute value in double quotes (tabs, line feeds and carriage returns as references).
std::string xmlAttributeEscaped(std::string_view text);

/// A file name for a glyph or layer name as UFO tools make them (fontTools' userNameToFileName): illegal and control
/// characters become "_", a character that lower-casing changes is followed by "_", a reserved device name part
/// gets a leading "_", a leading "." becomes "_" without a prefix, and a name that is already `taken` (a set of
/// fileNameCaseKey keys) gets a 15-digit number. `prefix` and `suffix` frame the name ("", ".glif"); the whole
/// stays within 255 bytes. Always one non-hidden path component.
std::string fileNameForName(std::string_view name, const std::set<std::string>& taken, std::string_view prefix,
                            std::string_view suffix);

} // namespace quorvel::host::ufo
