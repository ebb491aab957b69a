#include "Quorvel/diff-container/DiffPreviewState.hpp"

namespace quorvel {

void DiffPreviewState::setFallbackLayerIndex(std::optional<Index> index) {
    fallbackLayerIndex_ = index;
    emit fallbackLayerIndexDidChange();
}

void DiffPreviewState::setSelectedHandlePaths(std::vector<Path> paths) {
    selectedHandlePaths_ = std::move(paths);
    emit selectedHandlePathsDidChange();
}

} // namespace quorvel
