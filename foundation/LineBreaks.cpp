/*
 * Converts between CRLF and bare line feeds with one left-to-right substitution, and tests for the
 * uniform CRLF under which the two conversions undo each other.
 */
#include "foundation/LineBreaks.hpp"

namespace quorvel::lineBreaks {

namespace {

// `from` must not be empty, or the search would never move on. The spare 1/32 covers one added
// byte per line when lines average 32 bytes or more.
std::string replacingAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string result;
    result.reserve(text.size() + text.size() / 32);
    std::size_t start = 0;
    for (auto at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
        result.append(text.substr(start, at - start)).append(to);
        start = at + from.size();
    }
    return result.append(text.substr(start));
}

} // namespace

bool areCRLF(std::string_view text) noexcept {
    const auto first = text.find('\n');
    if (first == std::string_view::npos) {
        return false;
    }
    for (auto at = first; at != std::string_view::npos; at = text.find('\n', at + 1)) {
        // At offset 0 there is no byte before to look at.
        if (at == 0 || text[at - 1] != '\r') {
            return false;
        }
    }
    return true;
}

std::string toLineFeeds(std::string_view text) {
    return replacingAll(text, "\r\n", "\n");
}

std::string toCRLF(std::string_view text) {
    return replacingAll(text, "\n", "\r\n");
}

} // namespace quorvel::lineBreaks
