#pragma once

// The diff container: shows one file diff on the page that fits it, the text page for text hunks and the visual
// page (layer preview over the structural outline) for an outline diff. It remembers the digest of what it was
// last given, which the working copy hands to the coordinator as the cached digest.
//
//     auto* container = new DiffViewController;
//     co_await container->present({diff.content, StagingPresentation{diff.info, coordinator}, discarding});
//     ... the coordinator says the diff still matches container->presentedDiffDigest():
//     container->updateInfo(freshInfo);

#include "Quorvel/diff-view/DiffPresentation.hpp"

#include <QCoro/QCoroTask>
#include <QStackedWidget>

#include <memory>
#include <optional>

namespace quorvel {

class DiffTextViewController;
class DiffVisualViewController;
class UserDefaults;

class DiffViewController final : public QStackedWidget {
    Q_OBJECT

public:
    enum class Page { text = 0, visual = 1 };

    /// `defaults` keeps the visual page's divider position; the standard store when null.
    explicit DiffViewController(QWidget* parent = nullptr, UserDefaults* defaults = nullptr);

    /// Shows the diff: a text diff on the text page at once, an outline diff on the visual page once that page
    /// has built it (the old page stays visible meanwhile). A directory or a file shown as parts changes no page.
    /// With a staging context the digest is taken before anything else. Never throws.
    QCoro::Task<void> present(DiffPresentation<DisplayDiff::Content> presentation);
    /// Records the info's digest and hands the info to the visual page when that page is showing.
    void updateInfo(const DisplayDiff::Info& info);

    /// The digest of the last presented or updated info; none before the first.
    const std::optional<DiffDigest>& presentedDiffDigest() const { return presentedDiffDigest_; }

    Page selectedPage() const { return Page(currentIndex()); }
    DiffTextViewController* textViewController() const { return text_; }
    DiffVisualViewController* visualViewController() const { return visual_; }

private:
    QCoro::Task<void> presentOutline(std::shared_ptr<DiffPresentation<OutlineDiff>> presentation,
                                     std::shared_ptr<const DisplayDiff::Info> info);
    /// Holds the painting back until the event loop has answered once.
    void paintOnALaterTurn();

    DiffTextViewController* text_;
    DiffVisualViewController* visual_;
    std::optional<DiffDigest> presentedDiffDigest_;
};

} // namespace quorvel
