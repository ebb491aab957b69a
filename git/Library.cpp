#include "git/Library.hpp"

#include <cstddef>

#include <git2/common.h>
#include <git2/global.h>
#include <git2/types.h>

namespace quorvel::git {

void initialize() {
    git_libgit2_init();
    // libgit2 caches no tree over 4 KiB, so every status re-inflated and re-parsed the root tree of a folder of
    // thousands of glyph files; trees that size are worth keeping.
    git_libgit2_opts(GIT_OPT_SET_CACHE_OBJECT_LIMIT, static_cast<int>(GIT_OBJECT_TREE),
                     static_cast<std::size_t>(1) << 20);
    // Re-hashing every object read (SHA-1 with collision detection) cost a third of a font's first diff; git
    // itself does not hash objects it reads, and zlib's checksum still catches a damaged object.
    git_libgit2_opts(GIT_OPT_ENABLE_STRICT_HASH_VERIFICATION, 0);
}

Version version() {
    int major = 0;
    int minor = 0;
    int revision = 0;
    git_libgit2_version(&major, &minor, &revision);
    return {major, minor, revision};
}

} // namespace quorvel::git
