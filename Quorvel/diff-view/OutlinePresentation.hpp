#pragma once

// What the structural diff view is given to show: the outline diff's environment, the staging context when the
// diff can be staged, and the discarding context when its changes can be discarded.

#include <optional>

#include "Quorvel/diff-view/DiffPresentation.hpp"
#include "Quorvel/model/OutlineDiff.hpp"

namespace quorvel {

struct OutlinePresentation {
    OutlineDiff::Environment environment;
    std::optional<StagingPresentation> staging;
    std::optional<DiscardingPresentation> discarding;
};

} // namespace quorvel
