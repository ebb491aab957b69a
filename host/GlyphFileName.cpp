/*
 * Turns glyph names into file names that also suit file systems which ignore case or reserve
 * device names, and turns such file names back into glyph names. Capitals get a trailing
 * underscore, device names a leading one, and characters that cannot stand in a file name become
 * percent escapes. The reader undoes these marks in one pass, so a change to a mark on one side
 * needs its counterpart on the other. A separate case key lets callers compare file names
 * regardless of case and Unicode composition.
 */
#include "host/GlyphFileName.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>

#include <QString>

namespace quorvel::host {

namespace {

// Compares without regard to case, and takes COM and LPT only with one digit from 1 to 9: "com1"
// is reserved, "com0" and "com10" are not.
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

/// The stem of the empty name's file: "%" never starts an escape there, so no name gives it.
constexpr std::string_view emptyNameStem = "%empty";
/// Room for ".glyph", a clash number and the saving temporary within the 255 bytes of a file name.
constexpr std::size_t maximumStemLength = 200;

// The unsigned casts keep bytes above 127 from giving a negative index. The digits are capitals,
// the only letters hexValue accepts; '/' becomes "%2F".
void appendEscaped(std::string& result, char c) {
    static constexpr char digits[] = "0123456789ABCDEF";
    result += '%';
    result += digits[static_cast<unsigned char>(c) >> 4];
    result += digits[static_cast<unsigned char>(c) & 0xF];
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::string glyphFileNameForName(std::string_view glyphName) {
    if (glyphName == ".notdef") {
        return "_notdef.glyph";
    }
    if (glyphName.empty()) {
        return std::string(emptyNameStem) + ".glyph";
    }
    std::string result;
    std::size_t start = 0;
    // Each part between dots is checked by itself: "con.alt" becomes "_con.alt" and "A.con"
    // becomes "A_._con".
    while (start <= glyphName.size()) {
        auto end = glyphName.find('.', start);
        auto part = glyphName.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // A capital letter already breaks a device name with its underscore.
        if (isReservedDeviceName(part) && std::none_of(part.begin(), part.end(), isCapital)) {
            result += '_';
        }
        for (char c : part) {
            // The percent sign is escaped too, so that one in a name is not read back as the start
            // of an escape.
            if (c == '/' || c == '\\' || c == '\0' || c == '%') {
                appendEscaped(result, c);
                continue;
            }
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
    // Never a hidden file, and never "." or "..".
    if (result.starts_with('.')) {
        // Done after the parts are joined: ".con" is first "._con" and then "%2E_con".
        result.erase(0, 1);
        std::string escaped;
        appendEscaped(escaped, '.');
        result.insert(0, escaped);
    }
    if (result.size() > maximumStemLength) {
        // Long names are cut (at a character boundary) and told apart by a hash of the whole name.
        std::size_t cut = maximumStemLength - 9;
        while (cut > 0 && (static_cast<unsigned char>(result[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        std::uint32_t hash = 2166136261u;
        for (unsigned char c : glyphName) {
            hash = (hash ^ c) * 16777619u;
        }
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "~%08x", static_cast<unsigned>(hash));
        result = result.substr(0, cut) + suffix;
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
    if (stem == emptyNameStem) {
        return "";
    }
    std::string result;
    // These two flags tell a mark from an underscore of the name: one follows a dot or the
    // beginning, the other a capital.
    bool atPartStart = true;
    bool afterCapital = false;
    std::size_t i = 0;
    while (i < stem.size()) {
        char c = stem[i];
        if (c == '%' && i + 2 < stem.size() && hexValue(stem[i + 1]) >= 0 && hexValue(stem[i + 2]) >= 0) {
            c = static_cast<char>(hexValue(stem[i + 1]) * 16 + hexValue(stem[i + 2]));
            result += c;
            i += 3;
            // An escaped dot starts a part like a plain one, so the marker in "%2E_con" is still
            // recognized and the name reads ".con".
            atPartStart = c == '.';
            afterCapital = false;
            continue;
        }
        if (c == '_' && atPartStart) {
            // An underscore before a device name at the start of a part is the marker, not part of the name.
            auto end = stem.find('.', i + 1);
            auto part = stem.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1);
            if (isReservedDeviceName(part)) {
                ++i;
                atPartStart = false;
                continue;
            }
        }
        if (c == '_' && afterCapital) {
            ++i;
            // Only one underscore is dropped per capital: "A__b" gives "A_b".
            afterCapital = false;
            continue;
        }
        result += c;
        atPartStart = c == '.';
        afterCapital = isCapital(c);
        ++i;
    }
    return result;
}

// Names with equal keys differ at most in case or composition. Folding can leave sequences that
// are no longer composed, hence the second normalization.
std::string fileNameCaseKey(std::string_view fileName) {
    return QString::fromUtf8(fileName.data(), static_cast<qsizetype>(fileName.size()))
        .normalized(QString::NormalizationForm_C)
        .toCaseFolded()
        .normalized(QString::NormalizationForm_C)
        .toStdString();
}

} // namespace quorvel::host
