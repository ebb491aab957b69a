#pragma once

// The right half of the working-copy page: a placeholder that says what is selected, or the selected file with
// its icon, its name, the staged/unstaged picker and its difference.

#include "Quorvel/model/DisplayDiff.hpp"
#include "Quorvel/working-copy/WorkingCopy.hpp"

#include <QPointer>
#include <QStackedWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QLabel;
class QToolButton;

namespace quorvel {

class DiffOutlineViewController;
class DiffViewController;
class PlaceholderView;

class WorkingCopyDetails final : public QStackedWidget {
    Q_OBJECT

public:
    /// Which placeholder the pane shows.
    enum class Placeholder {
        progress,
        noFileSelected,
        multipleFilesSelected,
        fileContainsChanges,
        folderContainsChanges,
        glyphspackageContainsChanges
    };

    explicit WorkingCopyDetails(QWidget* parent = nullptr);

    void setWorkingCopy(std::shared_ptr<WorkingCopy> workingCopy) { workingCopy_ = std::move(workingCopy); }
    /// Called with the presented entry and the picked side when the user picks the other side.
    void setSidePickedHandler(std::function<void(const StatusEntry&, git::StagingStatus::Side)> handler) {
        sidePicked_ = std::move(handler);
    }

    void showProgress();
    void showMultipleSelection();
    /// Shows a placeholder or the file for the diff (no diff: nothing selected). A file is shown in the embedded
    /// diff view, and the file pane replaces the placeholder once that view has presented it.
    void present(const std::optional<DisplayDiff>& diff);
    /// Keeps the shown diff, with its new info (header and picker).
    void update(const DisplayDiff::Info& info);
    /// Shows the file pane again with the presented diff and its new info (the diff still matches it).
    void showPresentedFile(const DisplayDiff::Info& info);

    /// The placeholder a diff without file content calls for; none for a text or structural diff.
    static std::optional<Placeholder> placeholderFor(const std::optional<DisplayDiff>& diff);
    static QString placeholderText(Placeholder placeholder);

    /// The size a file icon is shown at: its larger side 24 points, its aspect ratio kept.
    static QSize scaledIconSize(QSizeF size);
    /// What the header's icon shows.
    enum class IconKind { glyph, character, file, information };
    IconKind iconKind() const { return iconKind_; }
    QPixmap icon() const;

    std::optional<Placeholder> shownPlaceholder() const;
    const std::optional<StatusEntry>& presentedStatusEntry() const { return presentedStatusEntry_; }
    /// The digest of the diff the embedded diff view shows; the editor hands it on as the cached digest.
    const std::optional<DiffDigest>& presentedDiffDigest() const;
    DiffViewController* diffViewController() const { return diffViewController_; }
    QString fileName() const;
    /// The structural diff view below the layer preview of a structural diff.
    DiffOutlineViewController* outlineViewController() const;
    /// Whether each side can be picked, and the picked side; none when the picker is hidden.
    struct Picker {
        bool stagedEnabled;
        bool unstagedEnabled;
        git::StagingStatus::Side selected;
    };
    std::optional<Picker> picker() const;
    /// Picks a side as a click on the picker does.
    void pickStagingSide(git::StagingStatus::Side side);

private:
    void showPlaceholder(Placeholder placeholder);

    std::shared_ptr<WorkingCopy> workingCopy_;
    std::function<void(const StatusEntry&, git::StagingStatus::Side)> sidePicked_;
    PlaceholderView* placeholderView_;
    std::optional<Placeholder> placeholder_;
    QWidget* filePane_;
    QLabel* fileIcon_;
    QLabel* fileName_;
    QToolButton* stagedSide_;
    QToolButton* unstagedSide_;
    QButtonGroup* sides_;
    DiffViewController* diffViewController_;
    std::optional<StatusEntry> presentedStatusEntry_;
    IconKind iconKind_ = IconKind::information;
    std::uint64_t generation_ = 0; // of the last placeholder or file presentation
};

} // namespace quorvel
