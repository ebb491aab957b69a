#pragma once

// The working-copy status: one row per path where HEAD, the index and the working tree disagree, in libgit2's
// order. Rows are plain values with no reference to libgit2.

#include <vector>

#include "git/StatusArea.hpp"
#include "git/StatusFile.hpp"
#include "git/StatusPath.hpp"
#include "git/StatusSubject.hpp"

namespace quorvel::git {

struct Status {
    using Area = StatusArea;
    using Path = StatusPath;
    template <class Value> using Subject = StatusSubject<Value>;
    using File = StatusFile;

    std::vector<StatusFile> files;
};

} // namespace quorvel::git
