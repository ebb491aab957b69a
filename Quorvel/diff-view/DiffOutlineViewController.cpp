/*
 * Shows a diff tree as an outline with a breadcrumb and an action menu, and turns ticks on its
 * rows into writes to the git index. present() picks the staging to show, waiting for the index
 * blob if need be, and finishPresenting() hands tree and staging to the model, opens changed rows
 * and fits the columns. A tick changes the tree first; writeStagingStateToIndex() then chooses
 * between a whole-file operation and a partial write, and an outside change takes the tick back.
 * Writes finish in continuations that can outlive the view, so they hold it through a QPointer.
 */
#include "Quorvel/diff-view/DiffOutlineViewController.hpp"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Quorvel/coordinator/FutureCallback.hpp"
#include "Quorvel/coordinator/GitCoordinator.hpp"
#include "Quorvel/diff-view/DiffItemIcons.hpp"
#include "Quorvel/diff-view/DiffItemMappings.hpp"
#include "Quorvel/diff-view/DiffViewStrings.hpp"
#include "Quorvel/model/GlyphChangeStamp.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/platform/BackgroundThreads.hpp"
#include "Quorvel/ui-kit/ActionErrorDisplay.hpp"
#include "Quorvel/ui-kit/Assets.hpp"
#include "Quorvel/ui-kit/Beep.hpp"
#include "Quorvel/ui-kit/breadcrumb/BreadcrumbControl.hpp"
#include "diff-tree/StagingWalks.hpp"
#include "foundation/HashedLogValue.hpp"
#include "git/Index.hpp"
#include "git/Repository.hpp"

// The threshold is info, so the debug message in addIndex stays silent unless the category is
// turned up by a logging rule.
Q_LOGGING_CATEGORY(diffViewLog, "org.quorvel.Quorvel.DiffView", QtInfoMsg)
Q_LOGGING_CATEGORY(diffOutlineLog, "org.quorvel.Quorvel.DiffOutlineViewController", QtInfoMsg)

namespace quorvel {

using Status = DiffItem::Status;
using Item = DiffOutlineViewController::Item;
using diff_view_strings::outlineDiff;
using diff_view_strings::text;

namespace {

// A virtual entry stands for a file derived from another one, so the path of its base file is
// taken; otherwise the system path is. The result is a reference, and the index operations below
// copy it because they go on after the current call.
const RelativeFilePath& relativeFilePath(const StagingPresentation& staging) {
    const auto& view = staging.info.statusEntry.view;
    const git::StatusPath& path = view.asVirtual() ? view.asVirtual()->baseFilePath : *view.asSystem();
    return path.handle(git::StatusArea::workingTree);
}

// The digest of the file as it lies in the working tree, looked up by its full path. Without it
// staged paths can be neither looked up nor stored, so both callers check for an empty result.
std::optional<SHA1Hash> workingTreeSHA1(const StagingPresentation& staging) {
    return staging.info.digest.workingTreeSHA1(staging.coordinator->workingTree().appending(relativeFilePath(staging)));
}

// The set holds plain pointers: the vector passed in must keep the items alive for as long as the
// set is used. An item listed twice counts once.
DiffItem::ItemSet itemSet(const std::vector<Item>& items) {
    DiffItem::ItemSet set;
    for (const auto& item : items) {
        set.insert(item.get());
    }
    return set;
}

/// A 16 × 16 copy of an image with its own pixels in one colour.
QIcon tinted(const QImage& base, const QColor& color) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The aspect ratio is kept and the image centred: 32 × 16 pixels become 16 × 8, drawn at (0,
    // 4).
    const QSizeF size = QSizeF(base.size()).scaled(16, 16, Qt::KeepAspectRatio);
    painter.drawImage(QRectF((16 - size.width()) / 2, (16 - size.height()) / 2, size.width(), size.height()), base);
    // SourceAtop colours what is already drawn and keeps its alpha, so the transparent
    // surroundings stay transparent. With the default mode the fill would give a plain square.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(image.rect(), color);
    // Painting has to end before the image is converted to a pixmap.
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

QColor statusColor(Status status) {
    using Assets::ColorName;
    switch (status) {
    case Status::equal:
        return Assets::color(ColorName::statusUnchanged, false);
    case Status::added:
        return Assets::color(ColorName::statusAdded, false);
    case Status::deleted:
        return Assets::color(ColorName::statusDeleted, false);
    // Leaves the switch for the return below it, so that the function ends in a colour on every
    // path.
    case Status::modified:
        break;
    }
    return Assets::color(ColorName::statusModified, false);
}

// Hands the tree to the pool when its parent deletes it.
class TreeRelease final : public QObject {
public:
    TreeRelease(std::shared_ptr<DiffItem> tree, QObject* parent) : QObject(parent), tree_(std::move(tree)) {}
    TreeRelease(const TreeRelease&) = delete;
    TreeRelease& operator=(const TreeRelease&) = delete;
    // The task's closure takes over the reference. If it is the last one, the tree is freed where
    // the closure is destroyed and not in this destructor.
    ~TreeRelease() override {
        (void)qt::runInBackground(BackgroundPool::parsing, [tree = std::move(tree_)] {});
    }

private:
    std::shared_ptr<DiffItem> tree_;
};

} // namespace

DiffOutlineViewController::DiffOutlineViewController(QWidget* parent)
    : DiffOutlineViewController(Preferences::shared(), parent) {}

// The model, the view, the button and the menu become children of this widget, which deletes them;
// the raw pointers own nothing.
DiffOutlineViewController::DiffOutlineViewController(Preferences& preferences, QWidget* parent)
    : QWidget(parent), model_(new DiffOutlineModel(this)), outlineView_(new DiffOutlineView(this)),
      actionButton_(new QToolButton(this)), actionMenu_(new QMenu(this)) {
    setUp(preferences);
}

DiffOutlineViewController::~DiffOutlineViewController() {
    // A tree as large as a font takes many milliseconds to free. The rows, menus and breadcrumb that point into it
    // go with the other children, and a child made last goes after them and lets go of the tree on the pool.
    if (auto tree = model_->rootItem()) {
        new TreeRelease(std::move(tree), this);
    }
}

// MARK: Set-up

void DiffOutlineViewController::setUp(Preferences& preferences) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(12, 2, 12, 2);

    // The callbacks answer, in this order, the children offered below an item, the items offered
    // beside it, the path that leads to it, an unused predicate, its title and its icon.
    auto delegate = std::make_shared<BreadcrumbDelegate<Item>>(
        [this](const std::optional<Item>& item) {
            std::vector<Item> kept;
            for (auto& child : model_->childItems(item ? *item : nullptr)) {
                const auto move = child->move();
                // Unchanged children are left out unless they take part in a move. The source side
                // of a move is left out as well, so that a moved item is offered once, at its
                // target.
                if ((child->status() == Status::equal && !child->moveSide()) ||
                    (move && move->side == DeltaSide::source)) {
                    continue;
                }
                kept.push_back(std::move(child));
            }
            return kept;
        },
        [](const BreadcrumbDelegate<Item>& delegate, const Item& item) -> std::vector<Item> {
            if (!item) {
                return {};
            }
            const auto parent = item->parent();
            // The root has no siblings and stands alone.
            if (!parent) {
                return {item};
            }
            // The parent is the root here. Asking without an item reaches the model as a null
            // item, which gives the top items it presents; these need not be the root's own
            // children.
            if (!parent->parent()) {
                return delegate.children(std::nullopt);
            }
            return delegate.children(parent);
        },
        [this](const Item& item) -> std::vector<Item> {
            if (!item) {
                return {};
            }
            std::vector<Item> path;
            QModelIndex index = model_->indexOf(*item);
            if (!index.isValid()) {
                // An item in a collapsed part: from the nearest shown ancestor on.
                path.push_back(item);
                for (auto parent = item->parent(); parent && !index.isValid(); parent = parent->parent()) {
                    index = model_->indexOf(*parent);
                }
                if (index.isValid()) {
                    index = index.parent();
                }
            }
            // Parents are put in front, so the path reads from the top level down. The walk ends
            // at the invalid parent of a top-level row.
            for (; index.isValid(); index = index.parent()) {
                path.insert(path.begin(), model_->item(index));
            }
            // The path has to end in the very item asked for, also when no row was found or the
            // row's item is another object.
            if (path.empty() || path.back() != item) {
                path.push_back(item);
            }
            return path;
        },
        std::function<bool(const Item&)>{},
        [this](const Item& item) { return item ? model_->keyCellDescription(*item).text() : QString(); },
        [this](const Item& item) -> std::optional<QIcon> {
            if (!item) {
                return std::nullopt;
            }
            QImage base;
            const auto* environment = model_->environment();
            if (environment && environment->mappings) {
                // Icons are matched by the item's path. A provider gets an empty user info when
                // the context has none, so it can take a reference without a check.
                if (auto provider = environment->mappings->icons.match(item->path()); provider && *provider) {
                    const DiffUserInfo empty;
                    base = (*provider)(*item,
                                       environment->itemContext.userInfo ? *environment->itemContext.userInfo : empty);
                }
            }
            // Reached without an environment, without a matching provider and when the provider
            // gave a null image. An item whose symbolic path ends in an index gets the index icon,
            // any other the key icon.
            if (base.isNull()) {
                const auto symbolic = item->symbolicPath();
                base = Icons::symbolIcon(!symbolic.empty() && symbolic.back().isIndex() ? "DiffItemTypeIndex"
                                                                                        : "DiffItemTypeKey");
            }
            return tinted(base, statusColor(item->status()));
        });
    breadcrumb_ = new BreadcrumbControl<Item>(nullptr, std::nullopt, delegate, this);
    // refreshSelection raises the flag while it sets the breadcrumb from the outline's selection.
    // Without the check that change would come back here and replace a multiple selection by the
    // one item the breadcrumb shows.
    breadcrumb_->onSelectedItemChanged([this](const Item& item) {
        if (!isUpdatingBreadcrumb_ && item) {
            showItem(item);
        }
    });
    bar->addWidget(breadcrumb_, 1);

    actionButton_->setText(text(outlineDiff(), "actions.button", "Actions"));
    actionButton_->setPopupMode(QToolButton::InstantPopup);
    actionButton_->setMenu(actionMenu_);
    // Stays off until refreshSelection finds selected rows.
    actionButton_->setEnabled(false);
    // The menu is built anew each time it opens, because its entries and their enabled states
    // depend on the selection and the staging at that moment.
    connect(actionMenu_, &QMenu::aboutToShow, this, [this] {
        actionMenu_->clear();
        if (rootDiffItem()) {
            fillMenu(*actionMenu_, selectedItems());
        }
    });
    bar->addWidget(actionButton_);
    layout->addLayout(bar);
    layout->addWidget(outlineView_, 1);

    // setHeaderLabel casts the header to this class without a check, so no other kind of header
    // may be set on this view.
    outlineView_->setHeader(new DiffOutlineHeaderView(outlineView_));
    // Setting the model gives the view a new selection model. The connection to selectionChanged
    // further down must therefore come after this line and would be lost if the model were set
    // again.
    outlineView_->setModel(model_);
    outlineView_->setItemDelegate(new DiffOutlineCellDelegate(outlineView_));
    outlineView_->setItemDelegateForColumn(DiffOutlineModel::keyColumn, new DiffOutlineKeyDelegate(outlineView_));
    outlineView_->setItemDelegateForColumn(DiffOutlineModel::valueColumn,
                                           new DiffOutlineValueDelegate(outlineView_, model_));
    // The disclosure triangles and the indentation belong to the key column; the status column stays narrow.
    outlineView_->setTreePosition(DiffOutlineModel::keyColumn);
    // The default minimum of the style could be wider than the status column's 16 points.
    outlineView_->header()->setMinimumSectionSize(0);
    // The values fill the view, or are as wide as they need and scroll: never cut.
    outlineView_->header()->setStretchLastSection(false);
    // Resizes of the viewport arrive in eventFilter, which shares out the width again.
    outlineView_->viewport()->installEventFilter(this);
    // The columns fit the rows in sight: measuring every shown row of a large font cost the GUI thread a frame.
    // Rows opened or closed together are measured once; rows scrolled into sight widen the columns, never narrow
    // them, so that the columns stand still while the designer scrolls back.
    outlineView_->header()->setResizeContentsPrecision(0);
    // With an interval of zero the fit runs once control is back in the event loop, so a burst of
    // signals ends in one measurement.
    columnFit_.setSingleShot(true);
    columnFit_.setInterval(0);
    connect(&columnFit_, &QTimer::timeout, this, [this] {
        fitColumns(onlyWidening_);
        onlyWidening_ = false;
    });
    // From here on the name means this lambda, which hides the method; the timer's callback above
    // was written before it and calls the method.
    const auto fitColumns = [this](bool widening) {
        // A pending fit stays a widening one only while every request for it is. A scroll alone
        // finds the timer idle and gives true; a collapse followed by a scroll finds it active
        // with the flag false and stays false, so the columns may still narrow.
        onlyWidening_ = widening && (onlyWidening_ || !columnFit_.isActive());
        columnFit_.start();
    };
    // Opening or closing rows may narrow the columns again, scrolling may not.
    connect(outlineView_, &QTreeView::expanded, this, [fitColumns] { fitColumns(false); });
    connect(outlineView_, &QTreeView::collapsed, this, [fitColumns] { fitColumns(false); });
    connect(outlineView_->verticalScrollBar(), &QScrollBar::valueChanged, this, [fitColumns] { fitColumns(true); });
    outlineView_->header()->setSectionResizeMode(DiffOutlineModel::statusColumn, QHeaderView::Fixed);
    // The width without staging; finishPresenting sets 40 when the presentation has staging.
    outlineView_->setColumnWidth(DiffOutlineModel::statusColumn, 16);
    // A starting width until the first fit measures the keys.
    outlineView_->setColumnWidth(DiffOutlineModel::keyColumn, 200);
    outlineView_->setKeyPressHandler([this](QKeyEvent* event) { return handleKeyPress(event); });
    connect(outlineView_, &QWidget::customContextMenuRequested, this, &DiffOutlineViewController::showContextMenu);
    connect(outlineView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DiffOutlineViewController::refreshSelection);
    model_->setToggleHandler([this](DiffItem& item, bool stage) {
        // Taken before the tick changes the tree: these are the paths that are put back if the
        // index write is refused.
        auto before = item.root()->stagedPaths();
        item.updateStagingState(stage, false);
        // Comes before the write, so that what the stamps change in the tree is written with it.
        stampsFollowStaging({item.shared_from_this()});
        model_->stagingDidChange();
        writeStagingStateToIndex(std::move(before));
    });
    model_->setValueColumnTitle(text(outlineDiff(), "table.column.before-and-after.title", "Before/After"));

    // Commands with key equivalents, reached while the outline has the focus.
    const auto command = [this](QKeySequence keys, void (DiffOutlineViewController::*perform)()) {
        auto* action = new QAction(this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, perform);
        addAction(action);
    };
    command(QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Right),
            &DiffOutlineViewController::expandDirectChildrenOfSelectedRows);
    command(QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Left),
            &DiffOutlineViewController::collapseDirectChildrenOfSelectedRows);
    command(QKeySequence(Qt::CTRL | Qt::Key_Up), &DiffOutlineViewController::selectNextRowOnSameLevelAboveSelectedRow);
    command(QKeySequence(Qt::CTRL | Qt::Key_Down),
            &DiffOutlineViewController::selectNextRowOnSameLevelBelowSelectedRow);

    // The tree's own indentation takes whole points, so a size of 12.5 becomes 12 there, while the
    // value column gets the unrounded size.
    const auto indentSize = [this, &preferences](double size) {
        outlineView_->setIndentation(static_cast<int>(size));
        outlineView_->setValueIndentation(size, preferences.outlineDiffIndentValue());
    };
    indentSize(preferences.outlineDiffIndentSize());
    connect(&preferences, &Preferences::outlineDiffIndentSizeDidChange, this, indentSize);
    // The size is read from the preferences when the signal arrives, since the signal carries the
    // new indent value alone.
    connect(&preferences, &Preferences::outlineDiffIndentValueDidChange, this,
            [this, &preferences](OutlineDiffItemIndentation value) {
                outlineView_->setValueIndentation(preferences.outlineDiffIndentSize(), value);
            });
    outlineView_->setValueIndentation(preferences.outlineDiffIndentSize(), preferences.outlineDiffIndentValue());
    outlineView_->setRowHeight(preferences.outlineDiffRowHeight());
    connect(&preferences, &Preferences::outlineDiffRowHeightDidChange, this,
            [this](double height) { outlineView_->setRowHeight(height); });
}

std::shared_ptr<DiffItem> DiffOutlineViewController::placeholderItem() const {
    return nullptr;
}

// MARK: Presenting

void DiffOutlineViewController::present(std::shared_ptr<const OutlinePresentation> presentation,
                                        std::shared_ptr<DiffItem> root, TopDiffItems topItems, bool scrollToTop) {
    // Returns without touching the rows when there is no tree. The same happens below when the top
    // items give no common status. Neither case advances the generation, so a presentation still
    // waiting for its staging can go on.
    if (!root) {
        return;
    }
    std::vector<Status> statuses;
    for (const auto& item : topItems.itemSet()) {
        if (item) {
            statuses.push_back(item->status());
        }
    }
    // Reduces the statuses of the top items to the one that decides the header's label.
    const auto status = DiffItem::combining(statuses);
    if (!status) {
        return;
    }
    // A presentation waiting for its staging gives way to a later one.
    const auto generation = ++presentGeneration_;
    // Only a partly staged file (xy) needs its staged paths looked up. For the other kinds the
    // entry's status is enough, and the rows are shown at once without paths.
    if (!presentation || !presentation->staging ||
        presentation->staging->info.statusEntry.status.kind() != git::StagingStatus::Case::xy) {
        finishPresenting(std::move(presentation), std::move(root), std::move(topItems), scrollToTop, *status,
                         std::nullopt);
        return;
    }
    const StagingPresentation& staging = *presentation->staging;
    const auto sha1 = workingTreeSHA1(staging);
    if (!sha1) {
        qCCritical(diffViewLog, "expected SHA-1 working tree digest for file %s; new staging paths cannot be saved",
                   log::hashed(relativeFilePath(staging).string()).c_str());
        setHeaderLabel(*status);
        isStagingUnknown_ = false;
        return;
    }
    auto staged = staging.coordinator->partialStagingAsync(staging.info.statusEntry, root, *sha1);
    // An answer that is already there is shown in this call, so the rows need not wait for a turn
    // of the event loop.
    if (staged.isFinished()) {
        finishPresenting(std::move(presentation), std::move(root), std::move(topItems), scrollToTop, *status,
                         staged.result());
        return;
    }
    // Read from the index blob: the rows shown so far stay until it has answered.
    using Staged = std::optional<std::vector<DiffItem::Path>>;
    // The application is the context, so the continuation can run after the view is gone; the
    // QPointer and the generation are captured to find that out. It is mutable because it moves
    // its captures on.
    whenFinished<Staged>(qApp, std::move(staged),
                         [self = QPointer(this), generation, presentation = std::move(presentation),
                          root = std::move(root), topItems = std::move(topItems), scrollToTop,
                          status = *status](QFuture<Staged>& done) mutable {
                             // A view gone or presenting another tree by now drops the answer.
                             if (self && generation == self->presentGeneration_ && !done.isCanceled()) {
                                 self->finishPresenting(std::move(presentation), std::move(root), std::move(topItems),
                                                        scrollToTop, status, done.result());
                             }
                         });
}

void DiffOutlineViewController::setHeaderLabel(Status status) {
    // The cast relies on the header installed in setUp.
    auto* header = static_cast<DiffOutlineHeaderView*>(outlineView_->header());
    switch (status) {
    case Status::added:
        header->setLabel(DiffOutlineHeaderView::Label::added);
        // The header paints its own titles by the label and falls back to the model's title when
        // the column is too narrow for them, so the two are changed together.
        model_->setValueColumnTitle(text(outlineDiff(), "table.column.added.title", "Added"));
        break;
    case Status::deleted:
        header->setLabel(DiffOutlineHeaderView::Label::deleted);
        model_->setValueColumnTitle(text(outlineDiff(), "table.column.deleted.title", "Deleted"));
        break;
    case Status::modified:
    // An unchanged tree also has two sides to show, so it shares the header of a modified one.
    case Status::equal:
        header->setLabel(DiffOutlineHeaderView::Label::modified);
        model_->setValueColumnTitle(text(outlineDiff(), "table.column.before-and-after.title", "Before/After"));
        break;
    }
}

// The common end of both ways through present(). The staging goes into the tree before the model
// gets it, the rows are opened before the columns are measured, and the previous tree is released
// last.
void DiffOutlineViewController::finishPresenting(std::shared_ptr<const OutlinePresentation> presentation,
                                                 std::shared_ptr<DiffItem> root, TopDiffItems topItems,
                                                 bool scrollToTop, Status status,
                                                 const std::optional<std::vector<DiffItem::Path>>& staged) {
    setHeaderLabel(status);
    isStagingUnknown_ = false;
    if (presentation && presentation->staging) {
        const StagingPresentation& staging = *presentation->staging;
        // No paths for a partly staged file means that the view cannot tell which rows are staged.
        if (!staged && staging.info.statusEntry.status.kind() == git::StagingStatus::Case::xy) {
            qCWarning(diffViewLog, "staging of %s cannot be shown; the index is left as it is",
                      log::hashed(relativeFilePath(staging).string()).c_str());
        }
        // The flag makes writeStagingStateToIndex refuse a partial write or a reset, which would
        // overwrite staging the view does not know. Staging the whole tree clears it.
        isStagingUnknown_ = !GitCoordinator::restoreStagingState(*root, staging.info.statusEntry, staged);
    }

    // Has to be worked out before the presentation is moved into the model two lines below.
    const auto width = presentation && presentation->staging ? 40 : 16;
    // Keeps the old tree alive across the change of model, so that it is not freed in the middle
    // of it on this thread.
    auto previous = model_->rootItem();
    model_->present(std::move(presentation), std::move(root), std::move(topItems));
    outlineView_->setColumnWidth(DiffOutlineModel::statusColumn, width);
    // Goes before the fit, because the widths depend on which rows are shown.
    expandChangedItems(model_->rootItem());
    // Opening the rows started the timer through the expanded signal. The fit below covers them,
    // so the pending one is dropped together with its flag.
    columnFit_.stop();
    onlyWidening_ = false;
    // A view presented while hidden has no height yet: it measures the rows the window can hold.
    fitColumns(false, window()->height());
    if (scrollToTop) {
        outlineView_->scrollToTop();
    }
    // The selection belongs to the rows just replaced, so the button, the breadcrumb and the
    // listeners are brought up to date.
    refreshSelection();
    // The rows and the breadcrumb have let go of the previous tree by now. Its other holders may have let go before
    // (the visual view does, when this presentation waited for its staging): the last reference then goes here.
    qt::releaseInBackground(BackgroundPool::parsing, std::move(previous));
}

// Measures both content columns and then shares out the width. A `sight` taller than the viewport
// asks for rows beyond those visible now.
void DiffOutlineViewController::fitColumns(bool onlyWidening, int sight) {
    const int shown = outlineView_->viewport()->height();
    // With a viewport 100 points high, a sight of 900 and rows of 24 this gives 900 / 24 + 1 = 38
    // rows. Zero tells the header to measure the visible rows alone. The maximum guards the
    // division against a row height of zero.
    const int rows = sight > shown ? sight / std::max(1, outlineView_->rowHeight()) + 1 : 0;
    outlineView_->header()->setResizeContentsPrecision(rows);
    measureKeyColumn(onlyWidening);
    measureValueColumn(onlyWidening);
    // Back to the visible rows, so that a later measurement outside this method does not pay for
    // the larger number.
    outlineView_->header()->setResizeContentsPrecision(0);
    // eventFilter compares a new height with this one to see whether unmeasured rows came into
    // sight.
    measuredHeight_ = std::max(shown, sight);
    shareColumnWidths();
}

// Qt resizes the column to its contents and the width is read back. That width is provisional:
// shareColumnWidths sets the final one, while keyContentWidth_ keeps what the keys asked for.
void DiffOutlineViewController::measureKeyColumn(bool onlyWidening) {
    outlineView_->resizeColumnToContents(DiffOutlineModel::keyColumn);
    const int measured = outlineView_->columnWidth(DiffOutlineModel::keyColumn);
    // After 180 points a measurement of 150 leaves 180 when only widening, and gives 150
    // otherwise.
    keyContentWidth_ = onlyWidening ? std::max(keyContentWidth_, measured) : measured;
}

// Unlike the key column, this one is measured without being resized. The widest source and target
// are collected separately, since they may stand in different rows.
void DiffOutlineViewController::measureValueColumn(bool onlyWidening) {
    DiffOutlineView::ValueSides sides;
    // A negative answer counts as no width.
    int measured = std::max(0, outlineView_->contentWidth(DiffOutlineModel::valueColumn, &sides));
    if (onlyWidening) {
        const auto& before = outlineView_->valueSides();
        // Each side grows on its own, so a wide target scrolled into sight does not undo the width
        // of an earlier source.
        sides = {std::max(sides.source, before.source), std::max(sides.target, before.target)};
    }
    // The widest source and the widest target side by side; no row needs both of them as wide.
    if (sides.source + sides.target > 0) {
        // A widest source of 100.5 and a widest target of 60 need 100.5 + 8 + 60 = 168.5, rounded
        // up to 169, even when no single row is wider than 140.
        measured = std::max(measured, int(std::ceil(sides.source + DiffOutlineView::valueSidesGap + sides.target)));
    }
    // The cells and their halves are laid out by these sides, so they are stored along with the
    // width that was computed from them.
    outlineView_->setValueSides(sides);
    valueContentWidth_ = onlyWidening ? std::max(valueContentWidth_, measured) : measured;
}

// Works from the widths measured last and measures nothing itself, which keeps it cheap enough to
// run on a resize.
void DiffOutlineViewController::shareColumnWidths() {
    // A value cut at the view's edge cannot be read without scrolling; a long key elided still says which item it
    // is. So the keys give way first, down to a narrowest width; the values scroll only below it.
    constexpr int narrowest = 120;
    // A view not shown yet has no laid-out viewport; it shares again when it is.
    const int shown = outlineView_->isVisible() ? outlineView_->viewport()->width() : width();
    const int room = shown - outlineView_->columnWidth(DiffOutlineModel::statusColumn);
    // With 584 points of room and keys asking for 200, values of 450 leave the keys 134; values of
    // 500 would leave 84, so the keys stop at 120 and the view scrolls; values of 100 let the keys
    // have their full 200. The lower bound is capped by the keys' own width because std::clamp
    // needs it no greater than the upper one.
    const int keys = std::clamp(room - valueContentWidth_, std::min(narrowest, keyContentWidth_), keyContentWidth_);
    outlineView_->setColumnWidth(DiffOutlineModel::keyColumn, std::max(0, keys));
    // The values get all the room the keys leave, or their full width when that is more.
    outlineView_->setColumnWidth(DiffOutlineModel::valueColumn, std::max(room - keys, valueContentWidth_));
}

// Watches the viewport without consuming its events: the base class gives the answer, so the view
// still handles the resize itself. The viewport already has its new size when the event arrives.
bool DiffOutlineViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == outlineView_->viewport() && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        if (resize->size().height() > measuredHeight_) {
            // Rows came into sight that no fit measured: the view grew.
            fitColumns(true);
        } else {
            // A view that became narrower, wider or lower shows no unmeasured rows, so sharing the
            // known widths again is enough.
            shareColumnWidths();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Opens the rows that lead to changes, breadth first and within a budget of rows. It works on the
// model's current rows, so the tree must have been presented before.
void DiffOutlineViewController::expandChangedItems(const Item& root) {
    if (!root || root->status() == Status::equal) {
        return;
    }
    // A wholly added or deleted tree with several changed children, or none, stays closed when the
    // top items are transparent.
    if (root->status() != Status::modified && root->changedChildItems().count() != 1 &&
        model_->topItems().asTransparent()) {
        return;
    }
    // Level by level, so that a change of a whole font opens its upper levels and stops there: every shown row
    // costs the view on each layout and paint, on the GUI thread.
    constexpr int shownRowBudget = 300;
    int shown = model_->rowCount(QModelIndex());
    std::vector<QModelIndex> level{QModelIndex()}; // the root is no row: its rows are the top level
    while (!level.empty()) {
        std::vector<QModelIndex> next;
        for (const auto& parent : level) {
            const int count = model_->rowCount(parent);
            for (int row = 0; row < count; ++row) {
                const QModelIndex index = model_->index(row, 0, parent);
                const auto item = model_->item(index);
                if (!item || item->status() == Status::equal) {
                    continue;
                }
                // A modified item is opened whatever it holds. An added or deleted one is opened
                // only when it has exactly one changed child, so that a chain of single entries
                // unfolds down to where it branches.
                if (item->status() != Status::modified && item->changedChildItems().count() != 1) {
                    continue;
                }
                const int children = model_->rowCount(index);
                // With 280 rows shown, an item with 20 children still fits at exactly 300, while
                // one with 25 would make 305. The first that does not fit ends the whole walk;
                // later, smaller siblings are not tried.
                if (shown + children > shownRowBudget) {
                    return;
                }
                shown += children;
                outlineView_->expand(index);
                next.push_back(index);
            }
        }
        // Only the rows just opened are looked into next, so the loop ends when a level opens
        // nothing.
        level = std::move(next);
    }
}

// Brings the ticks in line with a new status of the file without writing to the index: x stages
// the whole tree, y unstages it.
void DiffOutlineViewController::updateRootStagingState(const git::StagingStatus& status) {
    const auto& root = rootDiffItem();
    if (!root) {
        return;
    }
    switch (status.kind()) {
    case git::StagingStatus::Case::x:
        root->updateStagingState(true, false);
        break;
    case git::StagingStatus::Case::y:
        root->updateStagingState(false, false);
        break;
    // The status of a partly staged file does not say which rows are staged, so the ticks are left
    // as they are and the model is not told of a change.
    case git::StagingStatus::Case::xy:
        return;
    }
    model_->stagingDidChange();
}

// MARK: Selection

std::vector<Item> DiffOutlineViewController::selectedItems() const {
    // The selection model lists rows in no order that can be relied on, so they are sorted by
    // their place on screen, top to bottom.
    auto rows = outlineView_->selectionModel()->selectedRows(0);
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        return outlineView_->visualRect(a).top() < outlineView_->visualRect(b).top();
    });
    std::vector<Item> items;
    for (const auto& row : rows) {
        if (auto item = model_->item(row)) {
            items.push_back(std::move(item));
        }
    }
    return items;
}

// Runs on a change of selection and after a presentation. It repaints the viewport because the
// background of a row also depends on whether its neighbours are selected.
void DiffOutlineViewController::refreshSelection() {
    outlineView_->viewport()->update();
    const auto selection = selectedItems();
    actionButton_->setEnabled(!selection.empty());
    // Marks the change of the breadcrumb as coming from here, so that its callback does not select
    // the item in the outline again.
    isUpdatingBreadcrumb_ = true;
    updateBreadcrumb(selection);
    isUpdatingBreadcrumb_ = false;
    std::vector<DiffItem::Path> paths;
    // Without a selection there is nothing to find, and the walk costs the whole tree.
    if (const auto& root = rootDiffItem(); root && !selection.empty()) {
        // No side is given, so the search is not limited to target items as the one in setStaging
        // is.
        for (const auto& handle : staging_walks::containedHandleItems(*root, itemSet(selection), std::nullopt)) {
            paths.push_back(handle->path());
        }
    }
    // Sent with an empty list too, so that listeners can clear what they showed for the last
    // selection.
    Q_EMIT selectedHandlePathsDidChange(paths);
}

void DiffOutlineViewController::updateBreadcrumb(const std::vector<Item>& selection) {
    const QString multiple = QStringLiteral("Multiple Selection");
    const auto set = itemSet(selection);
    // The breadcrumb can show one item, so a selection is represented by the nearest item that
    // contains all of it.
    auto ancestor = DiffItem::lowestCommonAncestor(set, DeltaSide::target);
    Item presented;
    std::optional<QString> label;
    // The root has no parent and no row, so it is not shown as the common ancestor.
    if (ancestor && ancestor->parent()) {
        const auto move = ancestor->move();
        // The source of a move is replaced by its counterpart, because the breadcrumb's lists
        // leave sources out.
        presented = move && move->side == DeltaSide::source ? move->counterpart : ancestor;
        // Two selected siblings show their parent followed by the label. A parent selected
        // together with its child shows the parent without it, as the ancestor is itself part of
        // the selection.
        if (selection.size() >= 2 && !set.contains(ancestor.get())) {
            label = multiple;
        }
    } else if (selection.size() > 1) {
        label = multiple;
    }
    breadcrumb_->setSelectedItem(presented);
    breadcrumb_->setTerminalLabel(label);
}

// Selects the item and scrolls to it, opening its ancestors if the model has no row for it yet.
// Answers false for a null item and for one that gets no row even then.
bool DiffOutlineViewController::showItem(const Item& item) {
    if (!item) {
        return false;
    }
    QModelIndex index = model_->indexOf(*item);
    if (!index.isValid()) {
        std::vector<Item> ancestors;
        for (auto parent = item->parent(); parent; parent = parent->parent()) {
            ancestors.push_back(parent);
        }
        // The ancestors were gathered from the nearest up, so they are walked backwards: an outer
        // row must be open before the one inside it can be found. The root has no valid index and
        // is passed over.
        for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
            const QModelIndex ancestor = model_->indexOf(**it);
            if (ancestor.isValid()) {
                outlineView_->expand(ancestor);
                // The count is not used. The model is asked for the rows below this ancestor
                // before the next, deeper one is looked up.
                model_->rowCount(ancestor);
            }
        }
        index = model_->indexOf(*item);
    }
    if (!index.isValid()) {
        return false;
    }
    outlineView_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The current row is what the arrow keys start from. It is moved without an update, so the
    // selection made in the line above stays.
    outlineView_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    outlineView_->scrollTo(index);
    return true;
}

// MARK: Staging

void DiffOutlineViewController::writeStagingStateToIndex(std::vector<DiffItem::Path> before) {
    // Expects the tree to hold the new staging already, with `before` being the staged paths from
    // before the change. Wholly staged, partly staged and unstaged trees each take their own way
    // to the index.
    const auto& root = rootDiffItem();
    if (!root) {
        return;
    }
    if (!presentation() || !presentation()->staging) {
        qCCritical(diffOutlineLog, "cannot edit index outside staging presentation; ignoring staging update");
        return;
    }
    // A wholly staged tree needs no partial text: the file is added as it is, or removed from the
    // index if it was deleted. The outcome no longer depends on the earlier staging, so the
    // unknown state ends here.
    if (root->isStaged()) {
        isStagingUnknown_ = false;
        runWholeFileOperation(root->status() == Status::deleted ? WholeFileOperation::remove : WholeFileOperation::add,
                              std::move(before));
    } else if (isStagingUnknown_) {
        // Writing this tree would drop the staging the index holds and the view cannot show.
        root->stage({});
        // The ticks were just cleared in the tree, so the rows have to show that the change was
        // not accepted.
        model_->stagingDidChange();
        const auto path = relativeFilePath(*presentation()->staging);
        // The error is thrown inside the action, so it takes the same way as the errors of the
        // index writes below.
        performDisplayAction(window(), "addIndex(partiallyStagedRootItem:staging:)", {},
                             [&] { throw GitCoordinator::UnknownStagingError(path); });
    } else if (root->containsStagedDescendants()) {
        addIndex(root, std::move(before));
    } else {
        // Nothing is staged any more, so the file's index entry is reset.
        runWholeFileOperation(WholeFileOperation::reset, std::move(before));
    }
}

void DiffOutlineViewController::setStaging(const std::vector<Item>& items, bool staged) {
    const auto& root = rootDiffItem();
    if (!root) {
        systemBeep();
        return;
    }
    // Walks that follow the staging and the ticked rows: a whole-tree walk of a large font costs a frame.
    auto before = root->stagedPaths();
    // Rows are reduced to the target-side handles they contain, since the staging is set on those;
    // a selected parent therefore stages everything found below it.
    const auto handles = staging_walks::containedHandleItems(*root, itemSet(items), DeltaSide::target);
    for (const auto& handle : handles) {
        handle->updateStagingState(staged, false);
    }
    // Must run before the write, which reads the staged paths from the tree.
    stampsFollowStaging(handles);
    model_->stagingDidChange();
    writeStagingStateToIndex(std::move(before));
}

// The stamps are adjusted relative to the base location of the environment; without an environment
// there is none and the staging stays as set.
void DiffOutlineViewController::stampsFollowStaging(const std::vector<Item>& handles) {
    if (const auto* environment = this->environment()) {
        GlyphChangeStamp::followStaging(handles, environment->baseLocation);
    }
}

void DiffOutlineViewController::toggleStagingOfSelectedItems() {
    if (!rootDiffItem()) {
        return;
    }
    const auto selection = selectedItems();
    // One changed row that is not wholly staged is enough to stage them all. With one row staged
    // and one not, the first press stages both and the second unstages both. Unchanged rows have
    // no say.
    const bool stage = std::any_of(selection.begin(), selection.end(), [](const Item& item) {
        return item->status() != Status::equal && !item->isStaged();
    });
    setStaging(selection, stage);
}

// Answers true when the press was consumed. Space is taken only while staging is presented;
// otherwise it goes on to the outline's default handling.
bool DiffOutlineViewController::handleKeyPress(QKeyEvent* event) {
    const bool isSpace = event->text() == QStringLiteral(" ") || event->key() == Qt::Key_Space;
    // Any modifier (the keypad flag aside) makes it another command.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (!presentation() || !presentation()->staging || !isSpace || modifiers != Qt::NoModifier) {
        return false;
    }
    toggleStagingOfSelectedItems();
    return true;
}

// Puts the earlier ticks back after a refused write. Another tree may have been presented while
// the write ran; it brought its own staging, so nothing is touched unless the tree is the same
// object.
void DiffOutlineViewController::takeBackRefusedStaging(const std::shared_ptr<DiffItem>& root,
                                                       const std::vector<DiffItem::Path>& before) {
    if (root && rootDiffItem() == root) {
        root->stage(before);
        model_->stagingDidChange();
    }
}

void DiffOutlineViewController::runWholeFileOperation(WholeFileOperation operation,
                                                      std::vector<DiffItem::Path> before) {
    // A copy, because another presentation may replace this one before the operation has finished.
    const StagingPresentation staging = *presentation()->staging;
    const RelativeFilePath path = relativeFilePath(staging);
    // The values set here are those for adding; the other two operations replace them in the
    // switch.
    git::Index::Action action = git::Index::Action::addBlob();
    const char* name = "addToIndex(staging:)";
    const char* failure = "adding to index at %s failed: %s";
    const QLoggingCategory* category = &diffViewLog();
    switch (operation) {
    case WholeFileOperation::add:
        break;
    case WholeFileOperation::remove:
        action = git::Index::Action::remove(false);
        name = "removeFromIndex(staging:)";
        failure = "removing from index at %s failed: %s";
        break;
    case WholeFileOperation::reset:
        action = git::Index::Action::resetBlob();
        name = "resetIndex(staging:)";
        failure = "resetting index at %s failed: %s";
        category = &diffOutlineLog();
        break;
    }
    StagingActions actions;
    actions.total.emplace(path, action);
    actions.rows.push_back(staging.info.statusEntry);
    QPointer<QWidget> window = this->window();
    QPointer<DiffOutlineViewController> self(this);
    // The hashed description is made now, so the continuation can log it without keeping the
    // staging.
    const std::string entry = log::hashed(staging.info.statusEntry.description());
    auto coordinator = staging.coordinator;
    // The application is the context: the continuation holds the coordinator, which must not end inside it.
    auto update = coordinator->updateIndexAsync(std::move(actions));
    // The tree is captured as it is now and later compared with the one presented by then.
    whenFinished<void>(qApp, std::move(update),
                       [coordinator, window, self, name, failure, category, entry, root = rootDiffItem(),
                        before = std::move(before)](QFuture<void>& done) {
                           performDisplayAction(
                               window, name,
                               [&](const std::exception_ptr& error) {
                                   try {
                                       std::rethrow_exception(error);
                                   } catch (const GitCoordinator::OutsideChangeError& thrown) {
                                       qCWarning((*category), failure, entry.c_str(), thrown.what());
                                       if (self) {
                                           self->takeBackRefusedStaging(root, before);
                                       }
                                   } catch (const std::exception& thrown) {
                                       qCCritical((*category), failure, entry.c_str(), thrown.what());
                                   } catch (...) {
                                       qCCritical((*category), failure, entry.c_str(), "unknown error");
                                   }
                               },
                               [&] { done.waitForFinished(); });
                           // Sent after success and failure alike, so that whoever waits for the
                           // end of the write is released.
                           if (self) {
                               Q_EMIT self->indexWriteDidFinish();
                           }
                       });
}

// Writes a partly staged tree: the coordinator builds the staged text and puts it into the index,
// and the continuation then remembers which paths made it up.
void DiffOutlineViewController::addIndex(const std::shared_ptr<DiffItem>& root, std::vector<DiffItem::Path> before) {
    const StagingPresentation staging = *presentation()->staging;
    const RelativeFilePath path = relativeFilePath(staging);
    qCDebug(diffViewLog, "write staged diff item; file path: %s", log::hashed(path.string()).c_str());
    // One snapshot serves both the write and the cache entry, so the stored paths match the
    // written blob even if more rows are ticked meanwhile.
    std::vector<DiffItem::Path> stagedPaths = root->stagedPaths();
    QPointer<QWidget> window = this->window();
    QPointer<DiffOutlineViewController> self(this);
    auto coordinator = staging.coordinator;
    // The staged text is written off the main thread from the staging as it is now; writes keep their order.
    auto write = coordinator->writeStagedTree(root, stagedPaths, path, staging.info.statusEntry);
    whenFinished<std::optional<git::OID>>(
        qApp, std::move(write),
        [coordinator, window, self, staging, path, root, before = std::move(before),
         stagedPaths = std::move(stagedPaths)](QFuture<std::optional<git::OID>>& done) {
            // The outer optional says whether the write went through without an error, the inner
            // one whether it left an index entry.
            std::optional<std::optional<git::OID>> written;
            performDisplayAction(
                window, "addIndex(partiallyStagedRootItem:staging:)",
                [&](const std::exception_ptr& error) {
                    try {
                        std::rethrow_exception(error);
                    } catch (const GitCoordinator::OutsideChangeError& thrown) {
                        qCWarning(diffViewLog, "partially adding to index at %s refused: %s",
                                  log::hashed(path.string()).c_str(), thrown.what());
                        // If a listener presents a new tree at once, the roots differ and the call
                        // below leaves that tree alone.
                        coordinator->signalStateChange(UpdateScope::commit());
                        if (self) {
                            self->takeBackRefusedStaging(root, before);
                        }
                    } catch (const std::exception& thrown) {
                        qCCritical(diffViewLog, "partially adding to index at %s failed: %s",
                                   log::hashed(path.string()).c_str(), thrown.what());
                    } catch (...) {
                        qCCritical(diffViewLog, "partially adding to index at %s failed",
                                   log::hashed(path.string()).c_str());
                    }
                },
                [&] { written = done.result(); });
            if (written) {
                // The staged paths are stored before the change is announced, so that a presentation made on the
                // announcement finds them.
                const auto sha1 = workingTreeSHA1(staging);
                const auto& oids = staging.info.statusEntry.oid;
                if (!*written) {
                    qCCritical(diffViewLog, "expected index entry after adding blob to index and writing index; new "
                                            "staging paths cannot be saved");
                } else if (!sha1) {
                    qCCritical(diffViewLog,
                               "expected SHA-1 working tree digest for file %s; new staging paths cannot be saved",
                               log::hashed(path.string()).c_str());
                } else if (oids) {
                    // The paths are filed under the contents of all three states: HEAD, the index
                    // entry just written and the working tree. If any of them changes, the digest
                    // no longer matches and the stored paths are not used for it. The number of
                    // paths is passed as the entry's cost.
                    coordinator->diffItemStagingCache().insert(
                        stagedPaths, StagingDigest{oids->handle(git::StatusArea::head), **written, *sha1},
                        static_cast<std::int64_t>(stagedPaths.size()));
                }
                // Announced even when the paths could not be stored, because the index has changed
                // all the same.
                coordinator->signalStateChange(UpdateScope::index());
            }
            if (self) {
                Q_EMIT self->indexWriteDidFinish();
            }
        });
}

// MARK: Menus and commands

std::vector<Item> DiffOutlineViewController::menuSubject(const QModelIndex& clicked) const {
    // A click on a selected row means the whole selection, a click on any other row means that row
    // alone and leaves the selection as it is. Column 0 is tested because the click may fall in
    // any column of the row.
    if (!clicked.isValid()) {
        return {};
    }
    if (outlineView_->selectionModel()->isSelected(clicked.siblingAtColumn(0))) {
        return selectedItems();
    }
    if (auto item = model_->item(clicked)) {
        return {item};
    }
    return {};
}

void DiffOutlineViewController::showContextMenu(const QPoint& position) {
    const QModelIndex clicked = outlineView_->indexAt(position);
    if (!clicked.isValid() || !rootDiffItem()) {
        return;
    }
    QMenu menu(this);
    fillMenu(menu, menuSubject(clicked));
    // A menu without entries is not opened, so no row is highlighted for it.
    if (!menu.isEmpty()) {
        // The highlight marks the clicked row while the menu is open. exec() returns when the menu
        // closes, and only then is the highlight cleared.
        outlineView_->setContextMenuRow(clicked);
        menu.exec(outlineView_->viewport()->mapToGlobal(position));
        outlineView_->setContextMenuRow({});
    }
}

// True as soon as one direct child has children of its own and is closed; deeper levels are not
// looked at.
bool DiffOutlineViewController::canExpandDirectChildren(const std::vector<Item>& items) const {
    for (const auto& item : items) {
        const QModelIndex index = model_->indexOf(*item);
        // The validity is part of the condition because an invalid parent would stand for the top
        // level, and the rows counted would be the wrong ones.
        for (int row = 0; index.isValid() && row < model_->rowCount(index); ++row) {
            const QModelIndex child = model_->index(row, 0, index);
            if (model_->hasChildren(child) && !outlineView_->isExpanded(child)) {
                return true;
            }
        }
    }
    return false;
}

// The counterpart of canExpandDirectChildren: it looks for a direct child that is open. Both can
// be true for the same items.
bool DiffOutlineViewController::canCollapseDirectChildren(const std::vector<Item>& items) const {
    for (const auto& item : items) {
        const QModelIndex index = model_->indexOf(*item);
        for (int row = 0; index.isValid() && row < model_->rowCount(index); ++row) {
            const QModelIndex child = model_->index(row, 0, index);
            if (model_->hasChildren(child) && outlineView_->isExpanded(child)) {
                return true;
            }
        }
    }
    return false;
}

// Serves both the action button and the context menu; the items are fixed when the menu opens and
// copied into its actions.
void DiffOutlineViewController::fillMenu(QMenu& menu, const std::vector<Item>& items) {
    if (items.empty()) {
        return;
    }
    if (presentation() && presentation()->staging) {
        const bool canStage = std::any_of(items.begin(), items.end(), [](const Item& item) {
            return !item->isStaged() && item->status() != Status::equal;
        });
        // A partly staged item counts here through its descendants and above because it is not
        // wholly staged, so both entries are enabled for it.
        const bool canUnstage = std::any_of(items.begin(), items.end(), [](const Item& item) {
            return item->status() != Status::equal && (item->isStaged() || item->containsStagedDescendants());
        });
        QAction* stage = menu.addAction(text(outlineDiff(), "stage.button", "Stage"));
        stage->setEnabled(canStage);
        connect(stage, &QAction::triggered, this, [this, items] { setStaging(items, true); });
        QAction* unstage = menu.addAction(text(outlineDiff(), "unstage.button", "Unstage"));
        unstage->setEnabled(canUnstage);
        connect(unstage, &QAction::triggered, this, [this, items] { setStaging(items, false); });
    }
    // Spares the walks over the children when none of the items has a row with children.
    const bool expandable = std::any_of(items.begin(), items.end(), [this](const Item& item) {
        const QModelIndex index = model_->indexOf(*item);
        return index.isValid() && model_->hasChildren(index);
    });
    const bool canExpand = expandable && canExpandDirectChildren(items);
    const bool canCollapse = expandable && canCollapseDirectChildren(items);
    // The two entries come as a pair: when one is possible the other is shown too, but disabled if
    // it has nothing to do.
    if (canExpand || canCollapse) {
        menu.addSeparator();
        QAction* expand = menu.addAction(text(outlineDiff(), "expand-child-items.button", "Expand Entries"));
        expand->setShortcut(QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Right));
        expand->setEnabled(canExpand);
        connect(expand, &QAction::triggered, this, [this, items] { expandDirectChildren(items); });
        QAction* collapse = menu.addAction(text(outlineDiff(), "collapse-child-items.button", "Collapse Entries"));
        collapse->setShortcut(QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Left));
        collapse->setEnabled(canCollapse);
        connect(collapse, &QAction::triggered, this, [this, items] { collapseDirectChildren(items); });
    }
    addDiscardItem(menu, items);
}

void DiffOutlineViewController::expandDirectChildren(const std::vector<Item>& items) {
    for (const auto& item : items) {
        const QModelIndex index = model_->indexOf(*item);
        // Items without a row in the model at present are passed over.
        if (index.isValid()) {
            outlineView_->expandDirectChildren(index);
        }
    }
}

void DiffOutlineViewController::collapseDirectChildren(const std::vector<Item>& items) {
    for (const auto& item : items) {
        const QModelIndex index = model_->indexOf(*item);
        if (index.isValid()) {
            outlineView_->collapseDirectChildren(index);
        }
    }
}

void DiffOutlineViewController::expandDirectChildrenOfSelectedRows() {
    const auto items = selectedItems();
    // The shortcut works without a menu that could show the command disabled, so a beep tells that
    // there is nothing to open.
    if (!canExpandDirectChildren(items)) {
        systemBeep();
        return;
    }
    expandDirectChildren(items);
}

void DiffOutlineViewController::collapseDirectChildrenOfSelectedRows() {
    const auto items = selectedItems();
    if (!canCollapseDirectChildren(items)) {
        systemBeep();
        return;
    }
    collapseDirectChildren(items);
}

// `step` is the direction, -1 for rows above and 1 for rows below. The search does not stop at the
// end of a parent: with levels 0, 1, 0, 1 and row 1 selected, a step of 1 passes row 2 and finds
// row 3 under the next parent.
bool DiffOutlineViewController::canSelectNextRowOnSameLevel(int step) const {
    const auto selected = outlineView_->selectedRow();
    if (!selected) {
        return false;
    }
    const int level = outlineView_->levelForRow(*selected);
    for (int row = *selected + step; row >= 0 && row < outlineView_->numberOfRows(); row += step) {
        if (outlineView_->levelForRow(row) == level) {
            return true;
        }
    }
    return false;
}

void DiffOutlineViewController::selectNextRowOnSameLevelAboveSelectedRow() {
    outlineView_->selectNextRowOnSameLevelAbove(false);
    // The selection is read again after the move, so that the view scrolls to the row selected
    // now.
    if (auto row = outlineView_->selectedRow()) {
        outlineView_->scrollTo(outlineView_->item(*row));
    }
}

void DiffOutlineViewController::selectNextRowOnSameLevelBelowSelectedRow() {
    outlineView_->selectNextRowOnSameLevelBelow(false);
    if (auto row = outlineView_->selectedRow()) {
        outlineView_->scrollTo(outlineView_->item(*row));
    }
}

} // namespace quorvel
