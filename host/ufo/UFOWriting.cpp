#include "host/ufo/UFOWriting.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "host/GlyphFileName.hpp"

#include <utf8proc.h>

namespace quorvel::host::ufo {

namespace {

using Json = nlohmann::ordered_json;

std::string base64(const std::vector<std::uint8_t>& bytes) {
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t chunk = (std::uint32_t(bytes[i]) << 16) |
                                    (i + 1 < bytes.size() ? std::uint32_t(bytes[i + 1]) << 8 : 0) |
                                    (i + 2 < bytes.size() ? std::uint32_t(bytes[i + 2]) : 0);
        text += digits[(chunk >> 18) & 63];
        text += digits[(chunk >> 12) & 63];
        text += i + 1 < bytes.size() ? digits[(chunk >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? digits[chunk & 63] : '=';
    }
    return text;
}

/// How a document writes what a value does not decide.
struct Layout {
    std::string indent = "\t";
    bool wholeRealsWithFraction = true;
};

/// The shortest text that reads back the same, in fixed notation where UFO tools write it so ("800.0", not
/// "8e+02").
std::string realText(double value, bool wholeWithFraction) {
    char buffer[64];
    const double magnitude = std::fabs(value);
    const auto format = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16) ? std::chars_format::fixed
                                                                                  : std::chars_format::scientific;
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    std::string text(buffer, result.ptr);
    if (wholeWithFraction && text.find_first_of(".en") == std::string::npos) {
        text += ".0";
    }
    return text;
}

/// Whether a document writes a whole real with a fraction: false only when it holds one without ("<real>800</real>").
bool writesWholeRealsWithFraction(std::string_view document) {
    for (std::size_t start = document.find("<real>"); start != std::string_view::npos;
         start = document.find("<real>", start + 1)) {
        const auto end = document.find("</real>", start);
        if (end == std::string_view::npos) {
            break;
        }
        const auto text = document.substr(start + 6, end - start - 6);
        if (!text.empty() && text.find_first_not_of("+-0123456789 \t\r\n") == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

void write(const Json& value, int depth, const Layout& layout, std::string& out) {
    std::string indent;
    for (int level = 0; level < depth; ++level) {
        indent += layout.indent;
    }
    out += indent;
    switch (value.type()) {
    case Json::value_t::object:
        if (value.empty()) {
            out += "<dict/>\n";
            return;
        }
        out += "<dict>\n";
        for (const auto& [key, element] : value.items()) {
            out += indent + layout.indent + "<key>" + xmlEscaped(key) + "</key>\n";
            write(element, depth + 1, layout, out);
        }
        out += indent + "</dict>\n";
        return;
    case Json::value_t::array:
        if (value.empty()) {
            out += "<array/>\n";
            return;
        }
        out += "<array>\n";
        for (const auto& element : value) {
            write(element, depth + 1, layout, out);
        }
        out += indent + "</array>\n";
        return;
    case Json::value_t::string:
        out += "<string>" + xmlEscaped(value.get_ref<const std::string&>()) + "</string>\n";
        return;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "<true/>\n" : "<false/>\n";
        return;
    case Json::value_t::number_integer:
        out += "<integer>" + std::to_string(value.get<std::int64_t>()) + "</integer>\n";
        return;
    case Json::value_t::number_unsigned:
        out += "<integer>" + std::to_string(value.get<std::uint64_t>()) + "</integer>\n";
        return;
    case Json::value_t::number_float:
        out += "<real>" + realText(value.get<double>(), layout.wholeRealsWithFraction) + "</real>\n";
        return;
    case Json::value_t::binary:
        out += "<data>" + base64(value.get_binary()) + "</data>\n";
        return;
    default:
        out += "<string></string>\n";
        return;
    }
}

// fontTools' list, which UFO tools share: the names it leaves out are plain file names for them.
bool isReservedPart(std::string part) {
    std::transform(part.begin(), part.end(), part.begin(), [](unsigned char c) { return std::tolower(c); });
    static const std::set<std::string> reserved = {"con",  "prn",  "aux",  "clock$", "nul",  "com1", "com2",
                                                   "com3", "com4", "lpt1", "lpt2",   "lpt3", "a:-z:"};
    return reserved.count(part) > 0;
}

/// The length of `text` cut to at most `room` bytes at a character's start: a name cut inside one is no UTF-8,
/// which contents.plist cannot hold.
std::size_t cutAtCharacter(std::string_view text, std::size_t room) {
    if (text.size() <= room) {
        return text.size();
    }
    while (room > 0 && (static_cast<unsigned char>(text[room]) & 0xC0) == 0x80) {
        --room;
    }
    return room;
}

/// `text` escaped for XML; every reader turns a raw carriage return into a line feed, and in an attribute a raw tab
/// or line feed into a space, so those are written as character references.
std::string escapedForXML(std::string_view text, bool attribute) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\r':
            out += "&#13;";
            break;
        case '\t':
            out += attribute ? "&#9;" : "\t";
            break;
        case '\n':
            out += attribute ? "&#10;" : "\n";
            break;
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

std::string xmlEscaped(std::string_view text) {
    return escapedForXML(text, false);
}

std::string xmlAttributeEscaped(std::string_view text) {
    return escapedForXML(text, true);
}

std::string xmlPropertyList(const Json& value, std::string_view asRead) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n";
    Layout layout;
    layout.wholeRealsWithFraction = writesWholeRealsWithFraction(asRead);
    write(value, 0, layout, out);
    return out + "</plist>\n";
}

std::optional<std::string> replacingTopLevelValue(std::string_view document, std::string_view key, const Json& value) {
    // The document has been read as a property list, so it is well-formed XML: tags are found by their brackets.
    const std::string keyText = xmlEscaped(key);
    int depth = 0;
    bool keyFound = false;
    std::optional<std::size_t> valueStart;
    std::size_t lineStart = 0;
    for (std::size_t at = document.find('<'); at != std::string_view::npos; at = document.find('<', at)) {
        const auto rest = document.substr(at);
        std::string_view closing = ">";
        if (rest.starts_with("<!--")) {
            closing = "-->";
        } else if (rest.starts_with("<![CDATA[")) {
            closing = "]]>";
        } else if (rest.starts_with("<?")) {
            closing = "?>";
        }
        const auto end = document.find(closing, at);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        const auto tag = document.substr(at + 1, end - at - 1);
        const std::size_t after = end + closing.size();
        if (closing != ">" || tag.starts_with('!')) {
            if (tag.find('[') != std::string_view::npos && !rest.starts_with("<![CDATA[") &&
                !rest.starts_with("<!--")) {
                return std::nullopt; // a document type with declarations of its own
            }
            at = after;
            continue;
        }
        const bool isEnd = tag.starts_with('/');
        const bool isEmpty = tag.ends_with('/');
        if (!isEnd && depth == 2 && !valueStart) {
            if (keyFound) {
                valueStart = at;
                lineStart = document.rfind('\n', at);
            } else if (tag == "key") {
                const auto keyEnd = document.find("</key>", after);
                if (keyEnd == std::string_view::npos) {
                    return std::nullopt;
                }
                keyFound = document.substr(after, keyEnd - after) == keyText;
                at = keyEnd + 6;
                continue;
            }
        }
        depth += isEnd ? -1 : (isEmpty ? 0 : 1);
        if (valueStart && depth == 2) {
            // The value's own indentation, when it is one of spaces or tabs, lays out the new one.
            Layout layout;
            layout.wholeRealsWithFraction = writesWholeRealsWithFraction(document);
            const auto lead = lineStart == std::string_view::npos
                                  ? std::string_view()
                                  : document.substr(lineStart + 1, *valueStart - lineStart - 1);
            if (!lead.empty() && lead.find_first_not_of(lead.front()) == std::string_view::npos &&
                (lead.front() == ' ' || lead.front() == '\t')) {
                layout.indent = std::string(lead);
            }
            std::string text;
            write(value, 1, layout, text);
            text = text.substr(layout.indent.size(), text.size() - layout.indent.size() - 1);
            return std::string(document.substr(0, *valueStart)) + text + std::string(document.substr(after));
        }
        at = after;
    }
    return std::nullopt;
}

std::string fileNameForName(std::string_view name, const std::set<std::string>& taken, std::string_view prefix,
                            std::string_view suffix) {
    // fontTools' userNameToFileName, in bytes where it counts characters: the file system's limit is 255 bytes.
    // With the double quote, which fontTools means to list and misses.
    static constexpr std::string_view illegal = "\"*+/:<>?[\\]|";
    static constexpr std::size_t maximumLength = 255;
    std::string stem;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(name.data());
    for (std::size_t at = 0; at < name.size();) {
        utf8proc_int32_t codePoint = -1;
        const auto length = utf8proc_iterate(bytes + at, static_cast<utf8proc_ssize_t>(name.size() - at), &codePoint);
        if (length <= 0) {
            // An ill-formed byte stays as it is (file names on Linux are bytes).
            stem += name[at++];
            continue;
        }
        if (codePoint < 0x20 || codePoint == 0x7F ||
            (codePoint < 0x80 && illegal.find(char(codePoint)) != illegal.npos)) {
            stem += '_';
        } else {
            stem.append(name.substr(at, std::size_t(length)));
            // Every character that lower-casing changes, so that names differing in case differ on any disk.
            if (utf8proc_tolower(codePoint) != codePoint) {
                stem += '_';
            }
        }
        at += std::size_t(length);
    }
    if (stem.empty()) {
        stem = "_";
    }
    if (stem.front() == '.' && prefix.empty()) {
        stem.front() = '_';
    }
    const std::size_t room = maximumLength - prefix.size() - suffix.size();
    stem.resize(cutAtCharacter(stem, room));
    std::string marked;
    std::size_t start = 0;
    while (start <= stem.size()) {
        const auto end = stem.find('.', start);
        std::string part = stem.substr(start, end == std::string::npos ? std::string::npos : end - start);
        marked += (isReservedPart(part) ? "_" : "") + part;
        if (end == std::string::npos) {
            break;
        }
        marked += '.';
        start = end + 1;
    }
    // A mark can push a name cut to the limit past it.
    marked.resize(cutAtCharacter(marked, room));
    std::string candidate = std::string(prefix) + marked + std::string(suffix);
    if (taken.count(fileNameCaseKey(candidate)) == 0) {
        return candidate;
    }
    // Room for a clash number of 15 digits.
    marked.resize(cutAtCharacter(marked, room > 15 ? room - 15 : 0));
    for (long long n = 1;; ++n) {
        char number[24];
        std::snprintf(number, sizeof number, "%015lld", n);
        candidate = std::string(prefix) + marked + number + std::string(suffix);
        if (taken.count(fileNameCaseKey(candidate)) == 0) {
            return candidate;
        }
    }
}

} // namespace quorvel::host::ufo
