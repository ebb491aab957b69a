#pragma once

// Private to git/: an index file's bytes, read whole into memory of this process. In a fresh process every new
// page costs a fault and a clearing, far more than reading the file: a large index is read onto huge pages
// (HugePageAllocator.hpp). The file is read, not mapped: a mapping would stop the process (SIGBUS) once another
// program cut the file short in place, and a parsed index keeps its bytes (its entries are read where they lie).

#include <string_view>
#include <vector>

#include "foundation/HugePageAllocator.hpp"

namespace quorvel::git::detail {

using IndexBytes = std::vector<char, HugePageAllocator<char>>;

inline std::string_view view(const IndexBytes& bytes) {
    return {bytes.data(), bytes.size()};
}

} // namespace quorvel::git::detail
