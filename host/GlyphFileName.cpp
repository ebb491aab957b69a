#include "host/GlyphFileName.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace quorvel::host {

namespace {

bool isReservedDeviceName(std::string_view part) {
    std::string upper(part);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    static constexpr std::array<std::string_view, 5> fixed{"AUX", "CLOCK$", "CON", "NUL", "PRN"};
    if (std::find(fixed.begin(), fixed.end(), upper) != fixed.end()) {
        return true;
    }
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
           upper[3] <= '9';
}

bool isCapital(char c) {
    return c >= 'A' && c <= 'Z';
}

} // namespace

std::string glyphFileNameForName(std::string_view glyphName) {
    if (glyphName == ".notdef") {
        return "_notdef.glyph";
    }
    std::string result;
    std::size_t start = 0;
    while (start <= glyphName.size()) {
        auto end = glyphName.find('.', start);
        auto part = glyphName.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // A capital letter already breaks a device name with its underscore.
        if (isReservedDeviceName(part) && std::none_of(part.begin(), part.end(), isCapital)) {
            result += '_';
        }
        for (char c : part) {
            result += c;
            if (isCapital(c)) {
                result += '_';
            }
        }
        if (end == std::string_view::npos) {
            break;
        }
        result += '.';
        start = end + 1;
    }
    return result + ".glyph";
}

std::string glyphNameForFileName(std::string_view fileName) {
    std::string_view stem = fileName;
    if (stem.ends_with(".glyph")) {
        stem.remove_suffix(6);
    }
    if (stem == "_notdef") {
        return ".notdef";
    }
    std::string result;
    std::size_t i = 0;
    while (i < stem.size()) {
        const char c = stem[i];
        if (c == '_' && (i == 0 || stem[i - 1] == '.')) {
            // An underscore before a device name at the start of a part is the marker, not part of the name.
            auto end = stem.find('.', i + 1);
            auto part = stem.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1);
            if (isReservedDeviceName(part)) {
                ++i;
                continue;
            }
        }
        if (c == '_' && i > 0 && isCapital(stem[i - 1])) {
            ++i;
            continue;
        }
        result += c;
        ++i;
    }
    return result;
}

} // namespace quorvel::host
