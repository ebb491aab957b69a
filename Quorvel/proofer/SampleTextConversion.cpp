/*
 * Turns the host's slash notation into plain characters in one pass from left to right. `convert`
 * copies ordinary bytes, cuts out the key of each reference and appends what `replacement`
 * returns, which in turn asks the font and `characterText`. The name cache and the lookup counter
 * last as long as the object, so later changes to the font do not reach names already resolved.
 */
#include "Quorvel/proofer/SampleTextConversion.hpp"

#include <QString>

#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"

namespace quorvel::proofer {

namespace {

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

} // namespace

std::optional<std::string> characterText(std::uint32_t codePoint) {
    if (codePoint == 0 || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return std::nullopt;
    }
    const char32_t character = codePoint;
    return QString::fromUcs4(&character, 1).toStdString();
}

std::string SampleTextConversion::replacement(const std::string& key) {
    if (key == "/") {
        return "/";
    }
    if (auto cached = nameCache_.find(key); cached != nameCache_.end()) {
        return cached->second;
    }
    std::string result;
    if (key != "Placeholder") {
        ++fontLookups_;
        if (const auto glyph = font_.glyphForName(key)) {
            result = characterText(glyph->unicodeChar()).value_or("");
        }
    }
    // Empty results are stored as well, so a name the font lacks is not looked up again.
    nameCache_.emplace(key, result);
    return result;
}

std::string SampleTextConversion::convert(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // A slash at the very end is copied as text; ruling it out here also keeps `text[end]`
        // below within bounds.
        if (text[i] != '/' || i + 1 >= text.size()) {
            result += text[i++];
            continue;
        }
        std::size_t end = i + 1;
        if (text[end] == '/') {
            ++end;
        } else {
            while (end < text.size() && isNameCharacter(text[end])) {
                ++end;
            }
            if (end == i + 1) {
                result += text[i++]; // "/" before a character outside the name set is no reference
                continue;
            }
        }
        const std::string key(text.substr(i + 1, end - i - 1));
        // For "/a  b" the key ends at 2 and this moves `end` to 3, so the second space is copied.
        if (end < text.size() && text[end] == ' ') {
            ++end;
        }
        result += replacement(key);
        i = end;
    }
    return result;
}

} // namespace quorvel::proofer
