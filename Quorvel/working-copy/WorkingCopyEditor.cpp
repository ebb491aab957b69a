/*
 * Lists the working copy's changes in a filterable tree, stages and commits them, and asks for the
 * diff that the details pane shows. The working copy's observer leads to rootItemsDidChange(),
 * which refreshes filter cache, model, expansion, selection, buttons and details in that order.
 * Git work goes to the coordinator's queue, and the results return through callbacks on the GUI
 * thread that guard the editor and window with QPointer. Diff requests carry a generation number,
 * so an answer for an earlier selection is dropped. The filter hides rows from view but does not
 * limit stageAll(), unstageAll() or the state of the buttons.
 */
#include "Quorvel/working-copy/WorkingCopyEditor.hpp"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include "Quorvel/coordinator/FutureCallback.hpp"
#include "Quorvel/coordinator/GitCoordinator.hpp"
#include "Quorvel/core/BuildVersions.hpp"
#include "Quorvel/core/GlyphIcons.hpp"
#include "Quorvel/core/Session.hpp"
#include "Quorvel/model/CommitMessage.hpp"
#include "Quorvel/platform/Workspace.hpp"
#include "Quorvel/ui-kit/ActionErrorDisplay.hpp"
#include "Quorvel/ui-kit/Assets.hpp"
#include "Quorvel/ui-kit/Beep.hpp"
#include "Quorvel/ui-kit/DesktopApplications.hpp"
#include "Quorvel/ui-kit/FileIcon.hpp"
#include "Quorvel/ui-kit/PlaceholderView.hpp"
#include "Quorvel/ui-kit/RepresentedObjectMenu.hpp"
#include "Quorvel/ui-kit/SymbolImages.hpp"
#include "Quorvel/working-copy/FileActions.hpp"
#include "Quorvel/working-copy/FileListView.hpp"
#include "Quorvel/working-copy/GitIdentity.hpp"
#include "Quorvel/working-copy/OpenDocuments.hpp"
#include "Quorvel/working-copy/OpenWith.hpp"
#include "Quorvel/working-copy/StatusTreeModel.hpp"
#include "Quorvel/working-copy/WorkingCopyDetails.hpp"
#include "Quorvel/working-copy/WorkingCopyFileCell.hpp"
#include "Quorvel/working-copy/WorkingCopyLogging.hpp"
#include "Quorvel/working-copy/WorkingCopyStrings.hpp"
#include "foundation/CancellationError.hpp"
#include "foundation/WellKnownFileType.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/GlyphFileName.hpp"
#include "host/NotificationCenter.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSWindowController.hpp"

namespace quorvel {

using git::FileStatus;
using git::StagingStatus;
using git::StatusArea;

namespace {

// The icon drawn at an opacity: a character stands in for a glyph's own outlines.
QIcon faded(const QIcon& icon, int size, double opacity) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setOpacity(opacity);
    icon.paint(&painter, QRect(0, 0, size, size));
    // Painting is ended before the pixmap is copied into the icon, so the icon gets the finished
    // image.
    painter.end();
    return QIcon(pixmap);
}

} // namespace

// MARK: Rules

WorkingCopyEditor::StagingSetup WorkingCopyEditor::StagingSetup::of(std::span<const StagingStatus> rootStatuses) {
    // A kind other than y counts as staged and a kind other than x as unstaged, so xy sets both
    // flags and the mixed one. Rows x and xy give staged, unstaged and mixed; a single y row gives
    // unstaged alone. An empty list sets isEmpty and leaves the rest at the defaults.
    StagingSetup setup;
    setup.isEmpty = rootStatuses.empty();
    for (const auto& status : rootStatuses) {
        const auto kind = status.kind();
        setup.containsStaged = setup.containsStaged || kind != StagingStatus::Case::y;
        setup.containsUnstaged = setup.containsUnstaged || kind != StagingStatus::Case::x;
        setup.containsMixedStaged = setup.containsMixedStaged || kind == StagingStatus::Case::xy;
    }
    return setup;
}

// Unstages when nothing is left to stage, or when the alternative mode is on and some row is
// staged in part. With one x row and one y row the mode makes no difference and the button stages;
// with an xy row it switches to unstaging. An empty list disables the button.
WorkingCopyEditor::CompleteStagingButton WorkingCopyEditor::completeStagingButton(const StagingSetup& setup,
                                                                                  bool isAlternativeMode) {
    const bool unstages =
        (isAlternativeMode && setup.containsMixedStaged) || (!setup.isEmpty && !setup.containsUnstaged);
    return {unstages, !setup.isEmpty};
}

bool WorkingCopyEditor::isCommittableSubject(const QString& subject) {
    return !subject.trimmed().isEmpty();
}

// Shared by the button's state and, in the same terms, by createCommit(): something has to be
// staged and the subject must hold more than white space.
bool WorkingCopyEditor::isCommitEnabled(const QString& subject, const StagingSetup& setup) {
    return setup.containsStaged && isCommittableSubject(subject);
}

// Stages the rows that still have something unstaged; when there are none, it unstages the whole
// selection. Of x, y and xy, the last two are staged and x is left alone, so a second toggle then
// unstages all three. The model's effective status is used rather than the entry's own. An empty
// selection gives an empty toggle that asks for unstaging.
WorkingCopyEditor::Toggle WorkingCopyEditor::stagingToggle(const std::vector<std::shared_ptr<StatusItem>>& selected) {
    const auto hasUnstaged = [](const std::shared_ptr<StatusItem>& item) {
        return StatusTreeModel::effectiveStatus(item->entry()).kind() != StagingStatus::Case::x;
    };
    if (std::none_of(selected.begin(), selected.end(), hasUnstaged)) {
        return {selected, true};
    }
    Toggle toggle{{}, false};
    std::copy_if(selected.begin(), selected.end(), std::back_inserter(toggle.items), hasUnstaged);
    return toggle;
}

bool WorkingCopyEditor::matchesFilter(const StatusEntry& entry, const QString& text, bool stagedOnly) {
    // The staged test comes first and also rejects rows whose name matches. Without text it is the
    // only condition.
    if (stagedOnly && entry.status.kind() == StagingStatus::Case::y) {
        return false;
    }
    if (text.isEmpty()) {
        return true;
    }
    if (QString::fromStdString(entry.displayName).contains(text, Qt::CaseInsensitive)) {
        return true;
    }
    // The path is compared as well, so text such as "glyphs/a" finds files whose display name
    // lacks the folder. Virtual rows have no path of their own and match by display name alone.
    const auto* system = entry.view.asSystem();
    return system &&
           QString::fromStdString(system->handle(StatusArea::workingTree).string()).contains(text, Qt::CaseInsensitive);
}

// Turns rows into index actions, either for a whole file (total) or for a part of one (partial).
// Callers pass the result to updateIndex(), which ignores an empty set.
StagingActions WorkingCopyEditor::stagingActions(const std::vector<std::shared_ptr<StatusItem>>& items, bool unstage) {
    StagingActions actions;
    StagingActions::collect(items, unstage, actions);
    // A part of a deleted font-info file cannot be staged on its own: the file goes or comes back whole.
    for (auto it = actions.partial.begin(); it != actions.partial.end();) {
        const StagingStatus& status = it->second.statusEntry.status;
        // Unstaging is judged by the staged side x, staging by the working-tree side y.
        const auto side = unstage ? status.x() : status.y();
        if (side && *side == FileStatus::deleted) {
            // The entry's key is read here, so this has to happen before the erase below frees it.
            // An action already stored under that key is replaced, which leaves one whole-file
            // action for the path. erase() returns the next entry, hence no increment in this
            // branch.
            actions.total.insert_or_assign(it->first, unstage ? git::Index::Action::resetBlob()
                                                              : git::Index::Action::remove(false));
            it = actions.partial.erase(it);
        } else {
            ++it;
        }
    }
    return actions;
}

// MARK: Set-up

WorkingCopyEditor::WorkingCopyEditor(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* filterRow = new QHBoxLayout;
    filterField_ = new QLineEdit;
    filterField_->setPlaceholderText(strings::workingCopyText("filter.placeholder"));
    filterField_->setClearButtonEnabled(true);
    // The filter symbol fills while the field holds text, so a filtered list is told from a full one.
    filterSymbol_ = filterField_->addAction(QIcon(), QLineEdit::LeadingPosition);
    stagedToggle_ = new QToolButton;
    stagedToggle_->setCheckable(true);
    stagedToggle_->setAutoRaise(true);
    stagedToggle_->setToolTip(strings::workingCopyText("filter.staging.x.tooltip"));
    filterRow->addWidget(filterField_, 1);
    filterRow->addWidget(stagedToggle_);
    layout->addLayout(filterRow);

    // The model gets its rows through visibleChildren(), so it needs no knowledge of the filter:
    // it sees either the full lists or the cached ones.
    model_ = new StatusTreeModel([this](const StatusItem* parent) { return visibleChildren(parent); }, this);
    // The model reports whether to stage, while stagingActions() asks whether to unstage, hence
    // the negation.
    model_->setStagingHandler(
        [this](const std::shared_ptr<StatusItem>& item, bool stage) { updateIndex(stagingActions({item}, !stage)); });
    model_->setIconProvider([this](const StatusEntry& entry) -> QIcon {
        const auto* system = entry.view.asSystem();
        // Virtual rows have no file to take an icon from, and without a working copy no absolute
        // path can be formed.
        if (!system || !workingCopy_) {
            return QIcon(QPixmap::fromImage(Assets::image(Assets::ImageName::tablecellsExpanded, 16, 2)));
        }
        const RelativeFilePath& path = system->handle(StatusArea::workingTree);
        const AbsoluteFilePath file = workingCopy_->coordinator().workingTree().appending(path);
        if (path.describes(WellKnownFileType::glyph) || path.describes(WellKnownFileType::glif)) {
            // When no glyph icon can be made, the row falls through to the ordinary file icon
            // below.
            if (auto icon = core::glyphFileIcon(file, {0.1, 22})) {
                return icon->isCharacterIcon ? faded(icon->image, 22, 0.3) : icon->image;
            }
        }
        return fileIcon(file, entry.role != StatusEntry::Role::leaf);
    });
    model_->setEditedProvider([this](const StatusEntry& entry) {
        const auto* system = entry.view.asSystem();
        // Hosts with a build below this one show no edited state; the other two conditions leave
        // no file path to look a document up by.
        if (!system || !workingCopy_ || core::BuildVersions::current().hostVersion < firstEditedStateHostBuild) {
            return false;
        }
        const auto document = core::fontDocument(
            workingCopy_->coordinator().workingTree().appending(system->handle(StatusArea::workingTree)));
        return document && document->isDocumentEdited();
    });
    model_->setDragPathProvider([this](const StatusEntry& entry) -> std::optional<QString> {
        const auto* system = entry.view.asSystem();
        const auto status = entry.status;
        // The working-tree side decides, and the staged side only when there is none. A file added
        // to the index and then deleted on disk has y deleted and cannot be dragged, because there
        // is nothing to hand over. At least one side has to be set, or the second dereference
        // would be invalid.
        const FileStatus letter = status.y() ? *status.y() : *status.x();
        if (!system || !workingCopy_ || letter == FileStatus::deleted) {
            return std::nullopt;
        }
        return QString::fromStdString(
            workingCopy_->coordinator().workingTree().appending(system->handle(StatusArea::workingTree)).string());
    });

    tree_ = new FileListView;
    tree_->setModel(model_);
    tree_->setItemDelegateForColumn(StatusTreeModel::fileColumn, new WorkingCopyFileCell(tree_));
    tree_->setItemDelegateForColumn(StatusTreeModel::statusColumn, new WorkingCopyStatusCell(tree_));
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setDragEnabled(true);
    tree_->setAcceptDrops(false);
    tree_->setDragDropMode(QAbstractItemView::DragOnly);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    tree_->header()->setStretchLastSection(true);
    // The names carry the hierarchy; the checkbox and badge column stays one width at every depth.
    tree_->setTreePosition(StatusTreeModel::fileColumn);
    tree_->header()->setSectionResizeMode(StatusTreeModel::statusColumn, QHeaderView::ResizeToContents);
    // Needed for the space bar, which eventFilter() takes for staging before the tree handles it.
    // The two message fields get the same filter for Ctrl+Return.
    tree_->installEventFilter(this);
    placeholder_ = new PlaceholderView(strings::workingCopyText("file-list.placeholder.no-changes"));
    listStack_ = new QStackedWidget;
    listStack_->addWidget(tree_);
    listStack_->addWidget(placeholder_);
    layout->addWidget(listStack_, 1);

    stageAllButton_ = new QPushButton(strings::workingCopyText("complete-staging-button.stage-all.title"));
    // The tag tells the click handler what to do: 0 stages, 1 unstages. updateButtons() sets it
    // together with the title, so the two must change together.
    stageAllButton_->setProperty("tag", 0);
    stageAllButton_->setEnabled(false);
    layout->addWidget(stageAllButton_);

    subjectField_ = new QLineEdit;
    subjectField_->setPlaceholderText(strings::workingCopyText("commit-message.summary.placeholder"));
    subjectField_->installEventFilter(this);
    layout->addWidget(subjectField_);
    detailsText_ = new QPlainTextEdit;
    detailsText_->setPlaceholderText(strings::workingCopyText("commit-message.details.placeholder"));
    detailsText_->setTabChangesFocus(true);
    detailsText_->setMaximumHeight(90);
    detailsText_->installEventFilter(this);
    layout->addWidget(detailsText_);
    commitButton_ = new QPushButton(strings::workingCopyText("commit-button.commit.title"));
    commitButton_->setEnabled(false);
    layout->addWidget(commitButton_);

    itemActionsMenu_ = new QMenu(this);
    appMenu_ = new RepresentedObjectMenu(this);
    // The menu is filled when it opens, from the file list that contextMenu() left in
    // representedObject, so applications are not looked up for a submenu that stays closed.
    connect(appMenu_, &QMenu::aboutToShow, this,
            [this] { fillAppMenu(appMenu_, appMenu_->representedObject.toStringList()); });

    // The page answers Save and Font Info for the selected row's document while it has the focus.
    const auto command = [this](const QString& title, const char* action, QKeySequence shortcut, auto perform) {
        // The action name is stored as a property for validateCommands() to read back. The
        // shortcut context limits the keys to the time when this page or one of its children has
        // the focus, so the same keys stay free elsewhere in the window.
        auto* item = new QAction(title, this);
        item->setProperty("action", QString::fromLatin1(action));
        item->setShortcut(shortcut);
        item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(item, &QAction::triggered, this, perform);
        addAction(item);
        return item;
    };
    saveDocumentAction_ = command(tr("Save"), "saveDocument:", QKeySequence::Save, [this] { saveDocument(); });
    showFontInfoAction_ =
        command(tr("Font Info…"), "showFontInfo:", QKeySequence(Qt::CTRL | Qt::Key_I), [this] { showFontInfo(); });
    command(tr("Find"), "performTextFinderAction:", QKeySequence::Find, [this] {
        if (window()) {
            filterField_->setFocus(Qt::ShortcutFocusReason);
        }
    });
    connect(&host::GSApplication::shared(), &host::GSApplication::documentsDidChange, this, [this] {
        validateCommands();
        followEditedStates();
    });
    // Sessions announce their document's edits; documents without a session are followed directly.
    host::NotificationCenter::defaultCenter().addObserver(
        std::string(core::Session::documentEditingStateDidChangeNotification), this,
        [this](const host::Notification&) { model_->documentEditingStateDidChange(); });
    // Documents that are already open send no change signal now, so they are picked up here once.
    followEditedStates();

    connect(filterField_, &QLineEdit::textChanged, this, [this] {
        updateFilter();
        updateFilterSymbols();
    });
    connect(stagedToggle_, &QToolButton::toggled, this, [this] {
        updateFilterSymbols();
        updateFilter();
    });
    // The symbols depend on signals that come with a change; this call draws them for the initial,
    // empty state.
    updateFilterSymbols();
    connect(stageAllButton_, &QPushButton::clicked, this, [this] {
        switch (stageAllButton_->property("tag").toInt()) {
        case 0:
            stageAll();
            break;
        case 1:
            unstageAll();
            break;
        default:
            systemBeep();
        }
    });
    connect(subjectField_, &QLineEdit::textChanged, this, [this] { updateButtons(); });
    connect(commitButton_, &QPushButton::clicked, this, [this] { createCommit(); });
    // setModel() gives the view a new selection model, so this connection has to come after it.
    connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        validateCommands();
        presentDetailsForSelectedItem();
    });
    // For a scroll area the point is in viewport coordinates, so it is mapped through the
    // viewport. An empty menu, as for a click below the last row, is not opened.
    connect(tree_, &QTreeView::customContextMenuRequested, this, [this](const QPoint& point) {
        if (auto* menu = contextMenu(tree_->indexAt(point)); menu && !menu->isEmpty()) {
            menu->popup(tree_->viewport()->mapToGlobal(point));
        }
    });
}

WorkingCopyEditor::~WorkingCopyEditor() = default;

// Ignores null and the working copy already set, so a page that has one keeps it. This starts no
// update: the tree shows what the model of changes holds now, and later changes arrive through the
// observer, which stays in force while this editor lives.
void WorkingCopyEditor::setWorkingCopy(std::shared_ptr<WorkingCopy> workingCopy) {
    if (!workingCopy || workingCopy == workingCopy_) {
        return;
    }
    workingCopy_ = std::move(workingCopy);
    workingCopy_->setRootItemsObserver(this, [this] { rootItemsDidChange(); });
    model_->reload();
}

// Connects the pane's side picker back to presentDetails(), so picking a side requests the same
// entry again with that side favoured. Null is accepted and leaves the editor without a pane.
void WorkingCopyEditor::setDetails(WorkingCopyDetails* details) {
    details_ = details;
    if (details_) {
        details_->setSidePickedHandler(
            [this](const StatusEntry& entry, StagingStatus::Side side) { presentDetails(entry, side); });
    }
}

void WorkingCopyEditor::followEditedStates() {
    for (const auto& document : host::GSApplication::shared().fontDocuments()) {
        // A document is connected once. Without this test, each change of the open documents would
        // add another connection, and one edit would refresh the model several times.
        if (std::find(followedDocuments_.begin(), followedDocuments_.end(), document.get()) !=
            followedDocuments_.end()) {
            continue;
        }
        followedDocuments_.emplace_back(document.get());
        connect(document.get(), &host::GSDocument::documentEditedDidChange, this,
                [this] { model_->documentEditingStateDidChange(); });
    }
    // A closed document leaves the list; its rows brighten.
    std::erase_if(followedDocuments_, [](const QPointer<host::GSDocument>& document) { return !document; });
    // Runs even when no document was added, because one that closed also changes how its rows are
    // drawn.
    model_->documentEditingStateDidChange();
}

QWidget* WorkingCopyEditor::actionWindow() const {
    return window();
}

// MARK: List

WorkingCopy::Items WorkingCopyEditor::visibleChildren(const StatusItem* parent) const {
    if (!workingCopy_) {
        return {};
    }
    // While a filter is set, lists come from the cache, keyed by the parent item or, for the top
    // level, by the working copy. A missing key means that nothing below matched. A folder kept
    // for its own name therefore appears without children.
    if (filteredChildrenCache_) {
        const void* owner = parent ? static_cast<const void*>(parent) : workingCopy_.get();
        const auto found = filteredChildrenCache_->find(owner);
        return found == filteredChildrenCache_->end() ? WorkingCopy::Items{} : found->second;
    }
    if (!parent) {
        return workingCopy_->rootStatusItems();
    }
    const auto* children = parent->content().asListing();
    return children ? *children : WorkingCopy::Items{};
}

void WorkingCopyEditor::rootItemsDidChange() {
    // Selection and emptiness are read before the model changes, since its update can remove the
    // indexes they are taken from.
    const auto selected = selectedItems();
    const bool wasEmpty = model_->rowCount() == 0;
    if (filteredChildrenCache_) {
        // The filter's lists are recomputed with the tree they filter, inside the same update.
        filteredChildrenCache_.emplace();
        // The cache is keyed by item addresses, so the lists of the previous tree must be gone
        // before the model reads the new one.
        cacheFilteredChildren(workingCopy_.get(), workingCopy_->rootStatusItems(), filterField_->text().trimmed(),
                              stagedToggle_->isChecked());
    }
    // A folder that comes into view shows its files: it is expanded with everything below it.
    std::vector<QPersistentModelIndex> inserted;
    // Collects the rows that the update adds. Persistent indexes are used because later insertions
    // can move rows already noted. The slot captures locals by reference, so it must be
    // disconnected before this method ends.
    const auto insertion =
        connect(model_, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex& parent, int first, int last) {
            for (int row = first; row <= last; ++row) {
                inserted.emplace_back(model_->index(row, 0, parent));
            }
        });
    model_->update();
    disconnect(insertion);
    // A first fill and a filtered list are opened completely. Otherwise only new rows are opened,
    // so folders the user has closed stay closed.
    if (wasEmpty || filteredChildrenCache_) {
        tree_->expandAll();
    } else {
        for (const auto& index : inserted) {
            const QModelIndex parent = index.parent();
            // A new folder is opened when it lies at the top or in an expanded parent. One inside
            // a collapsed folder is left as it is.
            if (index.isValid() && model_->hasChildren(index) && (!parent.isValid() || tree_->isExpanded(parent))) {
                tree_->expandRecursively(index);
            }
        }
    }
    // Finds the earlier items in the new tree by address, which works because rows that stay keep
    // their items. Items that are gone or filtered out give an invalid index and drop out of the
    // selection.
    QItemSelection selection;
    for (const auto& item : selected) {
        if (const auto index = model_->indexOf(item.get()); index.isValid()) {
            selection.select(index, model_->index(index.row(), StatusTreeModel::fileColumn, index.parent()));
        }
    }
    tree_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    tree_->resizeColumnToContents(StatusTreeModel::statusColumn);
    validateCommands();
    // Taken from the working copy and not from the visible rows: the buttons describe the whole
    // tree, so a filter that hides staged rows does not disable committing.
    std::vector<StagingStatus> statuses;
    for (const auto& item : workingCopy_->rootStatusItems()) {
        statuses.push_back(item->entry().status);
    }
    stagingSetup_ = StagingSetup::of(statuses);
    updateButtons();
    // Requested even when the same row is still selected, because its status or content may have
    // changed with this update.
    presentDetailsForSelectedItem();
    updatePlaceholder();
    Q_EMIT listDidUpdate();
}

// Returns the selection from top to bottom as drawn. The selection model promises no such order,
// and the context menu's file lists and paths follow it.
std::vector<std::shared_ptr<StatusItem>> WorkingCopyEditor::selectedItems() const {
    auto rows = tree_->selectionModel()->selectedRows(StatusTreeModel::statusColumn);
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        return tree_->visualRect(a).top() < tree_->visualRect(b).top();
    });
    std::vector<std::shared_ptr<StatusItem>> items;
    for (const auto& row : rows) {
        if (auto item = model_->item(row)) {
            items.push_back(std::move(item));
        }
    }
    return items;
}

bool WorkingCopyEditor::isPlaceholderShown() const {
    return listStack_->currentWidget() == placeholder_;
}

// Needs the model to be up to date. The cases are tested in order: rows present, no repository,
// changes that the filter hides, and no changes. The filter case is recognised by root items that
// exist although the model shows none.
void WorkingCopyEditor::updatePlaceholder() {
    if (model_->rowCount() > 0) {
        listStack_->setCurrentWidget(tree_);
        return;
    }
    if (workingCopy_ && !workingCopy_->isRepository()) {
        placeholder_->setText(strings::workingCopyText("file-list.placeholder.no-repository"));
        placeholder_->setDecoration(std::nullopt);
    } else if (workingCopy_ && !workingCopy_->rootStatusItems().empty()) {
        placeholder_->setText(strings::workingCopyText("file-list.placeholder.no-filter-match"));
        placeholder_->setDecoration(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    } else {
        placeholder_->setText(strings::workingCopyText("file-list.placeholder.no-changes"));
        placeholder_->setDecoration(std::nullopt);
    }
    listStack_->setCurrentWidget(placeholder_);
}

void WorkingCopyEditor::setAlternativeMode(bool on) {
    if (isAlternativeMode_ != on) {
        isAlternativeMode_ = on;
        updateButtons();
    }
}

// Derives button titles, tag and enabled states from the stored setup, the alternative mode and
// the subject. Whoever changes one of these has to call it.
void WorkingCopyEditor::updateButtons() {
    const auto button = completeStagingButton(stagingSetup_, isAlternativeMode_);
    stageAllButton_->setText(strings::workingCopyText(button.unstages ? "complete-staging-button.unstage-all.title"
                                                                      : "complete-staging-button.stage-all.title"));
    stageAllButton_->setProperty("tag", button.unstages ? 1 : 0);
    stageAllButton_->setEnabled(button.enabled);
    commitButton_->setEnabled(isCommitEnabled(subjectField_->text(), stagingSetup_));
}

// MARK: Filter

void WorkingCopyEditor::updateFilterSymbols() {
    const QPalette& colors = palette();
    const bool holdsText = !filterField_->text().isEmpty();
    QColor dimmed = colors.color(QPalette::Text);
    dimmed.setAlphaF(0.7F);
    const QColor tint = holdsText ? colors.color(QPalette::Highlight) : dimmed;
    // Two sizes are drawn so that the icon also has a sharp image on displays with a pixel ratio
    // of 2.
    const auto icon = [](std::string_view name, const QColor& color) {
        QIcon result;
        for (int side : {16, 32}) {
            result.addPixmap(QPixmap::fromImage(SymbolImages::drawn(name, side, color)));
        }
        return result;
    };
    filterSymbol_->setIcon(
        icon(holdsText ? "line.3.horizontal.decrease.circle.fill" : "line.3.horizontal.decrease.circle", tint));
    stagedToggle_->setIcon(
        icon(stagedToggle_->isChecked() ? "checkmark.square.fill" : "checkmark.square",
             stagedToggle_->isChecked() ? colors.color(QPalette::Highlight) : colors.color(QPalette::ButtonText)));
}

void WorkingCopyEditor::updateFilter() {
    const QString text = filterField_->text().trimmed();
    const bool stagedOnly = stagedToggle_->isChecked();
    // Text of nothing but spaces counts as no filter. An absent cache means unfiltered, while a
    // present but empty one means that nothing matches.
    if (text.isEmpty() && !stagedOnly) {
        filteredChildrenCache_.reset();
    } else if (workingCopy_) {
        // The cache has to exist before the recursion, which writes into it.
        filteredChildrenCache_.emplace();
        cacheFilteredChildren(workingCopy_.get(), workingCopy_->rootStatusItems(), text, stagedOnly);
    }
    // The visible rows change as a whole here, so the model is reloaded and expanded again, which
    // brings matches deep in the tree into view.
    model_->reload();
    tree_->expandAll();
    updatePlaceholder();
}

bool WorkingCopyEditor::cacheFilteredChildren(const void* owner, const WorkingCopy::Items& items, const QString& text,
                                              bool stagedOnly) {
    // Works from the leaves up: a folder is kept if something below it is kept, or else if it
    // matches itself. With the filter "b.txt", a folder src holding a.txt and b.txt stores the
    // list [b.txt] under src and is then kept in its parent's list. The result tells the caller
    // whether a list was stored.
    WorkingCopy::Items kept;
    for (const auto& item : items) {
        const auto* children = item->content().asListing();
        // The children are visited first, and this recursion is what stores their list. Testing
        // the folder's own name first would skip it and show a matching folder without its
        // matching children.
        if (children && cacheFilteredChildren(item.get(), *children, text, stagedOnly)) {
            kept.push_back(item);
        } else if (matchesFilter(item->entry(), text, stagedOnly)) {
            kept.push_back(item);
        }
    }
    if (kept.empty()) {
        return false;
    }
    (*filteredChildrenCache_)[owner] = std::move(kept);
    return true;
}

// MARK: Keys

bool WorkingCopyEditor::eventFilter(QObject* watched, QEvent* event) {
    // Sees key events of the whole application while the page is shown, and those of the tree and
    // message fields through their own filters. Modifier keys are observed without being consumed;
    // the two shortcuts below are consumed.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        switch (key->key()) {
        case Qt::Key_Alt:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_CapsLock:
            // The mode needs Alt alone: adding Shift ends it, and releasing Shift with Alt still
            // down starts it again. The keypad flag was removed above so that it does not spoil
            // the comparison.
            setAlternativeMode(modifiers == Qt::AltModifier);
            break;
        default:
            break;
        }
        if (event->type() == QEvent::KeyPress) {
            // Returning true keeps the tree from also handling the space bar in its own way.
            if (watched == tree_ && key->key() == Qt::Key_Space && modifiers == Qt::NoModifier) {
                toggleStagingOfSelectedItems();
                return true;
            }
            if ((watched == subjectField_ || watched == detailsText_) && key->key() == Qt::Key_Return &&
                key->modifiers() == Qt::ControlModifier) {
                createCommit();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The application-wide filter lets Alt change the staging button wherever the focus is. It is
// installed just while the page is visible, since it is called for events throughout the
// application.
void WorkingCopyEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    qApp->installEventFilter(this);
}

void WorkingCopyEditor::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

// MARK: Staging

void WorkingCopyEditor::stageAll() {
    if (!workingCopy_) {
        return;
    }
    // Takes the root items and not the visible rows, so changes hidden by the filter are staged
    // too.
    updateIndex(stagingActions(workingCopy_->rootStatusItems(), false));
}

void WorkingCopyEditor::unstageAll() {
    if (!workingCopy_) {
        return;
    }
    auto coordinator = workingCopy_->sharedCoordinator();
    QPointer<QWidget> window = actionWindow();
    // The callback's context is the application and not this editor, so the state change is
    // announced even if the page has closed meanwhile.
    whenFinished<void>(qApp,
                       coordinator->queue().write([](git::Repository& repository) { repository.indexResetAll(); }),
                       [coordinator, window](QFuture<void>& done) {
                           performDisplayAction(window, "unstageAll()", {}, [&] {
                               // Rethrows an error from the queue, so the display action can
                               // report it and the signal below is sent only after a successful
                               // reset.
                               done.waitForFinished();
                               coordinator->signalStateChange(UpdateScope::index());
                           });
                       });
}

void WorkingCopyEditor::updateIndex(StagingActions actions) {
    if (!workingCopy_ || actions.isEmpty()) {
        return;
    }
    auto coordinator = workingCopy_->sharedCoordinator();
    QPointer<QWidget> window = actionWindow();
    // The coordinator reads the diffs of partly staged files on its queue and writes as a barrier; the GUI thread
    // only prepares the staged file once those reads have answered.
    QPointer<StatusTreeModel> model = model_;
    // The success case has nothing to do here. On failure the boxes ticked in advance are taken
    // back, through a guarded pointer, because the model may be gone by then.
    whenFinished<void>(qApp, coordinator->updateIndexAsync(std::move(actions)),
                       [coordinator, window, model](QFuture<void>& done) {
                           performDisplayAction(
                               window, "updateIndex(_:)",
                               [model](const std::exception_ptr&) {
                                   // Nothing changed in the index: the ticked boxes show the rows' states again.
                                   if (model) {
                                       model->forgetRequestedStates();
                                   }
                               },
                               [&] { done.waitForFinished(); });
                       });
}

// The target of the space bar. With nothing selected, the toggle holds no items and the index is
// left alone.
void WorkingCopyEditor::toggleStagingOfSelectedItems() {
    const auto toggle = stagingToggle(selectedItems());
    updateIndex(stagingActions(toggle.items, toggle.unstage));
}

// MARK: Committing

void WorkingCopyEditor::createCommit() {
    const QString subject = subjectField_->text();
    // Tests the button's conditions again, because Ctrl+Return gets here even while the button is
    // disabled.
    if (!isCommittableSubject(subject) || !stagingSetup_.containsStaged || !workingCopy_) {
        systemBeep();
        return;
    }
    // The message is formed before the identity is read, so text typed during that wait or during
    // the prompt does not enter this commit.
    const std::string message =
        CommitMessage::form(subject.toStdString(), detailsText_->toPlainText().toStdString()).rawValue();
    // Without a prompt there is no way to ask for an identity, so the commit is attempted directly
    // and any error is reported there.
    if (!identityPrompt_) {
        commitStagedChanges(message);
        return;
    }
    // Without a name and an address libgit2 cannot sign: ask for them first, as repository set-up does.
    QPointer<WorkingCopyEditor> self(this);
    QPointer<QWidget> window = actionWindow();
    whenFinished<ConfiguredIdentity>(
        qApp, workingCopy_->sharedCoordinator()->queue().read([](git::Repository& repository) {
            return readGitIdentity(repository);
        }),
        [self, window, prompt = identityPrompt_, message](QFuture<ConfiguredIdentity>& read) {
            std::optional<ConfiguredIdentity> identity;
            // If the read fails, identity stays empty after the report and nothing is committed.
            performDisplayAction(window, "createCommit()", {}, [&] { identity = read.result(); });
            if (!identity || !self) {
                return;
            }
            if (!identity->needsEntry()) {
                self->commitStagedChanges(message);
                return;
            }
            QCoro::connect(askForGitIdentity(*identity, *prompt), qApp,
                           [self, window, prompt, message](const std::optional<IdentityWrites>& writes) {
                               if (!writes) {
                                   return; // the sheet's window closed: no version, the message stays
                               }
                               // Stays false when the write throws, so a failed write is not
                               // followed by a commit.
                               bool written = false;
                               performDisplayAction(window, "createCommit()", {}, [&] {
                                   writeGlobalGitIdentity(*writes);
                                   written = true;
                               });
                               if (written && self) {
                                   self->commitStagedChanges(message);
                               }
                           });
        });
}

// Commits on the write queue and handles the result in a callback that does not depend on the
// editor. The coordinator is told of a new commit even if the page is gone; the fields are cleared
// only while it still exists. After an error or an empty result the message stays for another
// attempt.
void WorkingCopyEditor::commitStagedChanges(const std::string& message) {
    auto coordinator = workingCopy_->sharedCoordinator();
    QPointer<WorkingCopyEditor> self(this);
    QPointer<QWidget> window = actionWindow();
    whenFinished<std::optional<git::OID>>(qApp, coordinator->queue().write([message](git::Repository& repository) {
        return repository.commitStagedChanges(message);
    }),
                                          [coordinator, self, window](QFuture<std::optional<git::OID>>& done) {
                                              performDisplayAction(window, "createCommit()", {}, [&] {
                                                  // Throws the queue's error before the result is
                                                  // looked at, which skips both state signals and the
                                                  // clearing of the message.
                                                  done.waitForFinished();
                                                  if (!done.result()) {
                                                      // The list was behind the index: no version was made, so
                                                      // the message stays and the list catches up.
                                                      coordinator->signalStateChange(UpdateScope::index());
                                                      systemBeep();
                                                      return;
                                                  }
                                                  coordinator->signalStateChange(UpdateScope::commit());
                                                  if (self) {
                                                      self->resetCommitMessageFields();
                                                  }
                                              });
                                          });
}

// Called only after a commit was made, so a failure cannot cost the user the text.
void WorkingCopyEditor::resetCommitMessageFields() {
    subjectField_->clear();
    detailsText_->clear();
    updateButtons();
}

// MARK: Details

void WorkingCopyEditor::presentDetailsForSelectedItem() {
    const auto rows = tree_->selectionModel()->selectedRows(StatusTreeModel::statusColumn);
    // A single row starts with its working-tree side favoured; the staged side is asked for
    // through the picker.
    if (rows.size() == 1) {
        if (const auto item = model_->item(rows.front())) {
            presentDetails(item->entry(), StagingStatus::Side::y);
            return;
        }
    }
    // A diff still under way belongs to the previous selection. Raising the number drops its
    // answer and its progress placeholder; in the case above, presentDetails() does this itself.
    ++presentGeneration_;
    if (!details_) {
        return;
    }
    if (rows.size() >= 2) {
        details_->showMultipleSelection();
    } else {
        details_->present(std::nullopt);
    }
}

// Requests a diff and shows it if nothing newer was asked for. Say a request gets number 5: an
// answer after 80 ms raises it to 6, so the timer at 200 ms finds a mismatch and does nothing. An
// answer after 300 ms finds the progress placeholder and replaces it. Selecting another row in
// between also changes the number, and the answer is discarded.
void WorkingCopyEditor::presentDetails(const StatusEntry& entry, StagingStatus::Side favoring) {
    const auto generation = ++presentGeneration_;
    if (!workingCopy_) {
        return;
    }
    QPointer<WorkingCopyDetails> details = details_;
    QPointer<WorkingCopyEditor> self(this);
    // The progress placeholder shows only when the diff takes longer than a moment.
    QTimer::singleShot(200, this, [self, details, generation] {
        if (self && details && self->presentGeneration_ == generation) {
            details->showProgress();
        }
    });
    // Handed on so that the coordinator can answer that the content is the one already shown,
    // which spares rebuilding the diff view.
    const std::optional<DiffDigest> cached = details ? details->presentedDiffDigest() : std::nullopt;
    QPointer<QWidget> window = actionWindow();
    whenFinished<std::optional<DisplayDiffResult>>(
        this, workingCopy_->coordinator().displayDiff(entry, favoring, cached),
        [self, details, generation, entry, window](QFuture<std::optional<DisplayDiffResult>>& done) {
            if (!self || self->presentGeneration_ != generation) {
                qCDebug(log::workingCopyEditor, "canceled display action: presentDetails(for:favoringSide:)");
                return;
            }
            ++self->presentGeneration_; // the progress placeholder is no longer wanted
            performDisplayAction(
                window, "presentDetails(for:favoringSide:)",
                [entry](const std::exception_ptr& error) {
                    try {
                        std::rethrow_exception(error);
                    } catch (const std::exception& e) {
                        qCCritical(log::workingCopyEditor, "failed to show details for entry %s: %s",
                                   entry.view.description().c_str(), e.what());
                    } catch (...) {
                    }
                },
                [&] {
                    // Read inside the display action, because result() rethrows an error of the
                    // computation.
                    const auto result = done.result();
                    if (!details) {
                        return;
                    }
                    // No result shows the empty placeholder, and new content is presented in full.
                    // If the content matches the digest, just the header is renewed and the file
                    // pane brought back, which also removes a progress placeholder.
                    if (!result) {
                        details->present(std::nullopt);
                    } else if (const auto* diff = result->uncachedContent()) {
                        details->present(*diff);
                    } else if (const auto* info = result->contentMatchesCache()) {
                        details->showPresentedFile(*info);
                    }
                });
        });
}

// Descends from the root items, taking at each level the row whose path begins the wanted one. For
// "A.glyphspackage/fontinfo.plist" it first takes the row of the package, then the file among its
// children. Virtual rows are passed over. If a level has no match, it returns false and leaves
// tree and selection alone.
bool WorkingCopyEditor::selectPath(const RelativeFilePath& path) {
    if (!workingCopy_) {
        return false;
    }
    std::vector<std::shared_ptr<StatusItem>> chain;
    const WorkingCopy::Items* level = &workingCopy_->rootStatusItems();
    for (;;) {
        std::shared_ptr<StatusItem> match;
        for (const auto& item : *level) {
            const auto* system = item->entry().view.asSystem();
            if (system &&
                path.startsWith(system->handle(StatusArea::workingTree), FilePathCompareOptions::unicodeEquality)) {
                match = item;
                break;
            }
        }
        if (!match) {
            return false;
        }
        chain.push_back(match);
        if (match->entry().view.asSystem()->handle(StatusArea::workingTree) == path) {
            break;
        }
        level = match->content().asListing();
        if (!level) {
            return false;
        }
    }
    // The chain is complete at this point, so folders are opened only for a path that has a row.
    for (const auto& item : chain) {
        tree_->expand(model_->indexOf(item.get()));
    }
    const auto index = model_->indexOf(chain.back().get());
    // The search ran over the unfiltered tree, so the row may exist but be hidden by the filter.
    if (!index.isValid()) {
        return false;
    }
    tree_->selectionModel()->select(
        QItemSelection(index, model_->index(index.row(), StatusTreeModel::fileColumn, index.parent())),
        QItemSelectionModel::ClearAndSelect);
    return true;
}

// Selects the row for a path, document, glyph or layer and says whether one was found.
// allowsFallback matters for a glyph in a package whose own file has no row: its document is then
// selected instead.
bool WorkingCopyEditor::select(const Scope& scope, bool allowsFallback) {
    if (!workingCopy_) {
        return false;
    }
    const GitCoordinator& coordinator = workingCopy_->coordinator();
    const auto documentPath = [&](const host::GSDocument& document) -> std::optional<RelativeFilePath> {
        // A document that has not been saved to a file has no path to look for.
        if (!document.fileURL()) {
            return std::nullopt;
        }
        return coordinator.relativeFilePath(document.fileURL()->string());
    };
    const auto selectDocument = [&](const host::GSDocument& document) {
        const auto path = documentPath(document);
        if (!path) {
            return false;
        }
        // A package is selected by its font-info file first: that is where its own changes are.
        if (path->describes(WellKnownFileType::glyphspackage) && selectPath(path->appending("fontinfo.plist"))) {
            return true;
        }
        return selectPath(*path);
    };
    const auto selectGlyph = [&](const host::GSGlyph& glyph) {
        // Goes from the glyph through font and session to the document; a missing link ends in
        // false.
        const auto font = glyph.font();
        const auto session = font ? core::sessionOfFont(*font) : nullptr;
        const auto document = session ? session->document() : nullptr;
        const auto path = document ? documentPath(*document) : std::nullopt;
        if (!path) {
            return false;
        }
        // In a font kept as a single file the glyph has no row of its own, so the document is
        // selected whatever allowsFallback says.
        if (!path->describes(WellKnownFileType::glyphspackage)) {
            return selectDocument(*document);
        }
        const auto name = glyph.name();
        if (!name || name->empty()) {
            return false;
        }
        // The host's file name is one path component; anything else finds no row.
        const auto glyphFile = RelativeFilePath::checked(host::glyphFileNameForName(*name));
        // For the package "A.glyphspackage" and the file name "a.glyph" this looks for
        // "A.glyphspackage/glyphs/a.glyph". The test for one component keeps a name with a
        // separator from pointing into another folder.
        if (glyphFile && glyphFile->components().size() == 1 &&
            selectPath(path->appending("glyphs").appending(glyphFile->string()))) {
            return true;
        }
        return allowsFallback && selectDocument(*document);
    };
    return std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, RelativeFilePath>) {
                return selectPath(value);
            } else if constexpr (std::is_same_v<T, std::shared_ptr<host::GSDocument>>) {
                return value && selectDocument(*value);
            } else if constexpr (std::is_same_v<T, std::shared_ptr<host::GSGlyph>>) {
                return value && selectGlyph(*value);
            } else {
                const auto glyph = value ? value->glyph() : nullptr;
                return glyph && selectGlyph(*glyph);
            }
        },
        scope.value);
}

// MARK: Commands of the selected document

std::shared_ptr<host::GSDocument> WorkingCopyEditor::selectedFontDocument() const {
    // Needs exactly one selected row with a file of its own. Save and Font Info are enabled and
    // carried out through this same lookup.
    const auto selected = selectedItems();
    if (selected.size() != 1 || !workingCopy_) {
        return nullptr;
    }
    const auto* system = selected.front()->entry().view.asSystem();
    if (!system) {
        return nullptr;
    }
    return core::fontDocument(
        workingCopy_->coordinator().workingTree().appending(system->handle(StatusArea::workingTree)));
}

host::GSWindowController* WorkingCopyEditor::selectedWindowController() const {
    const auto document = selectedFontDocument();
    const auto font = document ? document->font() : nullptr;
    return font ? OpenDocuments::windowController(*font) : nullptr;
}

// Save needs an open document, Font Info also a window for its font. Other named actions are
// enabled, an empty name is not.
bool WorkingCopyEditor::validateMenuItem(std::string_view action) const {
    if (action.empty()) {
        return false;
    }
    if (action == "saveDocument:") {
        return selectedFontDocument() != nullptr;
    }
    if (action == "showFontInfo:") {
        return selectedWindowController() != nullptr;
    }
    return true;
}

// Has to run whenever the selection, the rows or the open documents change, since these decide
// which document the two commands reach.
void WorkingCopyEditor::validateCommands() {
    for (auto* item : {saveDocumentAction_, showFontInfoAction_}) {
        item->setEnabled(validateMenuItem(item->property("action").toString().toStdString()));
    }
}

void WorkingCopyEditor::saveDocument() {
    // Looks the document up again, as it may have closed since the action was enabled.
    if (const auto document = selectedFontDocument()) {
        performDisplayAction(actionWindow(), "saveDocument:", {}, [&] { document->save(); });
    }
}

void WorkingCopyEditor::showFontInfo() {
    if (auto* window = selectedWindowController()) {
        window->showFontInfoWindowWithTabSelected(0);
    }
}

void WorkingCopyEditor::openGlyphsInNewTab(
    const std::vector<std::pair<std::shared_ptr<host::GSDocument>, std::shared_ptr<host::GSGlyph>>>& glyphs) {
    // Groups glyphs by document in a list, which keeps the order of first appearance: (D1, a),
    // (D2, b), (D1, c) gives D1 with a and c, then D2 with b. Each group opens as one tab. The
    // plain pointers stay valid because the argument holds the documents.
    std::vector<std::pair<host::GSDocument*, std::vector<std::shared_ptr<host::GSGlyph>>>> groups;
    for (const auto& [document, glyph] : glyphs) {
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&, &document = document](const auto& g) { return g.first == document.get(); });
        if (group == groups.end()) {
            group = groups.insert(groups.end(), {document.get(), {}});
        }
        group->second.push_back(glyph);
    }
    for (const auto& [document, group] : groups) {
        const auto font = document ? document->font() : nullptr;
        auto* window = font ? OpenDocuments::windowController(*font) : nullptr;
        if (!window) {
            continue; // its window was closed after the menu opened
        }
        window->addTabWithGlyphs(group);
        window->activateWindow();
        window->raise();
    }
}

void WorkingCopyEditor::openGlyphInFontView(const std::shared_ptr<host::GSGlyph>& glyph) {
    const auto font = glyph ? glyph->font() : nullptr;
    auto* window = font ? OpenDocuments::windowController(*font) : nullptr;
    // The window can close between opening the menu and choosing the item.
    if (!window) {
        systemBeep();
        return;
    }
    window->showGlyphInFontView(*glyph);
    window->activateWindow();
    window->raise();
}

// Opens the font info of the first document that still has a window and stops there, even if
// several were selected.
void WorkingCopyEditor::openFontInfoWindow(const std::vector<std::shared_ptr<host::GSDocument>>& documents) {
    for (const auto& document : documents) {
        const auto font = document ? document->font() : nullptr;
        if (auto* window = font ? OpenDocuments::windowController(*font) : nullptr) {
            window->showFontInfoWindowWithTabSelected(0);
            return;
        }
    }
}

// MARK: Context menu

QMenu* WorkingCopyEditor::contextMenu(const QModelIndex& clicked) {
    // One menu is reused, so the earlier actions go first. The submenu for applications belongs to
    // the editor and survives the clearing.
    itemActionsMenu_->clear();
    if (!clicked.isValid() || !workingCopy_) {
        return itemActionsMenu_;
    }
    std::vector<std::shared_ptr<StatusItem>> items;
    // A click on a selected row acts on the whole selection. A click elsewhere acts on that row
    // alone and leaves the selection as it is.
    if (tree_->selectionModel()->isRowSelected(clicked.row(), clicked.parent())) {
        items = selectedItems();
    } else if (auto item = model_->item(clicked)) {
        items.push_back(std::move(item));
    }
    const AbsoluteFilePath& workingTree = workingCopy_->coordinator().workingTree();
    std::vector<FileActions::ContextElement> elements;
    std::vector<std::pair<std::shared_ptr<host::GSDocument>, std::shared_ptr<host::GSGlyph>>> glyphs;
    std::vector<std::shared_ptr<host::GSDocument>> fontInfoDocuments;
    for (const auto& item : items) {
        auto element = FileActions::ContextElement::make(item->entry(), workingTree);
        if (element.workingTreeFile) {
            // Open glyphs and documents are resolved while the menu is built and then held by the
            // actions, so choosing an item later needs no second lookup.
            if (auto glyph = OpenDocuments::openGlyph(*element.workingTreeFile)) {
                element.resolvesToGlyph = true;
                glyphs.emplace_back(std::move(glyph->document), std::move(glyph->glyph));
            }
            if (auto document = OpenDocuments::openFontInfoDocument(*element.workingTreeFile)) {
                element.isOpenFontInfo = true;
                fontInfoDocuments.push_back(std::move(document));
            }
        }
        // A font package or UFO opens as one document.
        element.isFilePackage =
            element.handleFilePath && (element.handleFilePath->describes(WellKnownFileType::glyphspackage) ||
                                       element.handleFilePath->describes(WellKnownFileType::ufo));
        elements.push_back(std::move(element));
    }
    // The two lists can differ in length: opening and revealing need a file in the working tree,
    // while copying a path needs just the row's path.
    QStringList files;
    std::vector<AbsoluteFilePath> handles;
    for (const auto& element : elements) {
        if (element.workingTreeFile) {
            files << QString::fromStdString(element.workingTreeFile->string());
        }
        if (element.handleFilePath) {
            handles.push_back(workingTree.appending(*element.handleFilePath));
        }
    }
    for (const auto& section : FileActions::contextMenu(elements)) {
        if (!itemActionsMenu_->isEmpty()) {
            itemActionsMenu_->addSeparator();
        }
        for (const auto& item : section) {
            QAction* action = nullptr;
            // An enabled item becomes the submenu and takes no trigger of its own; a disabled one
            // falls through to a plain, greyed action. The file list must be set here, because
            // fillAppMenu() reads it when the submenu opens.
            if (item.action == FileActions::Action::openWith && item.enabled) {
                action = itemActionsMenu_->addAction(item.title);
                action->setMenu(appMenu_);
                appMenu_->representedObject = files;
                continue;
            }
            action = itemActionsMenu_->addAction(item.title);
            action->setEnabled(item.enabled);
            switch (item.action) {
            case FileActions::Action::openGlyphsInNewTab:
                connect(action, &QAction::triggered, this, [this, glyphs] { openGlyphsInNewTab(glyphs); });
                break;
            case FileActions::Action::openGlyphInFontView:
                // front() is evaluated while the menu is built, so this action requires that at
                // least one selected row resolved to a glyph.
                connect(action, &QAction::triggered, this,
                        [this, glyph = glyphs.front().second] { openGlyphInFontView(glyph); });
                break;
            case FileActions::Action::openFontInfoWindow:
                connect(action, &QAction::triggered, this,
                        [this, fontInfoDocuments] { openFontInfoWindow(fontInfoDocuments); });
                break;
            case FileActions::Action::openFiles:
                connect(action, &QAction::triggered, this, [this, files] { openFiles(files); });
                break;
            case FileActions::Action::showInFinder:
                connect(action, &QAction::triggered, this, [files] {
                    QList<QUrl> urls;
                    for (const auto& file : files) {
                        urls << QUrl::fromLocalFile(file);
                    }
                    Workspace::shared().activateFileViewerSelecting(urls);
                });
                break;
            case FileActions::Action::copyPath:
                connect(action, &QAction::triggered, this,
                        [handles] { QGuiApplication::clipboard()->setText(FileActions::copiedPaths(handles)); });
                break;
            default:
                break;
            }
        }
    }
    return itemActionsMenu_;
}

void WorkingCopyEditor::openFiles(const QStringList& files) {
    QStringList opened;
    QList<QUrl> revealed;
    for (const auto& file : files) {
        // Files from a repository are never run as programs by a default action: they are shown instead.
        if (OpenWith::isRunnable(file)) {
            revealed << QUrl::fromLocalFile(file);
        } else {
            opened << file;
        }
    }
    std::map<QString, DesktopApplication> applications;
    const auto groups =
        FileActions::groupByDefaultApplication(opened, [&](const QString& file) -> std::optional<QString> {
            // Besides naming the group, the callback remembers the application under its desktop
            // file, which is the key used for launching below.
            const auto application = DesktopApplications::defaultForType(OpenWith::mimeType(file));
            if (!application) {
                return std::nullopt;
            }
            applications.insert_or_assign(application->desktopFile, *application);
            return application->desktopFile;
        });
    // Without a grouping it beeps and stops before anything is revealed or launched, so the
    // request is not carried out by halves.
    if (!groups) {
        systemBeep();
        return;
    }
    if (!revealed.isEmpty()) {
        Workspace::shared().activateFileViewerSelecting(revealed);
    }
    for (const auto& [desktopFile, group] : *groups) {
        // at() relies on the group keys being the desktop files that the callback returned.
        DesktopApplications::launch(applications.at(desktopFile), group);
    }
}

void WorkingCopyEditor::fillAppMenu(QMenu* menu, const QStringList& files) {
    menu->clear();
    if (files.isEmpty()) {
        return;
    }
    // The applications that open every file, the common default first.
    std::vector<DesktopApplication> common;
    std::optional<DesktopApplication> sharedDefault;
    bool defaultsAgree = true;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString type = OpenWith::mimeType(files[i]);
        auto apps = DesktopApplications::forType(type);
        const auto fileDefault = DesktopApplications::defaultForType(type);
        if (i == 0) {
            common = std::move(apps);
            sharedDefault = fileDefault;
        } else {
            // Keeps the applications that also open this file. If the first file has A, B and C
            // and the second B and C, B and C remain.
            std::erase_if(common,
                          [&](const auto& app) { return std::find(apps.begin(), apps.end(), app) == apps.end(); });
            // A file without a default agrees only with others that have none; one that differs is
            // enough to give up the shared default.
            defaultsAgree = defaultsAgree && fileDefault == sharedDefault;
        }
    }
    std::optional<DesktopApplication> chosenDefault = defaultsAgree ? sharedDefault : std::nullopt;
    // When the defaults differ or are missing, the common application with the smallest desktop
    // file name takes the first place. This gives the same choice each time, whatever order the
    // lookup returned.
    if (!chosenDefault && !common.empty()) {
        chosenDefault = *std::min_element(common.begin(), common.end(),
                                          [](const auto& a, const auto& b) { return a.desktopFile < b.desktopFile; });
    }
    const auto addItem = [&](const DesktopApplication& app, bool showsVersion, bool isDefault) {
        QString title = app.name;
        if (showsVersion && app.version) {
            title +=
                strings::workingCopyText("app-title.qualifier.version").replace(QStringLiteral("%@"), *app.version);
        }
        if (isDefault) {
            title += strings::workingCopyText("app-title.qualifier.default");
        }
        auto* action = menu->addAction(title);
        action->setToolTip(app.desktopFile);
        // Application and files are captured by copy, since the locals here are gone when the item
        // is chosen.
        connect(action, &QAction::triggered, this, [app, files] { DesktopApplications::launch(app, files); });
    };
    if (chosenDefault) {
        addItem(*chosenDefault, false, true);
        menu->addSeparator();
    }
    // The chosen application already stands at the top, so it is taken out to avoid listing it
    // twice.
    std::erase_if(common, [&](const auto& app) { return chosenDefault && app == *chosenDefault; });
    // The loop below finds applications of the same name by comparing neighbours, so the list has
    // to be sorted by name first.
    std::stable_sort(common.begin(), common.end(), [](const auto& a, const auto& b) {
        return displayNameLess(a.name.toStdString(), b.name.toStdString());
    });
    for (std::size_t i = 0; i < common.size();) {
        // Finds the run of equal names from i up to end. For Edit, Glyph, Glyph, View the runs are
        // 0 to 1, 1 to 3 and 3 to 4; the run of two is the one whose titles carry a version to
        // tell the entries apart.
        std::size_t end = i;
        while (end < common.size() && common[end].name == common[i].name) {
            ++end;
        }
        std::stable_sort(common.begin() + std::ptrdiff_t(i), common.begin() + std::ptrdiff_t(end),
                         [](const auto& a, const auto& b) {
                             return a.version && b.version &&
                                    FileActions::isVersionString(b.version->toStdString(), a.version->toStdString());
                         });
        for (std::size_t k = i; k < end; ++k) {
            addItem(common[k], end - i > 1, false);
        }
        i = end;
    }
    menu->addSeparator();
    auto* other = menu->addAction(strings::text(strings::workingCopyFileActions(), "open-with-other-app"));
    connect(other, &QAction::triggered, this, [this, files] {
        const QString message =
            files.size() == 1
                ? strings::text(strings::workingCopyFileActions(), "choose-app-to-open-file.title")
                      .replace(QStringLiteral("%@"), QFileInfo(files.front()).fileName())
                : strings::text(strings::workingCopyFileActions(), "choose-app-to-open-file[multiple].title");
        const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
        // The dialog starts in the last of the standard application folders, or in its own default
        // place when there is none.
        const QString chosen =
            QFileDialog::getOpenFileName(this, message, folders.isEmpty() ? QString() : folders.last());
        if (chosen.isEmpty()) {
            return;
        }
        // An application the user picked explicitly: a desktop entry as the desktop starts it, a program directly.
        if (chosen.endsWith(QStringLiteral(".desktop"))) {
            const auto application = DesktopApplications::atFile(chosen);
            // An entry that cannot be read and a launch that fails both end in a beep.
            if (!application || !DesktopApplications::launch(*application, files)) {
                systemBeep();
            }
        } else {
            QProcess::startDetached(chosen, files);
        }
    });
}

} // namespace quorvel
