/*
 * Turns layer ids into tagged bytes and back, and defines when two ids are equal. Whether an id is
 * a UUID isn't stored but judged from its text on each call, and that answer selects the byte
 * form, the comparison and the hash. A UUID is packed into 16 bytes, which drops the case of its
 * digits, so equality and hash ignore that case too.
 */
#include "Quorvel/model/LayerID.hpp"

#include "foundation/Unicode.hpp"

#include <array>
#include <cctype>

namespace quorvel {

namespace {

constexpr std::uint8_t uuidTag = 0x75;   // "u"
constexpr std::uint8_t stringTag = 0x73; // "s"

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // Negative marks a character that isn't a hexadecimal digit; isUUIDText tests for that.
    return -1;
}

bool isHyphenPosition(std::size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

bool isUUIDText(std::string_view text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isHyphenPosition(i) ? text[i] != '-' : hexValue(text[i]) < 0) {
            return false;
        }
    }
    return true;
}

bool isValidUTF8(std::span<const std::uint8_t> bytes) {
    return unicode::isValidUTF8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace

bool LayerID::isUUID() const noexcept {
    return isUUIDText(rawValue_);
}

std::vector<std::uint8_t> LayerID::encode() const {
    std::vector<std::uint8_t> bytes;
    if (isUUID()) {
        bytes.reserve(17);
        bytes.push_back(uuidTag);
        // Each group has an even number of digits, so a pair never straddles a hyphen. The digits
        // 7f give 7 * 16 + 15 = 127, and the 32 digits fill the 16 bytes reserved after the tag.
        for (std::size_t i = 0; i < rawValue_.size();) {
            if (isHyphenPosition(i)) {
                ++i;
                continue;
            }
            bytes.push_back(static_cast<std::uint8_t>(hexValue(rawValue_[i]) * 16 + hexValue(rawValue_[i + 1])));
            i += 2;
        }
        return bytes;
    }
    bytes.reserve(1 + rawValue_.size());
    bytes.push_back(stringTag);
    bytes.insert(bytes.end(), rawValue_.begin(), rawValue_.end());
    return bytes;
}

LayerID LayerID::decode(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        throw DecodingError(DecodingError::Kind::empty);
    }
    const auto rest = bytes.subspan(1);
    switch (bytes.front()) {
    case stringTag:
        if (!isValidUTF8(rest)) {
            throw DecodingError(DecodingError::Kind::invalidStringValue);
        }
        return LayerID(std::string(rest.begin(), rest.end()));
    case uuidTag: {
        // Checked before the loop, which indexes 16 bytes without further tests.
        if (rest.size() != 16) {
            throw DecodingError(DecodingError::Kind::invalidUUIDValue);
        }
        static constexpr char digits[] = "0123456789ABCDEF";
        std::string text;
        text.reserve(36);
        for (std::size_t i = 0; i < 16; ++i) {
            // Byte offsets, not text positions: 4 bytes are 8 digits, so the first hyphen lands at
            // index 8, as isHyphenPosition expects.
            if (i == 4 || i == 6 || i == 8 || i == 10) {
                text.push_back('-');
            }
            text.push_back(digits[rest[i] >> 4]);
            text.push_back(digits[rest[i] & 0xF]);
        }
        return LayerID(std::move(text));
    }
    default:
        throw DecodingError(DecodingError::Kind::illegalValueTag, bytes.front());
    }
}

bool operator==(const LayerID& a, const LayerID& b) noexcept {
    if (a.rawValue_ == b.rawValue_) {
        return true;
    }
    if (!a.isUUID() || !b.isUUID()) {
        return false;
    }
    // Both texts are UUIDs here and so 36 characters long, which lets one index serve both.
    for (std::size_t i = 0; i < a.rawValue_.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a.rawValue_[i])) !=
            std::toupper(static_cast<unsigned char>(b.rawValue_[i]))) {
            return false;
        }
    }
    return true;
}

// Must agree with operator==: ids that are equal but differ in case need the same hash, or an
// unordered container would miss them. Other text is hashed exactly as it stands.
std::size_t LayerID::hash() const noexcept {
    if (!isUUID()) {
        return std::hash<std::string>{}(rawValue_);
    }
    std::string upper = rawValue_;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return std::hash<std::string>{}(upper);
}

const char* LayerID::DecodingError::what() const noexcept {
    switch (kind_) {
    case Kind::illegalValueTag:
        return "layer id: illegal value tag";
    case Kind::empty:
        return "layer id: empty data";
    case Kind::invalidUUIDValue:
        return "layer id: a UUID needs exactly 16 bytes";
    case Kind::invalidStringValue:
        return "layer id: text is not valid UTF-8";
    }
    return "layer id: cannot decode";
}

} // namespace quorvel
