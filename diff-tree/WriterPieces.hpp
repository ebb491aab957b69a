#pragma once

// The property-list writer's pieces as the tree calls them, once per string, key or data value, appending to the
// text being written.

#include <span>
#include <string>

#include "plist/PropertyList.hpp"

namespace quorvel::detail {

inline void appendString(std::string& out, const ByteString& text, PropertyList::StringOptions options) {
    PropertyList::encodeString(text, out, options.contains(PropertyList::StringOptions::unquoted),
                               options.lineFeedEscaping(),
                               options.contains(PropertyList::StringOptions::escapedHorizontalTabsOctal));
}

inline void appendKey(std::string& out, const PropertyList::Key& key) {
    PropertyList::encodeKey(key, out);
}

inline void appendData(std::string& out, std::span<const std::uint8_t> bytes) {
    PropertyList::encodeData(bytes, out);
}

} // namespace quorvel::detail
