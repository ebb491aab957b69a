/*
 * Escapes a text in one pass over its bytes, without decoding UTF-8: bytes of multi-byte
 * characters are all 0x80 or above, so they reach the plain copy.
 */
#include "foundation/DebugText.hpp"

namespace quorvel {

std::string debugQuoted(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char character : text) {
        // Where char is signed, byte 0xC3 would be -61 and pass the test below 0x20 as a control
        // character.
        const auto c = static_cast<unsigned char>(character);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\u{";
                if (c >= 16) {
                    out += hex[c >> 4];
                }
                out += hex[c & 15];
                out += '}';
            } else {
                out += character;
            }
        }
    }
    out += '"';
    return out;
}

} // namespace quorvel
