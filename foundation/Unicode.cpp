/*
 * Checks, repairs and normalizes UTF-8 text. Validation is written out by hand, while the other
 * functions let utf8proc find sequence lengths and compose characters. Composition works on whole
 * well-formed runs and copies the bytes between them untouched. Comparison goes through all of it:
 * ill-formed bytes are replaced first, then both texts are composed and compared byte by byte.
 */
#include "foundation/Unicode.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <utf8proc.h>

namespace quorvel::unicode {
namespace {

// Pure ASCII is already in NFC, which lets the callers skip utf8proc for it.
bool isASCII(std::string_view bytes) noexcept {
    for (unsigned char c : bytes) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

const utf8proc_uint8_t* data(std::string_view text) noexcept {
    return reinterpret_cast<const utf8proc_uint8_t*>(text.data());
}

// Length of the well-formed sequence at the start of text, or a negative value when it is ill-formed.
utf8proc_ssize_t sequenceLength(std::string_view text) noexcept {
    utf8proc_int32_t codepoint = 0;
    return utf8proc_iterate(data(text), static_cast<utf8proc_ssize_t>(text.size()), &codepoint);
}

// Appends the NFC form of a well-formed run.
void appendComposed(std::string& out, std::string_view run) {
    if (run.empty()) {
        return;
    }
    if (isASCII(run)) {
        out.append(run);
        return;
    }
    utf8proc_uint8_t* mapped = nullptr;
    const auto length = utf8proc_map(data(run), static_cast<utf8proc_ssize_t>(run.size()), &mapped,
                                     static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    // utf8proc allocates the result with malloc; the owner frees it even when the append below
    // throws.
    std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(mapped, &std::free);
    if (length < 0) {
        if (length == UTF8PROC_ERROR_NOMEM) {
            throw std::bad_alloc();
        }
        out.append(run); // cannot happen for a well-formed run; keep the bytes rather than lose them
        return;
    }
    out.append(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(length));
}

} // namespace

bool isValidUTF8(std::string_view bytes) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        // Skip ASCII eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            // Tests the top bit of all eight bytes at once. The mask is the same for each byte, so
            // byte order does not matter, and memcpy allows any alignment.
            if (word & 0x8080808080808080ULL) {
                break;
            }
            p += 8;
        }
        if (p >= end) {
            break;
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t length;
        // The range allowed for the second byte. Some lead bytes narrow it: E0 80 would be an
        // overlong form, ED A0 a surrogate (U+D800), F0 80 overlong again, and F4 90 would be
        // U+110000.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) {
                low = 0xA0;
            } else if (c == 0xED) {
                high = 0x9F;
            }
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) {
                low = 0x90;
            } else if (c == 0xF4) {
                high = 0x8F;
            }
        } else {
            // Stray continuation bytes (80 to BF), C0 and C1, which could only start overlong
            // forms, and F5 and above.
            return false;
        }
        // Must come before any read of p[1] and beyond, since a sequence may be cut off by the
        // end.
        if (static_cast<std::size_t>(end - p) < length) {
            return false;
        }
        if (p[1] < low || p[1] > high) {
            return false;
        }
        for (std::size_t i = 2; i < length; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF) {
                return false;
            }
        }
        p += length;
    }
    return true;
}

std::string replacingInvalidUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        if (static_cast<unsigned char>(bytes.front()) < 0x80) {
            out.push_back(bytes.front());
            bytes.remove_prefix(1);
            continue;
        }
        const auto length = sequenceLength(bytes);
        if (length <= 0) {
            // Only one byte is skipped, so a cut-off sequence gives one U+FFFD per byte: E2 82 41
            // becomes two of them and then "A". The result can outgrow the reserved size.
            out.append("\xEF\xBF\xBD");
            bytes.remove_prefix(1);
        } else {
            out.append(bytes.substr(0, static_cast<std::size_t>(length)));
            bytes.remove_prefix(static_cast<std::size_t>(length));
        }
    }
    return out;
}

std::string precomposed(std::string_view text) {
    if (isASCII(text)) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    std::size_t runStart = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        // ASCII does not end the run, because a letter may compose with the mark after it: 65 CC
        // 81 becomes C3 A9.
        if (static_cast<unsigned char>(text[position]) < 0x80) {
            ++position;
            continue;
        }
        const auto length = sequenceLength(text.substr(position));
        if (length > 0) {
            position += static_cast<std::size_t>(length);
            continue;
        }
        // The ill-formed byte splits the text, so a mark after it never composes with a letter
        // before it.
        appendComposed(out, text.substr(runStart, position - runStart));
        out.push_back(text[position]);
        ++position;
        runStart = position;
    }
    appendComposed(out, text.substr(runStart));
    return out;
}

bool canonicallyEquivalent(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    // Both must be ASCII for this shortcut: the Kelvin sign U+212A composes to a plain "K", so a
    // single ASCII side proves nothing.
    if (isASCII(a) && isASCII(b)) {
        return false;
    }
    const auto decoded = [](std::string_view text) {
        // precomposed alone would keep ill-formed bytes apart; replaced first, the texts FF and FE
        // count as equivalent.
        return isValidUTF8(text) ? precomposed(text) : precomposed(replacingInvalidUTF8(text));
    };
    return decoded(a) == decoded(b);
}

} // namespace quorvel::unicode
