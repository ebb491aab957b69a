#pragma once

// The structural diff view in the visual page's outline slot: it shows what the page holds (presentation, root
// item, top items) and writes the handle paths of its selection into the layer preview's state, so that the
// preview shows and highlights the selected layer.
//
//     page->setOutlinePane(std::make_unique<DiffOutlinePane>(*page));   // what the page does by itself

#include "Quorvel/diff-container/DiffVisualViewController.hpp"
#include "Quorvel/diff-view/DiffOutlineViewController.hpp"

#include <QPointer>

namespace quorvel {

class DiffOutlinePane final : public DiffVisualViewController::OutlinePane {
public:
    explicit DiffOutlinePane(DiffVisualViewController& owner);
    ~DiffOutlinePane() override;

    DiffOutlineViewController* controller() const { return controller_; }

    QWidget* view() override;
    void present(const DiffPresentation<OutlineDiff>& presentation, bool scrollToTop) override;
    void updateRootStagingState(const git::StagingStatus& status) override;

private:
    QPointer<DiffVisualViewController> owner_;
    QPointer<DiffOutlineViewController> controller_;
};

} // namespace quorvel
