#pragma once

// A 20-byte SHA-1 digest of raw bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quorvel {

struct SHA1Hash {
    std::array<std::uint8_t, 20> bytes{};

    static SHA1Hash of(std::string_view data);
    /// 40 lower-case hexadecimal digits, two per byte in byte order.
    std::string description() const;

    friend bool operator==(const SHA1Hash&, const SHA1Hash&) = default;
};

} // namespace quorvel

template <> struct std::hash<quorvel::SHA1Hash> {
    std::size_t operator()(const quorvel::SHA1Hash& hash) const noexcept {
        std::size_t value = 0xcbf29ce484222325ull;
        for (const auto byte : hash.bytes) {
            value = (value ^ byte) * 0x100000001b3ull;
        }
        return value;
    }
};
