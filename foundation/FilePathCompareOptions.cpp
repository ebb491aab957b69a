/*
 * Compares two path components by bytes first, then by canonical equivalence if the options ask
 * for it.
 */
#include "foundation/FilePathCompareOptions.hpp"

#include "foundation/Unicode.hpp"

namespace quorvel {

bool FilePathCompareOptions::componentsEqual(std::string_view a, std::string_view b) const {
    if (a == b) {
        return true;
    }
    return contains(unicodeEquality) && unicode::canonicallyEquivalent(a, b);
}

} // namespace quorvel
