#include "Quorvel/diff-container/DiffVisualViewController.hpp"

#include "Quorvel/coordinator/GitCoordinator.hpp"
#include "Quorvel/diff-container/DiffOutlinePane.hpp"
#include "Quorvel/diff-container/DiffPreviewViewController.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/platform/BackgroundThreads.hpp"
#include "Quorvel/ui-kit/Bundle.hpp"
#include "Quorvel/ui-kit/Logging.hpp"

#include <QCoro/QCoroFuture>

#include <algorithm>

#include <QLabel>
#include <QPointer>
#include <QShowEvent>
#include <QSplitter>
#include <QVBoxLayout>

namespace quorvel {

namespace {

constexpr int previewMinimumThickness = 64;

/// The tree built on the work pool; null when the build fails. (No try block inside the coroutine: GCC 12
/// destroys locals of a block around a co_await twice.)
QFuture<std::shared_ptr<DiffItem>> buildTree(const PropertyList::Diff& diff, const DiffItem::Context& context) {
    auto building = std::make_shared<std::future<std::shared_ptr<DiffItem>>>(
        DiffItem::createConcurrent(std::make_shared<const PropertyList::Diff>(diff), context));
    // Waits for the engine's pool, so it waits on another.
    return qt::runInBackground(BackgroundPool::git, [building]() -> std::shared_ptr<DiffItem> {
        try {
            return building->get();
        } catch (const std::exception& error) {
            qCCritical(log::common) << "cannot build the diff item tree:" << error.what();
            return nullptr;
        }
    });
}

} // namespace

QString DiffVisualViewController::splitViewAutosaveName() {
    return QString::fromUtf8(bundleIdentifier.data(), qsizetype(bundleIdentifier.size())) +
           QStringLiteral(".DiffVisualSplitView");
}

DiffVisualViewController::DiffVisualViewController(QWidget* parent, UserDefaults* defaults)
    : QWidget(parent), defaults_(defaults ? defaults : &UserDefaults::standard()),
      splitter_(new QSplitter(Qt::Vertical)), noPreviewNote_(new QLabel(this)),
      preview_(new DiffPreviewViewController(this)), outlinePlaceholder_(new QWidget) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    noPreviewNote_->setObjectName(QStringLiteral("noPreviewNote"));
    // Wrapped, so that its one line does not make the whole pane, and the file list beside it, as wide as itself.
    noPreviewNote_->setWordWrap(true);
    noPreviewNote_->setContentsMargins(8, 3, 8, 3);
    noPreviewNote_->setEnabled(false); // drawn as secondary text
    noPreviewNote_->hide();
    layout->addWidget(noPreviewNote_);
    layout->addWidget(splitter_);
    preview_->setMinimumHeight(previewMinimumThickness);
    splitter_->addWidget(preview_);
    splitter_->addWidget(outlinePlaceholder_);
    splitter_->setCollapsible(0, true);
    splitter_->setCollapsible(1, false);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 2);
    setOutlinePane(std::make_unique<DiffOutlinePane>(*this));
    if (const auto saved = defaults_->object(splitViewAutosaveName()); saved && saved->canConvert<QByteArray>()) {
        dividerPlaced_ = splitter_->restoreState(saved->toByteArray());
    }
    connect(splitter_, &QSplitter::splitterMoved, this, [this] {
        dividerPlaced_ = true;
        saveSplitState();
    });
}

void DiffVisualViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    openPreviewReadably();
}

void DiffVisualViewController::openPreviewReadably() {
    const auto sizes = splitter_->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    // Left to the panes' own sizes the picture opened about as tall as its minimum, too small to read.
    if (previewCollapsed_ || dividerPlaced_ || total <= 0) {
        return;
    }
    const int half = std::max(total / 2, previewMinimumThickness);
    if (sizes.value(0) != half) {
        splitter_->setSizes({half, std::max(total - half, 0)});
    }
}

DiffVisualViewController::~DiffVisualViewController() {
    // The outline lets go of the tree on the pool (DiffOutlineViewController); so do the references kept here.
    if (rootDiffItem_) {
        (void)qt::runInBackground(BackgroundPool::parsing,
                                  [root = std::move(rootDiffItem_), top = std::move(topDiffItems_)] {});
    }
}

void DiffVisualViewController::saveSplitState() {
    if (!defaults_->setValue(splitViewAutosaveName(), splitter_->saveState())) {
        qCDebug(log::common) << "cannot save the divider position of the visual diff";
    }
}

void DiffVisualViewController::setOutlinePane(std::unique_ptr<OutlinePane> pane) {
    QWidget* old = outlinePane_ ? outlinePane_->view() : outlinePlaceholder_;
    QWidget* next = pane ? pane->view() : outlinePlaceholder_;
    if (old != next) {
        splitter_->replaceWidget(1, next);
        if (old == outlinePlaceholder_) {
            // Kept for a later pane of none.
            outlinePlaceholder_->setParent(this);
            outlinePlaceholder_->hide();
        }
    }
    outlinePane_ = std::move(pane);
}

DiffOutlineViewController* DiffVisualViewController::outlineViewController() const {
    const auto* pane = dynamic_cast<const DiffOutlinePane*>(outlinePane_.get());
    return pane ? pane->controller() : nullptr;
}

void DiffVisualViewController::setPreviewCollapsed(bool collapsed, NoPreviewReason reason) {
    // The note names what is missing: a glyph's picture needs its font open, a package's glyph file included.
    noPreviewNote_->setText(reason == NoPreviewReason::fontNotOpen
                                ? tr("No picture of this glyph: its font must be open in the editor.")
                                : tr("No picture for the whole file: a glyph's is in its status pop-over in the glyph "
                                     "inspector, or in a package's glyph file while its font is open."));
    noPreviewNote_->setToolTip(noPreviewNote_->text());
    if (collapsed == previewCollapsed_) {
        return;
    }
    previewCollapsed_ = collapsed;
    // Nothing to drag open: the handle follows no mouse while there is no picture, and the note says why.
    splitter_->handle(1)->setEnabled(!collapsed);
    noPreviewNote_->setVisible(collapsed);
    auto sizes = splitter_->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (collapsed) {
        expandedPreviewHeight_ = sizes.value(0);
        splitter_->setSizes({0, total});
    } else if (!dividerPlaced_) {
        openPreviewReadably(); // or once the page is shown, when it has no height yet
    } else {
        const int height =
            expandedPreviewHeight_ > 0 ? expandedPreviewHeight_ : std::max(total / 3, previewMinimumThickness);
        splitter_->setSizes({height, std::max(total - height, 0)});
    }
}

// The coroutines below keep only shared pointers and plain values in their frames: GCC 12 mishandles class-type
// locals and parameters of coroutines (destroying some twice).
QCoro::Task<void> DiffVisualViewController::present(DiffPresentation<OutlineDiff> presentation) {
    return presentShared(std::make_shared<const DiffPresentation<OutlineDiff>>(std::move(presentation)));
}

std::optional<bool> DiffVisualViewController::storePresentation(const DiffPresentation<OutlineDiff>& presentation) {
    auto old = std::exchange(presentation_, presentation);
    const bool sameDiff = old && old->content.diff == presentation.content.diff;
    if (!presentation.staging) {
        if (sameDiff) {
            return std::nullopt;
        }
        return false;
    }
    const bool sameEntry = old && old->staging && old->staging->info.id == presentation.staging->info.id;
    if (sameDiff && sameEntry) {
        if (outlinePane_) {
            outlinePane_->updateRootStagingState(presentation.staging->info.statusEntry.status);
        }
        return std::nullopt;
    }
    return !sameEntry;
}

QCoro::Task<void>
DiffVisualViewController::presentShared(std::shared_ptr<const DiffPresentation<OutlineDiff>> presentation) {
    const auto scrollToTop = storePresentation(*presentation);
    if (!scrollToTop) {
        co_return;
    }
    const QPointer<DiffVisualViewController> self(this);
    // A presentation stored after this one wins over it, whichever tree is built first.
    const auto generation = ++treeGeneration_;
    auto building = presentation->staging && presentation->staging->coordinator
                        ? rootFromCoordinator(presentation)
                        : buildTree(presentation->content.diff, presentation->content.environment.itemContext);
    const auto root = co_await building;
    if (self && root && generation == self->treeGeneration_) {
        self->finishPresenting(*presentation, root, *scrollToTop);
    }
}

QFuture<std::shared_ptr<DiffItem>> DiffVisualViewController::rootFromCoordinator(
    const std::shared_ptr<const DiffPresentation<OutlineDiff>>& presentation) {
    const auto& info = presentation->staging->info;
    // The diff is read on the pool: the presentation it belongs to stays alive until then.
    const std::shared_ptr<const PropertyList::Diff> diff(presentation, &presentation->content.diff);
    return presentation->staging->coordinator
        ->rootDiffItemAsync(info.statusEntry, diff, presentation->content.environment.itemContext, info.digest)
        .onFailed([](const std::exception& error) -> std::shared_ptr<DiffItem> {
            qCCritical(log::common) << "cannot build the diff item tree:" << error.what();
            return nullptr;
        });
}

void DiffVisualViewController::finishPresenting(const DiffPresentation<OutlineDiff>& presentation,
                                                std::shared_ptr<DiffItem> root, bool scrollToTop) {
    auto previous = std::exchange(rootDiffItem_, std::move(root));
    topDiffItems_ = TopDiffItems::of(rootDiffItem_, presentation.content.environment);
    preview_->updatePreview();
    if (outlinePane_) {
        outlinePane_->present(presentation, scrollToTop);
    }
    // The rows have let go of the previous tree by now.
    qt::releaseInBackground(BackgroundPool::parsing, std::move(previous));
}

void DiffVisualViewController::updateInfo(const DisplayDiff::Info& info) {
    if (outlinePane_) {
        outlinePane_->updateRootStagingState(info.statusEntry.status);
    }
    if (!presentation_ || !presentation_->staging || presentation_->staging->info.id == info.id || !rootDiffItem_) {
        return;
    }
    presentation_->staging->info = info;
    const auto* part = info.statusEntry.view.asVirtual();
    presentation_->content.environment.virtualFile = part ? std::optional(*part) : std::nullopt;
    topDiffItems_ = TopDiffItems::of(rootDiffItem_, presentation_->content.environment);
    if (outlinePane_) {
        outlinePane_->present(*presentation_, true);
    }
}

} // namespace quorvel
