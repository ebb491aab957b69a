#include "git/Library.hpp"

#include <git2/common.h>
#include <git2/global.h>

namespace quorvel::git {

void initialize() {
    git_libgit2_init();
}

Version version() {
    int major = 0;
    int minor = 0;
    int revision = 0;
    git_libgit2_version(&major, &minor, &revision);
    return {major, minor, revision};
}

} // namespace quorvel::git
