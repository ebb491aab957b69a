#pragma once

// The left half of the working-copy page: the filter, the file list with its staging checkboxes, the Stage All /
// Unstage All button and the commit fields with the "Create Version" button.
//
//     WorkingCopyEditor editor;
//     editor.setWorkingCopy(workingCopy);      // the list follows the model's updates from then on
//     editor.setDetails(details);              // the selection's diff goes there
//
// Every Git action runs on the coordinator's queue and reports failures in an alert on the page's window.

#include "Quorvel/working-copy/WorkingCopy.hpp"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeView;

namespace quorvel {

class PlaceholderView;
class StatusTreeModel;
class WorkingCopyDetails;

class WorkingCopyEditor final : public QWidget {
    Q_OBJECT

public:
    /// The staging summary of the root items.
    struct StagingSetup {
        bool isEmpty = true;
        bool containsStaged = false;
        bool containsUnstaged = false;
        bool containsMixedStaged = false;

        static StagingSetup of(std::span<const git::StagingStatus> rootStatuses);
        friend bool operator==(const StagingSetup&, const StagingSetup&) = default;
    };
    /// The Stage All / Unstage All button.
    struct CompleteStagingButton {
        bool unstages;
        bool enabled;
        friend bool operator==(const CompleteStagingButton&, const CompleteStagingButton&) = default;
    };
    static CompleteStagingButton completeStagingButton(const StagingSetup& setup, bool isAlternativeMode);
    /// Whether a subject commits: it holds a character other than white space.
    static bool isCommittableSubject(const QString& subject);
    /// Whether the commit button is enabled: something is staged and the subject commits.
    static bool isCommitEnabled(const QString& subject, const StagingSetup& setup);
    /// The space bar: the selected items to act on, and whether they are unstaged.
    struct Toggle {
        std::vector<std::shared_ptr<StatusItem>> items;
        bool unstage;
    };
    static Toggle stagingToggle(const std::vector<std::shared_ptr<StatusItem>>& selected);
    /// Whether an entry passes the filter (text already trimmed; empty filters nothing).
    static bool matchesFilter(const StatusEntry& entry, const QString& text, bool stagedOnly);
    /// The staging decisions for items; a virtual part of a deleted file is staged as the whole file.
    static StagingActions stagingActions(const std::vector<std::shared_ptr<StatusItem>>& items, bool unstage);

    explicit WorkingCopyEditor(QWidget* parent = nullptr);
    ~WorkingCopyEditor() override;

    void setWorkingCopy(std::shared_ptr<WorkingCopy> workingCopy);
    const std::shared_ptr<WorkingCopy>& workingCopy() const { return workingCopy_; }
    void setDetails(WorkingCopyDetails* details);

    /// Called by the model after every change of its root items.
    void rootItemsDidChange();

    /// Stages the whole tree, whatever the filter shows.
    void stageAll();
    /// Resets the whole index to HEAD.
    void unstageAll();
    /// Writes the decisions into the index (nothing for empty decisions).
    void updateIndex(StagingActions actions);
    /// The space bar on the selection.
    void toggleStagingOfSelectedItems();
    /// Commits the staged changes with the subject and the details; beeps when no commit would be made.
    void createCommit();
    /// Shows the diff of an entry in the details pane, favouring a side; supersedes the running request.
    void presentDetails(const StatusEntry& entry, git::StagingStatus::Side favoring);
    /// Selects the row of a working-tree path; whether a row was selected.
    bool selectPath(const RelativeFilePath& path);

    std::vector<std::shared_ptr<StatusItem>> selectedItems() const;
    const StagingSetup& stagingSetup() const { return stagingSetup_; }
    bool isAlternativeMode() const { return isAlternativeMode_; }
    void setAlternativeMode(bool on);
    /// The root rows the list shows now (the filter applied).
    WorkingCopy::Items visibleChildren(const StatusItem* parent) const;

    QTreeView* outlineView() const { return tree_; }
    StatusTreeModel* model() const { return model_; }
    QLineEdit* filterField() const { return filterField_; }
    QToolButton* filterIsStagedToggle() const { return stagedToggle_; }
    QPushButton* completeStagingButton() const { return stageAllButton_; }
    QPushButton* commitButton() const { return commitButton_; }
    QLineEdit* commitSubjectField() const { return subjectField_; }
    QPlainTextEdit* commitDetailsTextView() const { return detailsText_; }
    PlaceholderView* placeholderView() const { return placeholder_; }
    bool isPlaceholderShown() const;
    /// The context menu for the clicked row (a row of the selection acts on the whole selection).
    QMenu* contextMenu(const QModelIndex& clicked);
    /// Opens each file with its default application, one request per application; beeps and opens nothing when
    /// a file has none. Programs and desktop entries are revealed in the file manager instead of being run.
    void openFiles(const QStringList& files);
    /// Fills a submenu with the applications that open every file, the default first, then "Other…".
    void fillAppMenu(QMenu* menu, const QStringList& files);

signals:
    /// After an index write or a commit, and after a status update has been applied.
    void listDidUpdate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateFilter();
    bool cacheFilteredChildren(const void* owner, const WorkingCopy::Items& items, const QString& text,
                               bool stagedOnly);
    void updatePlaceholder();
    void updateButtons();
    void presentDetailsForSelectedItem();
    void resetCommitMessageFields();
    QWidget* actionWindow() const;

    std::shared_ptr<WorkingCopy> workingCopy_;
    QPointer<WorkingCopyDetails> details_;
    QLineEdit* filterField_;
    QToolButton* stagedToggle_;
    QTreeView* tree_;
    StatusTreeModel* model_;
    QStackedWidget* listStack_;
    PlaceholderView* placeholder_;
    QPushButton* stageAllButton_;
    QLineEdit* subjectField_;
    QPlainTextEdit* detailsText_;
    QPushButton* commitButton_;
    QMenu* itemActionsMenu_;
    StagingSetup stagingSetup_;
    bool isAlternativeMode_ = false;
    std::optional<std::unordered_map<const void*, WorkingCopy::Items>> filteredChildrenCache_;
    std::uint64_t presentGeneration_ = 0;
};

} // namespace quorvel
