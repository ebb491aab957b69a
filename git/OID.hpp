#pragma once

// A Git object id: the 20 bytes of a SHA-1, compared, hashed, shown and coded as a plain value.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace quorvel::git {

class OID {
public:
    static constexpr std::size_t size = 20;
    using Bytes = std::array<std::uint8_t, size>;

    /// The all-zero id, which stands for a missing object.
    constexpr OID() = default;
    constexpr explicit OID(const Bytes& bytes) : bytes_(bytes) {}

    /// Parses 1 to 40 hexadecimal digits of either case; missing trailing digits read as zero.
    [[nodiscard]] static std::optional<OID> parse(std::string_view text);
    /// Parses exactly 40 hexadecimal digits: the form in which ids are stored.
    [[nodiscard]] static std::optional<OID> parseFull(std::string_view text);
    static constexpr OID null() { return OID{}; }

    const Bytes& bytes() const { return bytes_; }
    Bytes& bytes() { return bytes_; }
    const std::uint8_t* data() const { return bytes_.data(); }

    /// The 40 lower-case hexadecimal digits.
    std::string description() const;
    /// The first 7 digits of `description()`: the abbreviated id shown to users.
    std::string displayCode() const;
    bool isZero() const;

    friend bool operator==(const OID&, const OID&) = default;
    /// Byte order, so that ids can key ordered containers.
    friend auto operator<=>(const OID&, const OID&) = default;
    friend std::ostream& operator<<(std::ostream& out, const OID& oid) { return out << oid.description(); }

private:
    Bytes bytes_{};
};

/// Coded form: the 40-digit text as one string. Decoding anything but 40 hexadecimal digits fails.
void to_json(nlohmann::json& json, const OID& oid);
void from_json(const nlohmann::json& json, OID& oid);

} // namespace quorvel::git

template <> struct std::hash<quorvel::git::OID> {
    std::size_t operator()(const quorvel::git::OID& oid) const noexcept {
        // Every byte takes part; the ids are uniformly distributed, so a simple fold is enough.
        std::size_t value = 0xcbf29ce484222325ull;
        for (const auto byte : oid.bytes()) {
            value = (value ^ byte) * 0x100000001b3ull;
        }
        return value;
    }
};
