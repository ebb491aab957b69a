#pragma once

// What the layer preview and the structural diff view share: which layer each side shows while nothing is
// selected, and the diff paths selected in the outline. Written on the main thread; every change is announced.

#include "plist/PropertyListDiff.hpp"

#include <QObject>

#include <optional>
#include <vector>

namespace quorvel {

class DiffPreviewState final : public QObject {
    Q_OBJECT

public:
    using Index = PropertyList::Diff::PathComponent::Index;
    using Path = PropertyList::Diff::Path;

    using QObject::QObject;

    const std::optional<Index>& fallbackLayerIndex() const { return fallbackLayerIndex_; }
    void setFallbackLayerIndex(std::optional<Index> index);

    /// The paths of the selected items' handle items; empty when nothing is selected.
    const std::vector<Path>& selectedHandlePaths() const { return selectedHandlePaths_; }
    void setSelectedHandlePaths(std::vector<Path> paths);

Q_SIGNALS:
    void fallbackLayerIndexDidChange();
    void selectedHandlePathsDidChange();

private:
    std::optional<Index> fallbackLayerIndex_;
    std::vector<Path> selectedHandlePaths_;
};

} // namespace quorvel
