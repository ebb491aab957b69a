/*
 * Stores each new value before emitting its signal, even when nothing changed, so slots already
 * read the new value.
 */
#include "Quorvel/diff-container/DiffPreviewState.hpp"

namespace quorvel {

void DiffPreviewState::setFallbackLayerIndex(std::optional<Index> index) {
    fallbackLayerIndex_ = index;
    Q_EMIT fallbackLayerIndexDidChange();
}

void DiffPreviewState::setSelectedHandlePaths(std::vector<Path> paths) {
    selectedHandlePaths_ = std::move(paths);
    Q_EMIT selectedHandlePathsDidChange();
}

} // namespace quorvel
