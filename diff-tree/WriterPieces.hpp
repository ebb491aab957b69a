#pragma once

// The property-list writer's pieces as the tree calls them, once per string, key or data value. The writer's
// pieces grow and shrink the buffer they are handed on every call, which costs the buffer's whole length each
// time; a small scratch buffer keeps that cost to the piece itself when a whole file is written piece by piece.

#include <span>
#include <string>

#include "plist/PropertyList.hpp"

namespace quorvel::detail {

inline std::string& writerScratch() {
    thread_local std::string scratch;
    scratch.clear();
    return scratch;
}

inline void appendString(std::string& out, const ByteString& text, PropertyList::StringOptions options) {
    auto& scratch = writerScratch();
    PropertyList::encodeString(text, scratch, options.contains(PropertyList::StringOptions::unquoted),
                               options.lineFeedEscaping(),
                               options.contains(PropertyList::StringOptions::escapedHorizontalTabsOctal));
    out += scratch;
}

inline void appendKey(std::string& out, const PropertyList::Key& key) {
    auto& scratch = writerScratch();
    PropertyList::encodeKey(key, scratch);
    out += scratch;
}

inline void appendData(std::string& out, std::span<const std::uint8_t> bytes) {
    auto& scratch = writerScratch();
    PropertyList::encodeData(bytes, scratch);
    out += scratch;
}

} // namespace quorvel::detail
