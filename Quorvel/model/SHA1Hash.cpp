/*
 * Computes a SHA-1 digest and prints it as hexadecimal text, both through Digest.
 */
#include "Quorvel/model/SHA1Hash.hpp"

#include "foundation/Digest.hpp"

#include <algorithm>

namespace quorvel {

SHA1Hash SHA1Hash::of(std::string_view data) {
    const auto digest = Digest::of(Digest::Algorithm::sha1, data);
    SHA1Hash hash;
    // The smaller size bounds the copy; bytes beyond it stay zero.
    std::copy_n(digest.begin(), std::min(digest.size(), hash.bytes.size()), hash.bytes.begin());
    return hash;
}

std::string SHA1Hash::description() const {
    return Digest::hex(bytes);
}

} // namespace quorvel
