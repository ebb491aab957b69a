#pragma once

// Values that glyphs, layers and instances store the same way: the label colour ("color": a label number or a
// list of components) and the user data dictionary ("userData": property-list values only).

#include <any>
#include <optional>
#include <string_view>

#include <QColor>

#include "host/Plist.hpp"

namespace quorvel::host {

/// The label number 0 to 11 under "color", when the colour is a label.
std::optional<int> storedColorIndex(const plist::Value& owner);
/// The colour under "color": a label's colour or the stored components.
std::optional<QColor> storedColor(const plist::Value& owner);
/// The stored form of a label number; none (no colour) outside 0 to 11.
std::optional<plist::Value> colorIndexValue(int index);

/// The entry `key` of the owner's user data.
std::optional<plist::Value> userDataEntry(const plist::Value& owner, std::string_view key);
/// The owner's user data with `key` set to `value` (or removed); none when nothing is left.
std::optional<plist::Value> userDataWith(const plist::Value& owner, std::string_view key,
                                         std::optional<plist::Value> value);
/// A value that the file can store (texts and property lists); none for other values.
std::optional<plist::Value> storableValue(const std::any& value);

} // namespace quorvel::host
