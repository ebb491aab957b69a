#pragma once

// The left half of the working-copy page: the filter, the file list with its staging checkboxes, the Stage All /
// Unstage All button and the commit fields with the "Create Version" button.
//
//     WorkingCopyEditor editor;
//     editor.setWorkingCopy(workingCopy);      // the list follows the model's updates from then on
//     editor.setDetails(details);              // the selection's diff goes there
//
// Every Git action runs on the coordinator's queue and reports failures in an alert on the page's window.

#include "Quorvel/coordinator/StagingActions.hpp"
#include "Quorvel/working-copy/WorkingCopy.hpp"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

class QAction;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeView;

namespace quorvel {
class RepresentedObjectMenu;
}

namespace quorvel::host {
class GSDocument;
class GSGlyph;
class GSLayer;
class GSWindowController;
} // namespace quorvel::host

namespace quorvel {

class IdentityPrompt;
class PlaceholderView;
class StatusTreeModel;
class WorkingCopyDetails;

class WorkingCopyEditor final : public QWidget {
    Q_OBJECT

public:
    /// The first host build whose documents' edited state the list shows (rows of edited documents are dimmed).
    static constexpr std::int64_t firstEditedStateHostBuild = 3327;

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

    /// What the repository window asks to select: a path of the working tree, a document, a glyph or a layer.
    struct Scope {
        std::variant<RelativeFilePath, std::shared_ptr<host::GSDocument>, std::shared_ptr<host::GSGlyph>,
                     std::shared_ptr<host::GSLayer>>
            value;
        static Scope filePath(RelativeFilePath path) { return {std::move(path)}; }
        static Scope document(std::shared_ptr<host::GSDocument> document) { return {std::move(document)}; }
        static Scope glyph(std::shared_ptr<host::GSGlyph> glyph) { return {std::move(glyph)}; }
        static Scope layer(std::shared_ptr<host::GSLayer> layer) { return {std::move(layer)}; }
    };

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
    /// Commits the staged changes with the subject and the details; beeps when no commit would be made. When Git
    /// has no usable identity and a prompt is set, asks for it first and stores it, as repository set-up does.
    void createCommit();
    /// The prompt that asks for the Git identity before a commit (the identity sheet in the program).
    void setIdentityPrompt(std::shared_ptr<IdentityPrompt> prompt) { identityPrompt_ = std::move(prompt); }
    /// Shows the diff of an entry in the details pane, favouring a side; supersedes the running request.
    void presentDetails(const StatusEntry& entry, git::StagingStatus::Side favoring);
    /// Selects the row of a working-tree path; whether a row was selected.
    bool selectPath(const RelativeFilePath& path);
    /// Selects the row of a scope; a glyph whose file has no row selects its document's row when `allowsFallback`.
    /// Whether a row was selected.
    bool select(const Scope& scope, bool allowsFallback);

    // MARK: Commands of the selected row's font document

    /// The open font document of the one selected row (a package's document for its members); null for no or
    /// several rows, a virtual file or a file that is not open.
    std::shared_ptr<host::GSDocument> selectedFontDocument() const;
    /// The window of the selected font document, reached through its font's session; null when a link is missing.
    host::GSWindowController* selectedWindowController() const;
    /// Whether a command is enabled: "saveDocument:" and "showFontInfo:" follow the selection, every other
    /// command is enabled, an item without a command is not.
    bool validateMenuItem(std::string_view action) const;
    /// Saves the selected font document (nothing without one); a failure is shown in an alert.
    void saveDocument();
    /// Shows the Font Info window of the selected font document at its first tab (nothing without one).
    void showFontInfo();
    /// One new tab per document with its glyphs, in order; a document without a window is left out.
    void openGlyphsInNewTab(
        const std::vector<std::pair<std::shared_ptr<host::GSDocument>, std::shared_ptr<host::GSGlyph>>>& glyphs);
    /// Shows the glyph in its document's font view; beeps when the document has no window.
    void openGlyphInFontView(const std::shared_ptr<host::GSGlyph>& glyph);
    /// Shows the Font Info window of the first document that has one.
    void openFontInfoWindow(const std::vector<std::shared_ptr<host::GSDocument>>& documents);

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
    /// The filter symbol at the field's leading edge: outlined while the field is empty, filled while it holds text.
    QAction* filterSymbol() const { return filterSymbol_; }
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

Q_SIGNALS:
    /// After an index write or a commit, and after a status update has been applied.
    void listDidUpdate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateFilter();
    /// The filter symbol and the staged toggle's checkmark follow the text and the toggle.
    void updateFilterSymbols();
    bool cacheFilteredChildren(const void* owner, const WorkingCopy::Items& items, const QString& text,
                               bool stagedOnly);
    void updatePlaceholder();
    void updateButtons();
    void presentDetailsForSelectedItem();
    void resetCommitMessageFields();
    void commitStagedChanges(const std::string& message);
    void validateCommands();
    /// Follows the edited state of every open font document not followed yet.
    void followEditedStates();
    QWidget* actionWindow() const;

    std::shared_ptr<WorkingCopy> workingCopy_;
    std::shared_ptr<IdentityPrompt> identityPrompt_;
    QPointer<WorkingCopyDetails> details_;
    QLineEdit* filterField_;
    QAction* filterSymbol_ = nullptr;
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
    /// One submenu of applications for the editor's life; it keeps the files of the last rebuild.
    RepresentedObjectMenu* appMenu_;
    QAction* saveDocumentAction_;
    QAction* showFontInfoAction_;
    StagingSetup stagingSetup_;
    bool isAlternativeMode_ = false;
    std::optional<std::unordered_map<const void*, WorkingCopy::Items>> filteredChildrenCache_;
    std::uint64_t presentGeneration_ = 0;
    std::vector<QPointer<host::GSDocument>> followedDocuments_;
};

} // namespace quorvel
