/*
 * Shortens a text's SHA-1 to 48 bits, in a 19-character tag.
 */
#include "foundation/HashedLogValue.hpp"

#include "foundation/Digest.hpp"

namespace quorvel::log {

std::string hashed(std::string_view text) {
    return "<hash:" + Digest::sha1Hex(text).substr(0, 12) + ">";
}

} // namespace quorvel::log
