#pragma once

// The identifier of one layer of a glyph, as the host names it, with its tagged byte form.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

class LayerID {
public:
    class DecodingError;

    LayerID() = default;
    explicit LayerID(std::string rawValue) : rawValue_(std::move(rawValue)) {}

    const std::string& rawValue() const noexcept { return rawValue_; }
    const std::string& description() const noexcept { return rawValue_; }

    /// The canonical UUID text form: 36 characters, hexadecimal digits of either case grouped 8-4-4-4-12.
    bool isUUID() const noexcept;

    /// "u" and the UUID's 16 bytes, or "s" and the UTF-8 text.
    std::vector<std::uint8_t> encode() const;
    /// Throws LayerID::DecodingError. A UUID reads back in upper case.
    static LayerID decode(std::span<const std::uint8_t> bytes);

    /// Exact text, except that two UUIDs compare without regard to case: the byte form brings a UUID back in
    /// upper case, and it must still match the host's own (often lower-case) spelling.
    friend bool operator==(const LayerID& a, const LayerID& b) noexcept;
    std::size_t hash() const noexcept;

private:
    std::string rawValue_;
};

class LayerID::DecodingError : public std::exception {
public:
    enum class Kind : std::uint8_t { illegalValueTag, empty, invalidUUIDValue, invalidStringValue };
    explicit DecodingError(Kind kind, std::uint8_t tag = 0) : kind_(kind), tag_(tag) {}
    Kind kind() const noexcept { return kind_; }
    /// The offending first byte of `illegalValueTag`.
    std::uint8_t tag() const noexcept { return tag_; }
    const char* what() const noexcept override;

private:
    Kind kind_;
    std::uint8_t tag_;
};

} // namespace quorvel

template <> struct std::hash<quorvel::LayerID> {
    std::size_t operator()(const quorvel::LayerID& id) const noexcept { return id.hash(); }
};
