#pragma once

// Texts laid out on CRLF lines (written on Windows, or checked out with core.autocrlf). The property-list reader
// takes only line feeds as the breaks of a laid-out value, so such a text is read with line feeds and whatever is
// written in its place gets its CRLF back.

#include <string>
#include <string_view>

namespace quorvel::lineBreaks {

/// True when the text has a line feed and every line feed follows a carriage return.
bool areCRLF(std::string_view text) noexcept;

/// Every CRLF pair as a line feed.
std::string toLineFeeds(std::string_view text);

/// Every line feed as a CRLF pair: gives back exactly the text `toLineFeeds` was given, where `areCRLF` held.
std::string toCRLF(std::string_view text);

} // namespace quorvel::lineBreaks
