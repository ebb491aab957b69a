#pragma once

// The visual page of the diff container: a preview of the affected glyph layer in both versions above the
// structural outline of diff items, in a split view whose divider position is kept in the settings. The page owns what
// both panes show (the presentation, the root diff item and the top items); the panes read them from here.
//
//     co_await visual->present(DiffPresentation<OutlineDiff>{outline, staging, discarding});
//     visual->updateInfo(freshInfo);   // same file: staging state, virtual file and top items only

#include "Quorvel/diff-view/DiffPresentation.hpp"
#include "Quorvel/diff-view/TopDiffItems.hpp"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QLabel;
class QSplitter;

namespace quorvel {

class DiffOutlineViewController;
class DiffPreviewViewController;
class UserDefaults;

class DiffVisualViewController final : public QWidget {
    Q_OBJECT

public:
    /// What the page needs of the outline below the preview.
    class OutlinePane {
    public:
        virtual ~OutlinePane() = default;
        /// The outline's view, owned by the pane (the page only places it).
        virtual QWidget* view() = 0;
        /// Shows what the page holds now (presentation, root item, top items).
        virtual void present(const DiffPresentation<OutlineDiff>& presentation, bool scrollToTop) = 0;
        /// Stages the whole root for a change staged completely, unstages it for one not staged at all.
        virtual void updateRootStagingState(const git::StagingStatus& status) = 0;
    };

    /// The settings key of the divider position.
    static QString splitViewAutosaveName();

    /// `defaults` keeps the divider position; the standard store when null.
    explicit DiffVisualViewController(QWidget* parent = nullptr, UserDefaults* defaults = nullptr);
    ~DiffVisualViewController() override;

    /// Stores the presentation at once, keeps or rebuilds the root item, derives the top items, refreshes the
    /// preview and presents the outline. Never throws.
    QCoro::Task<void> present(DiffPresentation<OutlineDiff> presentation);
    /// A new info of the presented file (see the class comment).
    void updateInfo(const DisplayDiff::Info& info);

    const std::optional<DiffPresentation<OutlineDiff>>& presentation() const { return presentation_; }
    const std::shared_ptr<DiffItem>& rootDiffItem() const { return rootDiffItem_; }
    const TopDiffItems& topDiffItems() const { return topDiffItems_; }

    /// Puts the outline below the preview, replacing the one before. The page starts with the structural diff
    /// view there (DiffOutlinePane).
    void setOutlinePane(std::unique_ptr<OutlinePane> pane);
    OutlinePane* outlinePane() const { return outlinePane_.get(); }
    /// The structural diff view below the preview; null when another pane took its place.
    DiffOutlineViewController* outlineViewController() const;
    DiffPreviewViewController* previewViewController() const { return preview_; }

    /// Why a collapsed preview shows no picture: the diff is not about one glyph, or the glyph's font is not open.
    enum class NoPreviewReason { notOneGlyph, fontNotOpen };
    /// The preview item: collapsed for diffs that are not about one glyph of an open font. Collapsed, it cannot be
    /// dragged open (it would show an empty box), and a one-line note says why and where a glyph's picture is
    /// found. Until the designer places the divider, the picture opens at half the page's height.
    void setPreviewCollapsed(bool collapsed, NoPreviewReason reason = NoPreviewReason::notOneGlyph);
    bool isPreviewCollapsed() const { return previewCollapsed_; }
    QSplitter* splitView() const { return splitter_; }
    QLabel* noPreviewNote() const { return noPreviewNote_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    /// Gives the open preview half the split view's height while no divider position was chosen.
    void openPreviewReadably();
    /// Stores the presentation; the scroll flag when the diff is to be presented anew, none when it is kept.
    std::optional<bool> storePresentation(const DiffPresentation<OutlineDiff>& presentation);
    QCoro::Task<void> presentShared(std::shared_ptr<const DiffPresentation<OutlineDiff>> presentation);
    QFuture<std::shared_ptr<DiffItem>>
    rootFromCoordinator(const std::shared_ptr<const DiffPresentation<OutlineDiff>>& presentation);
    void finishPresenting(const DiffPresentation<OutlineDiff>& presentation, std::shared_ptr<DiffItem> root,
                          bool scrollToTop);
    void saveSplitState();

    UserDefaults* defaults_;
    QSplitter* splitter_;
    QLabel* noPreviewNote_;
    DiffPreviewViewController* preview_;
    std::unique_ptr<OutlinePane> outlinePane_;
    QWidget* outlinePlaceholder_;
    bool previewCollapsed_ = false;
    int expandedPreviewHeight_ = 0;
    /// The designer placed the divider (now or in an earlier window, as the settings keep it).
    bool dividerPlaced_ = false;

    std::optional<DiffPresentation<OutlineDiff>> presentation_;
    std::shared_ptr<DiffItem> rootDiffItem_;
    /// Counts the trees asked for: only the newest is presented.
    std::uint64_t treeGeneration_ = 0;
    TopDiffItems topDiffItems_ = TopDiffItems::empty();
};

} // namespace quorvel
