#include "Quorvel/diff-container/DiffViewController.hpp"

#include "Quorvel/diff-container/DiffTextViewController.hpp"
#include "Quorvel/diff-container/DiffVisualViewController.hpp"

#include <QPointer>
#include <QTimer>

namespace quorvel {

DiffViewController::DiffViewController(QWidget* parent, UserDefaults* defaults)
    : QStackedWidget(parent), text_(new DiffTextViewController),
      visual_(new DiffVisualViewController(nullptr, defaults)) {
    addWidget(text_);
    addWidget(visual_);
    setCurrentIndex(int(Page::text));
}

namespace {

QCoro::Task<void> nothingToAwait() {
    co_return;
}

} // namespace

// Not a coroutine itself: only the outline's wait is one, and it keeps shared pointers and plain values in its frame
// (GCC 12 mishandles class-type locals and parameters of coroutines).
QCoro::Task<void> DiffViewController::present(DiffPresentation<DisplayDiff::Content> presentation) {
    if (presentation.staging) {
        presentedDiffDigest_ = presentation.staging->info.digest;
    }
    auto info = presentation.staging ? std::make_shared<const DisplayDiff::Info>(presentation.staging->info) : nullptr;
    if (const auto* fileDiff = std::get_if<git::FileDiff>(&presentation.content)) {
        text_->present(*fileDiff);
        setCurrentIndex(int(Page::text));
    } else if (auto* outline = std::get_if<OutlineDiff>(&presentation.content)) {
        return presentOutline(
            std::make_shared<DiffPresentation<OutlineDiff>>(DiffPresentation<OutlineDiff>{
                std::move(*outline), std::move(presentation.staging), std::move(presentation.discarding)}),
            std::move(info));
    }
    if (info) {
        updateInfo(*info);
    }
    return nothingToAwait();
}

QCoro::Task<void> DiffViewController::presentOutline(std::shared_ptr<DiffPresentation<OutlineDiff>> presentation,
                                                     std::shared_ptr<const DisplayDiff::Info> info) {
    const QPointer<DiffViewController> self(this);
    co_await visual_->present(std::move(*presentation));
    if (!self) {
        co_return;
    }
    self->paintOnALaterTurn();
    setCurrentIndex(int(Page::visual));
    if (info) {
        updateInfo(*info);
    }
}

void DiffViewController::paintOnALaterTurn() {
    // The rows were made in this turn; on a large font that and the first paint of the page are a frame each, and
    // the event loop answers between them.
    if (!updatesEnabled()) {
        return;
    }
    setUpdatesEnabled(false);
    QTimer::singleShot(0, this, [this] { setUpdatesEnabled(true); });
}

void DiffViewController::updateInfo(const DisplayDiff::Info& info) {
    presentedDiffDigest_ = info.digest;
    if (selectedPage() == Page::visual) {
        visual_->updateInfo(info);
    }
}

} // namespace quorvel
