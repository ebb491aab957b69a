#include "host/ufo/UFOWriting.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "host/GlyphFileName.hpp"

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

std::string realText(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    std::string text = buffer;
    // The shortest text that reads back the same.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
        if (std::strtod(buffer, nullptr) == value) {
            text = buffer;
            break;
        }
    }
    if (text.find_first_of(".eEn") == std::string::npos) {
        text += ".0";
    }
    return text;
}

void write(const Json& value, int depth, std::string& out) {
    const std::string indent(static_cast<std::size_t>(depth), '\t');
    out += indent;
    switch (value.type()) {
    case Json::value_t::object:
        if (value.empty()) {
            out += "<dict/>\n";
            return;
        }
        out += "<dict>\n";
        for (const auto& [key, element] : value.items()) {
            out += indent + "\t<key>" + xmlEscaped(key) + "</key>\n";
            write(element, depth + 1, out);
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
            write(element, depth + 1, out);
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
        out += "<real>" + realText(value.get<double>()) + "</real>\n";
        return;
    case Json::value_t::binary:
        out += "<data>" + base64(value.get_binary()) + "</data>\n";
        return;
    default:
        out += "<string></string>\n";
        return;
    }
}

bool isReservedPart(std::string part) {
    std::transform(part.begin(), part.end(), part.begin(), [](unsigned char c) { return std::tolower(c); });
    static const std::set<std::string> reserved = {"con",  "prn",  "aux",  "clock$", "nul",  "com1", "com2", "com3",
                                                   "com4", "com5", "com6", "com7",   "com8", "com9", "lpt1", "lpt2",
                                                   "lpt3", "lpt4", "lpt5", "lpt6",   "lpt7", "lpt8", "lpt9"};
    return reserved.count(part) > 0;
}

} // namespace

std::string xmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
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

std::string xmlPropertyList(const Json& value) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n";
    write(value, 0, out);
    return out + "</plist>\n";
}

std::string fileNameForName(std::string_view name, const std::set<std::string>& taken, std::string_view prefix,
                            std::string_view suffix) {
    static constexpr std::string_view illegal = "\"*+/:<>?[\\]|";
    std::string stem;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || illegal.find(c) != std::string_view::npos) {
            stem += '_';
        } else {
            stem += c;
            if (c >= 'A' && c <= 'Z') {
                stem += '_';
            }
        }
    }
    if (stem.empty()) {
        stem = "_";
    }
    if (stem.front() == '.' && prefix.empty()) {
        stem.front() = '_';
    }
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
    // Room for the prefix, a clash number and the suffix within a 255-byte file name.
    std::size_t room = 255 - prefix.size() - suffix.size() - 15;
    if (marked.size() > room) {
        // Cut at a character's start: a name cut inside one is no UTF-8, which contents.plist cannot hold.
        while (room > 0 && (static_cast<unsigned char>(marked[room]) & 0xC0) == 0x80) {
            --room;
        }
        marked.resize(room);
    }
    std::string candidate = std::string(prefix) + marked + std::string(suffix);
    for (int n = 1; taken.count(fileNameCaseKey(candidate)) > 0; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "%015d", n);
        candidate = std::string(prefix) + marked + number + std::string(suffix);
    }
    return candidate;
}

} // namespace quorvel::host::ufo
