#pragma once

// XML property lists (Apple's "plist" documents), as UFO font sources store their metadata:
//
//     nlohmann::ordered_json value = XMLPropertyList::decode(bytes);   // throws DecodingError
//     UFO::MetaInfo info = UFO::MetaInfo::decode(value);
//
// Dictionaries become objects in file order (a repeated key keeps its first place and takes the last value),
// arrays arrays, <string> and <date> texts, <integer> integers, <real> finite doubles, <true/>/<false/> booleans
// and <data> binary values. The input is untrusted: nesting deeper than maximumNestingDepth, entity references
// other than XML's own, network access and any element outside the format are refused with an error that gives
// the line and the keys leading to the value.

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quorvel::XMLPropertyList {

/// Arrays and dictionaries nested deeper than this are refused (below libxml2's own element limit of 256).
inline constexpr int maximumNestingDepth = 128;

/// The value of a whole document ("<plist>" holding one value). Throws DecodingError (dataCorrupted for
/// malformed XML or a value the format does not allow, typeMismatch for a misplaced element), whose coding path
/// holds the keys and positions leading to the fault.
nlohmann::ordered_json decode(std::string_view bytes);

} // namespace quorvel::XMLPropertyList
