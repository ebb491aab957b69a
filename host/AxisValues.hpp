#pragma once

// Where masters and instances keep their axis positions: a list parallel to the font's axes (format 3) or one key
// per axis (format 2: weightValue, widthValue, customValue, customValue1 …).

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/Plist.hpp"

namespace quorvel::host {

class GSFont;

std::optional<double> axisValueForId(const GSFont* font, const plist::Value& owner, int formatVersion,
                                     std::string_view axisId);
/// The entry that gives `owner` the position `value` on the axis: its key and new value; none for an axis the
/// font does not have.
std::optional<std::pair<std::string, plist::Value>>
axisValueEntry(const GSFont* font, const plist::Value& owner, int formatVersion, std::string_view axisId, double value);

} // namespace quorvel::host
