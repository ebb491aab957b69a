#pragma once

// The versions palette in the sidebar of every document window. It makes the window's Session, links the
// window's document to it, lists the versions of the document's file newest first in date sections (or a
// placeholder saying why there are none), filters them by the glyph or layer being edited, makes a chosen version
// the session's active version, and carries the menus of the list.
//
//     auto palette = std::make_unique<Palette>();                  // the host makes one per window
//     palette->setWindowController(controller);                    // links the document; versions follow
//     sidebar->addWidget(palette->theView());
//
// Main thread only. The palette owns its session; the session holds its document weakly. Work that waits (loads,
// menu rebuilds) checks after every wait that the palette still exists.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include <QCoro/QCoroTask>

#include "Quorvel/model/ProgressReporter.hpp"
#include "Quorvel/palette/PaletteTable.hpp"
#include "Quorvel/palette/TablePresentation.hpp"
#include "Quorvel/ui-kit/Cancellable.hpp"
#include "foundation/Hook.hpp"
#include "host/shell/GSPaletteView.hpp"

class QHBoxLayout;
class QLabel;
class QListView;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QPropertyAnimation;
class QToolButton;
class QWidget;

namespace quorvel {
class GitCoordinator;
class RestoreMenuActions;
struct RestorationInfo;
} // namespace quorvel
namespace quorvel::core {
class Session;
}

namespace quorvel::palette {

class PaletteRecordCell;
class PaletteTableModel;

class Palette final : public host::GSPaletteView {
    Q_OBJECT

public:
    /// What the palette shows: the table or one of the six placeholders, in the placeholder tabs' order.
    /// `loading`: the repository is open and its first load of versions has not answered yet, so "No Versions"
    /// would be said too early.
    enum class Presentation {
        table = -1,
        noFile = 0,
        noRepository,
        noVersions,
        indexing,
        noFilterMatches,
        error,
        loading
    };

    static constexpr int minimumHeight = 36;
    static constexpr int maximumHeight = 44000;

    /// A new palette with a new session (or the given one, which it then shares).
    explicit Palette(std::shared_ptr<core::Session> session = nullptr);
    ~Palette() override;

    // MARK: Palette role

    int interfaceVersion() const override { return 1; }
    /// The product name.
    std::string title() const override;
    int sortID() const override { return 31; }
    int minHeight() const override { return minimumHeight; }
    int maxHeight() const override { return maximumHeight; }
    /// The stored palette height.
    int currentHeight() const override;
    /// Stores the height clamped to the limits.
    void setCurrentHeight(std::int64_t height);
    /// The user dragged the palette's edge in the sidebar.
    void setCurrentHeight(int height) override { setCurrentHeight(std::int64_t(height)); }
    /// Made on first use (the loading of the view).
    QWidget* theView() override;
    /// Stores the controller; with a document, links it to the session, restores its stored filter and
    /// rebuilds the settings menu.
    void setWindowController(host::GSWindowController* controller) override;

    // MARK: State

    const std::shared_ptr<core::Session>& session() const { return session_; }
    TablePresentation& tablePresentation() { return presentation_; }
    FilterSetting filterSetting() const { return filterSetting_; }
    bool didLoadRecords() const { return didLoadRecords_; }
    Presentation presentation() const { return presentation_kind_; }
    bool isSelectedRowOutOfFrame() const { return isSelectedRowOutOfFrame_; }

    // The views, made with theView().
    QListView* tableView() const { return tableView_; }
    PaletteTableModel* tableModel() const { return model_; }
    QStackedWidget* placeholderView() const { return stack_; }
    QLabel* noFilterMatchesPlaceholderLabel() const { return noFilterMatchesLabel_; }
    /// Under the list while the filter lists every version for want of an active glyph or layer.
    QLabel* filterWaitingLabel() const { return filterWaitingLabel_; }
    QPushButton* setUpRepositoryButton() const { return setUpRepositoryButton_; }
    QPushButton* showErrorReportButton() const { return showErrorReportButton_; }
    QToolButton* plusButton() const { return plusButton_; }
    QToolButton* viewButton() const { return viewButton_; }
    QToolButton* filterButton() const { return filterButton_; }
    QToolButton* actionsButton() const { return actionsButton_; }
    QToolButton* dashboardButton() const { return dashboardButton_; }
    QToolButton* scrollToSelectedRecordButton() const { return scrollButton_; }
    QWidget* progressIndicator() const { return progressIndicator_; }
    QProgressBar* indexingPlaceholderProgressIndicator() const { return indexingProgress_; }

    QMenu* viewMenu() const { return viewMenu_.get(); }
    QMenu* filterMenu() const { return filterMenu_.get(); }
    QMenu* actionsMenu() const { return actionsMenu_.get(); }
    QMenu* settingsMenu() const { return settingsMenu_.get(); }

    // MARK: Operations

    /// Loads the versions of the document's file: an update in front of the listed ones, or a fresh preview batch
    /// sized to the table and then one standard batch. Failures are logged only. One load runs at a time: a request
    /// while one runs joins it, and the running load then looks once more for versions committed meanwhile.
    QCoro::Task<void> reloadRecords();
    /// Rebuilds the table from the session's records, keeping the selected version selected when still listed (with
    /// none selected, the active version, whose row a filter or a shorter listing may have hidden meanwhile).
    void reloadTable();
    /// Chooses between the table and a placeholder.
    void updatePlaceholder();
    void updateTablePresentation();
    /// Takes the active glyph and layer from the window's selection; refreshes a table that filters by them.
    void updateActiveGlyphAndLayer();
    /// Sets the filter, stores it with the document's file (none removes it) and refreshes the table.
    void applyFilterSetting(FilterSetting setting, const std::filesystem::path& fileURL);
    /// The filter menu's action: the tag 0, 1 or 2 of the chosen item; anything else beeps.
    void updateFilterSetting(int tag);
    /// The view menu's action: the colour-label option of the tag (0 none, 1 glyph, 2 layer, 3 both).
    void updateViewColorLabelOption(int tag);
    /// Rebuilds the settings menu (the reference picker is read from the repository).
    QCoro::Task<void> updateSettingsMenu();

    /// The table's action: loads the selected version and makes it the active version.
    void tableViewDidSelectRow();
    void updateScrollToSelectedRecordButton();
    void scrollToSelectedRecord();

    /// Fills a menu before it opens (the view, filter and actions menus).
    void menuNeedsUpdate(QMenu* menu);
    void menuDidClose(QMenu* menu);

    void presentErrorReport();
    void initializeRepository();
    void showDashboard();
    void showDashboardWithContext();

    /// The number of the table row that the context menu was asked for (-1: none).
    void setClickedRow(int row) { clickedRow_ = row; }

    /// The key of the extended attribute that keeps a document's filter.
    static std::string filterAttributeName();

    /// Runs the application commands of the settings menu ("showPreferences:", "showAboutWindow:",
    /// "showReleaseNotes:"): the plug-in's.
    class ApplicationCommands {
    public:
        virtual ~ApplicationCommands() = default;
        virtual void perform(std::string_view command) = 0;
    };
    /// Hands the palettes the commands while the answer lasts (the plug-in's composition root); without, the
    /// commands beep.
    [[nodiscard]] static HookInstallation installApplicationCommands(std::shared_ptr<ApplicationCommands> commands);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void viewDidLoad();
    // The parts of the view, made in this order: the header's accessory view, the list of versions, the
    // placeholder pages beside it in the stack, the button bar under them, and the actions of their controls.
    void makeAccessoryView(QWidget* view);
    void makeRecordList();
    void makePlaceholderPages();
    QHBoxLayout* makeButtonBar(QWidget* view);
    void connectActions();
    void subscribe();
    void startTask(QCoro::Task<void> task);
    /// One load of reloadRecords(), run alone.
    QCoro::Task<void> loadRecords();
    /// Puts the activity, repository and settings buttons into the host's palette header.
    void viewDidAppear();
    void selectRecord(const std::optional<Record::ID>& id);
    std::optional<Record::ID> selectedRecord() const;
    void buildViewMenu();
    void buildFilterMenu();
    void buildActionsMenu();
    /// The window's comparison tool's restoration info and its handler; none without the tool or an info.
    std::pair<std::shared_ptr<RestorationInfo>, RestoreMenuActions*> restoration();
    void documentStateDidChange();
    void activityDidChange(bool isBusy);
    void restoreStoredFilter();
    /// Stores the filter with the file again where the file lost it: a checkout outside the program replaces the
    /// file, and its extended attributes with it.
    void keepStoredFilter();
    std::optional<std::filesystem::path> documentFileURL() const;
    bool passes(const Record& record) const;
    /// Shows, under the list, that the filter lists every version until a glyph (or layer) is active.
    void updateFilterWaitingHint();
    /// Loads again, off the main thread, the changesets the filter missed (the memory cache let them go), then lists
    /// the versions once more.
    void reloadMissedChangesets();
    void applicationCommand(std::string_view command);

    std::shared_ptr<core::Session> session_;
    TablePresentation presentation_;
    FilterSetting filterSetting_ = FilterSetting::none;
    bool didLoadRecords_ = false;
    /// Set when a load of this repository's versions has answered, with versions, none or a failure.
    bool didAnswerFirstLoad_ = false;
    bool isLoadingRecords_ = false;
    bool isReloadRequested_ = false;
    bool isSelectedRowOutOfFrame_ = false;
    /// Versions the last listing filtered without their changeset.
    mutable std::vector<Record> missedChangesets_;
    bool isLoadingMissedChangesets_ = false;
    /// The listing after such a load: what it still misses is not loaded again.
    bool listsReloadedChangesets_ = false;
    Presentation presentation_kind_ = Presentation::table;
    int clickedRow_ = -1;

    std::unique_ptr<QMenu> settingsMenu_;
    std::unique_ptr<QMenu> viewMenu_;
    std::unique_ptr<QMenu> filterMenu_;
    std::unique_ptr<QMenu> actionsMenu_;

    QPointer<QWidget> view_;
    QStackedWidget* stack_ = nullptr;
    QListView* tableView_ = nullptr;
    QPointer<QWidget> viewport_;
    PaletteTableModel* model_ = nullptr;
    PaletteRecordCell* cell_ = nullptr;
    QLabel* noFilterMatchesLabel_ = nullptr;
    QLabel* filterWaitingLabel_ = nullptr;
    QPushButton* setUpRepositoryButton_ = nullptr;
    QPushButton* showErrorReportButton_ = nullptr;
    QProgressBar* indexingProgress_ = nullptr;
    QToolButton* plusButton_ = nullptr;
    QToolButton* viewButton_ = nullptr;
    QToolButton* filterButton_ = nullptr;
    QToolButton* actionsButton_ = nullptr;
    QToolButton* dashboardButton_ = nullptr;
    QToolButton* scrollButton_ = nullptr;
    /// The running scroll to the selected version; it deletes itself when it ends.
    QPointer<QPropertyAnimation> scrollAnimation_;
    QPointer<QWidget> accessoryView_; // in the host's header once placed there
    QToolButton* settingsButton_ = nullptr;
    QWidget* progressIndicator_ = nullptr;

    std::shared_ptr<ProgressReporter::Observation> indexingPlaceholderObservation_;
    std::shared_ptr<ProgressReporter::Observation> indexingMenuObservation_;
    std::vector<Cancellable> subscriptions_;
    /// Counts the activity changes, so that only the last one within the debounce interval applies.
    std::uint64_t activityGeneration_ = 0;
};

} // namespace quorvel::palette
