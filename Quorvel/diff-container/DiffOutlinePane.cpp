#include "Quorvel/diff-container/DiffOutlinePane.hpp"

#include "Quorvel/diff-container/DiffPreviewViewController.hpp"

namespace quorvel {

DiffOutlinePane::DiffOutlinePane(DiffVisualViewController& owner)
    : owner_(&owner), controller_(new DiffOutlineViewController) {
    auto* state = &owner.previewViewController()->state();
    QObject::connect(controller_, &DiffOutlineViewController::selectedHandlePathsDidChange, state,
                     [state](const std::vector<DiffItem::Path>& paths) { state->setSelectedHandlePaths(paths); });
}

DiffOutlinePane::~DiffOutlinePane() {
    // The page's splitter owns the view once placed; a pane that was never placed owns it itself.
    if (controller_ && !controller_->parent()) {
        delete controller_.data();
    }
}

QWidget* DiffOutlinePane::view() {
    return controller_;
}

void DiffOutlinePane::present(const DiffPresentation<OutlineDiff>& presentation, bool scrollToTop) {
    if (!owner_ || !controller_) {
        return;
    }
    auto shown = std::make_shared<OutlinePresentation>(
        OutlinePresentation{presentation.content.environment, presentation.staging, presentation.discarding});
    if (shown->staging && !shown->staging->coordinator) {
        // Nothing could write the index: the diff is shown as one that cannot be staged.
        shown->staging.reset();
    }
    controller_->present(std::move(shown), owner_->rootDiffItem(), owner_->topDiffItems(), scrollToTop);
}

void DiffOutlinePane::updateRootStagingState(const git::StagingStatus& status) {
    if (controller_) {
        controller_->updateRootStagingState(status);
    }
}

} // namespace quorvel
