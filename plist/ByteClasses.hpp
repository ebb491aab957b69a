#pragma once

// Byte classes of the property-list grammar, shared by the parser and the writer (private to this layer).

#include <array>
#include <string_view>

namespace quorvel::detail {

/// The 69 bytes that may stand in an unquoted string: A-Z a-z 0-9 $ + - . / : _
inline constexpr std::array<bool, 256> unquotedStringBytes = [] {
    std::array<bool, 256> table{};
    for (int c = 'A'; c <= 'Z'; ++c) {
        table[c] = true;
    }
    for (int c = 'a'; c <= 'z'; ++c) {
        table[c] = true;
    }
    for (int c = '0'; c <= '9'; ++c) {
        table[c] = true;
    }
    for (char c : std::string_view("$+-./:_")) {
        table[static_cast<unsigned char>(c)] = true;
    }
    return table;
}();

} // namespace quorvel::detail
