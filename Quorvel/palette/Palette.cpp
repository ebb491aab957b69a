/*
 * Runs the list of versions in a document's palette: it loads the commits that touched the file,
 * filters and groups them into rows, and turns clicks and menu choices into work on the session.
 * reloadRecords fills the session's list, reloadTable builds the rows from it, and
 * updatePlaceholder then picks the list or a page that says why there is none. Signals from the
 * session and the host are mostly answered in a later turn of the event loop. Coroutines outlive
 * the call that started them, so those that return to the palette hold it by QPointer and test it
 * after waiting.
 */
#include "Quorvel/palette/Palette.hpp"

#include <algorithm>
#include <array>
#include <chrono>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <QCoro/QCoroFuture>

#include "Quorvel/changesets/ChangesetStore.hpp"
#include "Quorvel/changesets/GitChangesetCoordinator.hpp"
#include "Quorvel/comparison/ComparisonTool.hpp"
#include "Quorvel/coordinator/GitCoordinator.hpp"
#include "Quorvel/core/LayerLookups.hpp"
#include "Quorvel/core/Logging.hpp"
#include "Quorvel/core/Session.hpp"
#include "Quorvel/model/DateFormat.hpp"
#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/palette/PaletteRecordCell.hpp"
#include "Quorvel/palette/PaletteStrings.hpp"
#include "Quorvel/palette/PaletteTableModel.hpp"
#include "Quorvel/palette/ProfilePicture.hpp"
#include "Quorvel/palette/ReferencePicker.hpp"
#include "Quorvel/palette/SessionRecordActions.hpp"
#include "Quorvel/platform/AccessibilityDisplay.hpp"
#include "Quorvel/repository-window/Dashboard.hpp"
#include "Quorvel/repository-window/GitUserConfigurationWindowController.hpp"
#include "Quorvel/repository-window/InitializeGitRepositoryView.hpp"
#include "Quorvel/repository-window/RepositoryInitialization.hpp"
#include "Quorvel/restoration/RestorationInfo.hpp"
#include "Quorvel/restoration/RestoreMenuActions.hpp"
#include "Quorvel/ui-kit/ActionErrorDisplay.hpp"
#include "Quorvel/ui-kit/Beep.hpp"
#include "Quorvel/ui-kit/Bundle.hpp"
#include "Quorvel/ui-kit/ExtendedAttributes.hpp"
#include "Quorvel/ui-kit/Fade.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "Quorvel/ui-kit/MenuHelpers.hpp"
#include "Quorvel/ui-kit/PlaceholderView.hpp"
#include "Quorvel/ui-kit/ProductWindowTitle.hpp"
#include "Quorvel/ui-kit/StringTables.hpp"
#include "Quorvel/working-copy/UserAccount.hpp"
#include "foundation/Precondition.hpp"
#include "foundation/WellKnownFileType.hpp"
#include "foundation/WorkPool.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/NotificationCenter.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSEditViewController.hpp"
#include "host/shell/GSWindowController.hpp"

namespace quorvel::palette {

namespace {

using Kind = core::Session::DocumentState::Kind;

// Starts each log line with the session's number, as in "7:", so that the lines of several open
// documents can be told apart.
QString prefix(std::uint64_t id) {
    return QString::number(id) + ":";
}

QString palettetext(std::string_view key) {
    return strings::text(strings::palette(), key);
}

// One hook for the whole process, created on first use and shared by all palettes.
Hook<Palette::ApplicationCommands>& applicationCommands() {
    static Hook<Palette::ApplicationCommands> hook;
    return hook;
}

/// The widest text of a date format over two weeks of samples, in the font.
double widestWidth(std::optional<DateFormat> format, const QFont& font) {
    if (!format) {
        return 0;
    }
    const QFontMetricsF metrics(font);
    const auto now = std::chrono::system_clock::now();
    double widest = 0;
    // 28 samples at steps of 12 hours reach 13.5 days ahead, so each weekday and both halves of
    // the day are measured. A column of this width fits any of these texts without measuring every
    // row.
    for (int sample = 0; sample < 28; ++sample) {
        const auto text = formatDate(now + std::chrono::hours(12 * sample), *format);
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(text)));
    }
    return widest;
}

// The parent may be null for a label that goes into a placeholder page, which adopts it. The page
// code also relies on the word wrap set here to decide how the label is aligned.
QLabel* placeholderLabel(const QString& text, bool isTitle, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    if (isTitle) {
        QFont font = label->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.15);
        label->setFont(font);
    } else {
        label->setForegroundRole(QPalette::PlaceholderText);
    }
    return label;
}

QToolButton* barButton(const QString& text, const QString& toolTip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    return button;
}

/// The glyph and changeset layer key of the window's first selected layer.
ActiveSelection selectionIn(host::GSWindowController* controller, const std::optional<std::filesystem::path>& fileURL) {
    ActiveSelection selection;
    // Without a controller or a selected layer both fields stay empty. A layer without a glyph
    // still gives a layer key, with the name left empty.
    const auto layers = controller ? controller->selectedLayers() : std::vector<std::shared_ptr<host::GSLayer>>{};
    if (!layers.empty() && layers.front()) {
        const auto glyph = layers.front()->parent();
        selection.glyphName = glyph ? glyph->name() : std::nullopt;
        selection.layerID = core::storageLayerName(*layers.front(), fileURL);
    }
    return selection;
}

} // namespace

// MARK: Creation

Palette::Palette(std::shared_ptr<core::Session> session)
    : session_(session ? std::move(session) : core::Session::make()), settingsMenu_(std::make_unique<QMenu>()),
      viewMenu_(std::make_unique<QMenu>()), filterMenu_(std::make_unique<QMenu>()),
      actionsMenu_(std::make_unique<QMenu>()) {
    QUORVEL_ASSERT_MAIN_THREAD();
    // Stands in the menu until updateSettingsMenu has put a finished list in its place.
    settingsMenu_->addAction(palettetext("loading.continuation"));
    presentation_.setViewColorLabelOption(Preferences::shared().paletteColorLabelAnnotation());
    connect(session_.get(), &core::Session::eventDidOccur, this, [this](const core::Session::Event& event) {
        // An opened repository reloads the list, and so does any event whose scope has its lowest
        // bit set: a scope of 3 does, a scope of 2 does not.
        const bool reload =
            event.kind == core::Session::Event::Kind::didOpenRepository || (event.scope.rawValue & 1) != 0;
        if (reload) {
            // Started after the signal has been delivered to all its receivers. The palette is the
            // timer's context, so a palette destroyed before then drops the call.
            QTimer::singleShot(0, this, [this] { startTask(reloadRecords()); });
        }
        // Runs for each event, whether or not it reloads the list.
        keepStoredFilter();
    });
    // These three are filled each time they open. The settings menu is not among them: its content
    // may need a Git read, so updateSettingsMenu prepares it beforehand.
    for (auto* menu : {viewMenu_.get(), filterMenu_.get(), actionsMenu_.get()}) {
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { menuNeedsUpdate(menu); });
        connect(menu, &QMenu::aboutToHide, this, [this, menu] { menuDidClose(menu); });
    }
}

// The subscriptions go first, so that no callback reaches a palette whose widgets are being
// deleted. The accessory view needs its own delete because it may sit in the host's header and not
// under the view. Both pointers clear themselves, so a widget that is already gone is not deleted
// twice.
Palette::~Palette() {
    subscriptions_.clear();
    if (viewport_) {
        viewport_->removeEventFilter(this);
    }
    delete accessoryView_.data();
    delete view_.data();
}

std::string Palette::title() const {
    return palettetext("Quorvel").toStdString();
}

int Palette::currentHeight() const {
    // Clamped on reading as well as on writing, since the stored number may not have come through
    // setCurrentHeight.
    return int(std::clamp<std::uint64_t>(Preferences::shared().paletteHeight(), minimumHeight, maximumHeight));
}

void Palette::setCurrentHeight(std::int64_t height) {
    const auto clamped = std::clamp<std::int64_t>(height, minimumHeight, maximumHeight);
    UserDefaults::standard().setValue(
        QString::fromUtf8(keys::paletteHeight.data(), qsizetype(keys::paletteHeight.size())), qlonglong(clamped));
    // Sent on each call, even if clamping left the height as it was.
    Q_EMIT heightDidChange();
}

HookInstallation Palette::installApplicationCommands(std::shared_ptr<ApplicationCommands> commands) {
    return applicationCommands().install(std::move(commands));
}

void Palette::applicationCommand(std::string_view command) {
    // Without installed commands, as when no application has registered any, the user hears a beep
    // instead of nothing happening.
    if (const auto commands = applicationCommands().get()) {
        commands->perform(command);
    } else {
        systemBeep();
    }
}

std::string Palette::filterAttributeName() {
    return std::string(bundleIdentifier) + ".paletteFilterSetting";
}

// The palette is the context of the empty continuation only. Destroying it does not stop the
// coroutine, so a task must guard its own use of the palette.
void Palette::startTask(QCoro::Task<void> task) {
    QCoro::connect(std::move(task), this, [] {});
}

std::optional<std::filesystem::path> Palette::documentFileURL() const {
    const auto document = session_->document();
    return document ? document->fileURL() : std::nullopt;
}

void Palette::setWindowController(host::GSWindowController* controller) {
    QUORVEL_ASSERT_MAIN_THREAD();
    host::GSPaletteView::setWindowController(controller);
    auto* document = controller ? controller->document() : nullptr;
    // With no document the earlier link stays as it is.
    if (!document) {
        return;
    }
    // Linked first, because restoreStoredFilter asks the session for the document's file.
    session_->link(document->shared_from_this());
    restoreStoredFilter();
    startTask(updateSettingsMenu());
}

void Palette::restoreStoredFilter() {
    const auto fileURL = documentFileURL();
    if (!fileURL) {
        return;
    }
    try {
        const auto bytes = getExtendedAttribute(filterAttributeName(), fileURL->c_str());
        const QByteArray raw(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        // Decoding turns an invalid byte into U+FFFD, which encodes back as the three bytes EF BF
        // BD. The result then no longer begins with the bytes that were read, and the value is
        // ignored.
        if (!QString::fromUtf8(raw).toUtf8().startsWith(raw)) {
            return; // not UTF-8
        }
        // Text that names no known setting leaves the filter alone. A known one goes through the
        // same path as a choice in the menu, so it also refreshes the active selection and queues
        // a rebuild of the table.
        if (const auto setting = filterSettingFromText(std::string_view(raw.constData(), std::size_t(raw.size())))) {
            applyFilterSetting(*setting, *fileURL);
        }
    } catch (const std::exception&) {
        // No stored filter (or none readable): the filter stays.
    }
}

// Puts the attribute back on a file that lacks it, for instance after the file was written anew,
// while this palette still filters. No filter is stored as no attribute, so FilterSetting::none
// needs no work. A read that succeeds ends the method, and a read that throws leads on to the
// write.
void Palette::keepStoredFilter() {
    const auto fileURL = documentFileURL();
    if (!fileURL || filterSetting_ == FilterSetting::none) {
        return;
    }
    try {
        (void)getExtendedAttribute(filterAttributeName(), fileURL->c_str());
        return; // stored, by this palette or by another program since: it stays
    } catch (const std::exception&) {
    }
    try {
        const auto text = textForm(filterSetting_);
        setExtendedAttribute(std::vector<std::uint8_t>(text.begin(), text.end()), filterAttributeName(),
                             fileURL->c_str());
    } catch (const std::exception&) {
        // A file system without extended attributes: the setting applies to this palette only.
    }
}

// MARK: The view

QWidget* Palette::theView() {
    // Built on first request. Until then the widget pointers are null, which is why methods that
    // can be called earlier test view_, model_ or tableView_ first.
    if (!view_) {
        viewDidLoad();
    }
    return view_;
}

// The order matters: connectActions and subscribe use the buttons, the list and its cell without
// testing them, so these are made first. updatePlaceholder closes the setup, as it needs the
// model, the pages and the hint label.
void Palette::viewDidLoad() {
    QUORVEL_ASSERT_MAIN_THREAD();
    auto* view = new QWidget();
    view_ = view;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    makeAccessoryView(view);
    // Lets eventFilter see when the host shows the view or gives it another parent, which is when
    // the header buttons have to move.
    view->installEventFilter(this);
    stack_ = new QStackedWidget(view);
    makeRecordList();
    makePlaceholderPages();
    layout->addWidget(stack_, 1);
    filterWaitingLabel_ = placeholderLabel({}, false, view);
    filterWaitingLabel_->setObjectName(QStringLiteral("QuorvelFilterWaiting"));
    filterWaitingLabel_->setContentsMargins(6, 2, 6, 2);
    filterWaitingLabel_->hide();
    layout->addWidget(filterWaitingLabel_);
    layout->addLayout(makeButtonBar(view));
    connectActions();
    subscribe();
    updatePlaceholder();
}

void Palette::makeAccessoryView(QWidget* view) {
    // Activity, repository window and settings: they go into the host's palette header when the view appears,
    // so that the list gets the palette's whole height but its button bar.
    accessoryView_ = new QWidget(view);
    auto* accessory = new QHBoxLayout(accessoryView_);
    accessory->setContentsMargins(0, 2, 6, 0);
    accessory->setSpacing(2);
    progressIndicator_ = new SpinningProgressIndicator(accessoryView_);
    progressIndicator_->setFixedSize(16, 16);
    progressIndicator_->hide();
    accessory->addWidget(progressIndicator_);
    dashboardButton_ = barButton(QStringLiteral("\u25eb"), strings::text(strings::actions(), "show-repository.button"),
                                 accessoryView_);
    dashboardButton_->setFixedSize(22, 16);
    accessory->addWidget(dashboardButton_);
    settingsButton_ = barButton(QStringLiteral("\u2026"), palettetext("settings.button.continuation"), accessoryView_);
    settingsButton_->setFixedSize(16, 16);
    accessory->addWidget(settingsButton_);
    // Stays hidden until viewDidAppear has found a header to place it in.
    accessoryView_->hide();
}

void Palette::makeRecordList() {
    tableView_ = new QListView(stack_);
    tableView_->setObjectName(QStringLiteral("QuorvelRecordColumn"));
    tableView_->setFocusPolicy(Qt::NoFocus);
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows differ in height with their wrapped text, so the list must measure each one instead of
    // taking the first row's size for all.
    tableView_->setUniformItemSizes(false);
    tableView_->setResizeMode(QListView::Adjust);
    tableView_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tableView_->setContextMenuPolicy(Qt::CustomContextMenu);
    tableView_->setFrameShape(QFrame::NoFrame);
    model_ = new PaletteTableModel(tableView_);
    tableView_->setModel(model_);
    cell_ = new PaletteRecordCell(session_, presentation_, tableView_);
    tableView_->setItemDelegate(cell_);
    viewport_ = tableView_->viewport();
    // Resizes of the viewport give the rows the width they wrap to, and eventFilter passes it on.
    viewport_->installEventFilter(this);
    // Must be the first page of the stack: updatePlaceholder shows index 0 for the table.
    stack_->addWidget(tableView_);
}

// The pages must be added in the order of the Presentation values, because updatePlaceholder shows
// the page at int(result) + 1, the table being page 0. A page added or moved here needs the same
// change there. The labels come without a parent, and the page takes them over.
void Palette::makePlaceholderPages() {
    const auto page = [&](std::initializer_list<QWidget*> widgets) {
        auto* tab = new QWidget(stack_);
        auto* column = new QVBoxLayout(tab);
        column->addStretch(1);
        for (auto* widget : widgets) {
            widget->setParent(tab);
            // A wrapping label takes the page's width, so that the layout gives it the height of its lines there;
            // centred at its preferred width it got the height of other lines and was cut.
            const bool wraps = qobject_cast<QLabel*>(widget) && static_cast<QLabel*>(widget)->wordWrap();
            column->addWidget(widget, 0, wraps ? Qt::Alignment() : Qt::AlignHCenter);
        }
        column->addStretch(1);
        stack_->addWidget(tab);
    };
    page({placeholderLabel(palettetext("placeholder.no-file.title"), true, nullptr),
          placeholderLabel(palettetext("placeholder.no-file.description"), false, nullptr)});
    setUpRepositoryButton_ = new QPushButton(palettetext("placeholder.no-repository.button.title"));
    page({placeholderLabel(palettetext("placeholder.no-repository.title"), true, nullptr),
          placeholderLabel(palettetext("placeholder.no-repository.description"), false, nullptr),
          setUpRepositoryButton_});
    page({placeholderLabel(palettetext("placeholder.no-versions.title"), true, nullptr),
          placeholderLabel(palettetext("placeholder.no-versions.description"), false, nullptr)});
    indexingProgress_ = new QProgressBar();
    // A range from 0 to 0 makes Qt show a busy bar, until the first progress report brings a
    // total.
    indexingProgress_->setRange(0, 0);
    indexingProgress_->setTextVisible(false);
    page({indexingProgress_, placeholderLabel(palettetext("filter.indexing.title"), false, nullptr)});
    noFilterMatchesLabel_ = placeholderLabel({}, false, nullptr);
    page({noFilterMatchesLabel_});
    showErrorReportButton_ = new QPushButton(palettetext("placeholder.error.button.title"));
    page({placeholderLabel(palettetext("placeholder.error.title"), true, nullptr), showErrorReportButton_});
    page({placeholderLabel(palettetext("loading.continuation"), false, nullptr)});
}

// Returned without a parent; adding it to the view's layout gives it one. The scroll button starts
// hidden until the selected row leaves the visible part, and the actions button starts disabled
// until a row is selected.
QHBoxLayout* Palette::makeButtonBar(QWidget* view) {
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(6, 0, 6, 2);
    plusButton_ = barButton(QStringLiteral("+"), palettetext("create-version.button.tooltip"), view);
    scrollButton_ = barButton(QStringLiteral("\u2316"), palettetext("scroll-to-selected-version.button.tooltip"), view);
    scrollButton_->hide();
    viewButton_ = barButton(palettetext("view-options.button"), palettetext("view-options.button.tooltip"), view);
    filterButton_ =
        barButton(palettetext("filter-versions.button"), palettetext("filter-versions.button.tooltip"), view);
    actionsButton_ = barButton(palettetext("actions.button.tooltip"), palettetext("actions.button.tooltip"), view);
    actionsButton_->setEnabled(false);
    bar->addWidget(plusButton_);
    bar->addWidget(scrollButton_);
    bar->addStretch(1);
    bar->addWidget(viewButton_);
    bar->addWidget(filterButton_);
    bar->addWidget(actionsButton_);
    return bar;
}

void Palette::connectActions() {
    // Opens the menu along the lower edge of its button. popup returns at once, and the menu's
    // aboutToShow signal fills it before it appears.
    const auto popUp = [](QMenu* menu, QWidget* sender) {
        menu->popup(sender->mapToGlobal(QPoint(0, sender->height())));
    };
    connect(viewButton_, &QToolButton::pressed, this, [this, popUp] { popUp(viewMenu_.get(), viewButton_); });
    connect(filterButton_, &QToolButton::pressed, this, [this, popUp] { popUp(filterMenu_.get(), filterButton_); });
    connect(actionsButton_, &QToolButton::pressed, this, [this, popUp] {
        // Forgets any row from an earlier right click, so that buildActionsMenu falls back on the
        // active version.
        clickedRow_ = -1;
        popUp(actionsMenu_.get(), actionsButton_);
    });
    connect(settingsButton_, &QToolButton::pressed, this,
            [this, popUp] { popUp(settingsMenu_.get(), settingsButton_); });
    connect(dashboardButton_, &QToolButton::clicked, this, [this] { showDashboard(); });
    connect(plusButton_, &QToolButton::clicked, this, [this] { showDashboardWithContext(); });
    connect(setUpRepositoryButton_, &QPushButton::clicked, this, [this] { initializeRepository(); });
    connect(showErrorReportButton_, &QPushButton::clicked, this, [this] { presentErrorReport(); });
    connect(scrollButton_, &QToolButton::clicked, this, [this] { scrollToSelectedRecord(); });
    connect(tableView_, &QListView::clicked, this, [this] { tableViewDidSelectRow(); });
    connect(tableView_, &QListView::activated, this, [this] { tableViewDidSelectRow(); });
    connect(tableView_, &QListView::customContextMenuRequested, this, [this](const QPoint& point) {
        // A click below the last row gives an invalid index, whose row is -1, and then the active
        // version is used as well. The row has to be set before popup, which builds the menu.
        clickedRow_ = tableView_->indexAt(point).row();
        cell_->setContextMenuRow(clickedRow_);
        tableView_->viewport()->update();
        actionsMenu_->popup(tableView_->viewport()->mapToGlobal(point));
    });
    connect(actionsMenu_.get(), &QMenu::aboutToHide, this, [this] {
        // Takes the mark of the right-clicked row away again, however the menu was closed.
        cell_->setContextMenuRow(std::nullopt);
        tableView_->viewport()->update();
    });
    connect(tableView_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { updateScrollToSelectedRecordButton(); });
}

void Palette::subscribe() {
    host::NotificationCenter::defaultCenter().addObserver(
        std::string(host::GSUpdateInterface), this, [this](const host::Notification&) { updateActiveGlyphAndLayer(); });
    subscriptions_.push_back(session_->status()->subscribe([this](const core::Status::State& state) {
        // Only the latest change within 100 ms counts. If work starts at 0 ms and ends at 40 ms,
        // the timer at 100 ms finds a newer generation and does nothing, and the one at 140 ms
        // reports idle: the indicator never flickers for short work.
        const auto generation = ++activityGeneration_;
        QTimer::singleShot(100, this, [this, generation, busy = !state.isIdle()] {
            if (generation == activityGeneration_) {
                activityDidChange(busy);
            }
        });
    }));
    // One of the signals comes before the change, so the state is read in a later turn, when the
    // new one is in place.
    const auto stateChanged = [this] { QTimer::singleShot(0, this, [this] { documentStateDidChange(); }); };
    connect(session_.get(), &core::Session::documentStateWillChange, this, stateChanged);
    connect(session_.get(), &core::Session::coordinatorDidChange, this, stateChanged);
    // Another repository, or none: the rows of the one left behind go with its versions (after the placeholder
    // and the buttons have followed the new state).
    connect(session_.get(), &core::Session::coordinatorDidChange, this, [this] {
        // Reset at once and not in the timer, so that the placeholder queued before it already
        // says "loading" and not "no versions" for the new repository.
        didLoadRecords_ = false;
        didAnswerFirstLoad_ = false;
        QTimer::singleShot(0, this, [this] { reloadTable(); });
    });
    // Brings the view in line with the state the session has now, since no signal may follow.
    stateChanged();
    subscriptions_.push_back(session_->activeVersion().subscribe([this](const std::optional<core::Version>& version) {
        std::optional<Record::ID> id;
        if (version) {
            // The id is copied out, because the reference to the version need not last until the
            // timer runs.
            id = version->record.id();
        }
        QTimer::singleShot(0, this, [this, id] {
            if (!model_) {
                return;
            }
            // A version that the list does not show, perhaps because the filter hides it, clears
            // the selection, so that no other row passes for the active one.
            if (id && model_->rowOf(*id) >= 0) {
                selectRecord(id);
            } else {
                tableView_->selectionModel()->clearSelection();
            }
        });
    }));
    // Each setting triggers as little as it needs. Grouping changes the rows themselves, so the
    // table is built again. The record format and the date settings change the column widths as
    // well as the layout. Spacing, line limit and picture size need the layout alone.
    auto& preferences = Preferences::shared();
    connect(&preferences, &Preferences::paletteGroupingDidChange, this, [this] { reloadTable(); });
    connect(&preferences, &Preferences::paletteRecordFormatDidChange, this, [this] {
        updateTablePresentation();
        tableView_->doItemsLayout();
    });
    connect(&preferences, &Preferences::paletteDateTimeSettingDidChange, this, [this] {
        updateTablePresentation();
        tableView_->doItemsLayout();
    });
    connect(&preferences, &Preferences::paletteRowSpacingDidChange, this, [this] { tableView_->doItemsLayout(); });
    connect(&preferences, &Preferences::paletteSubjectLineLimitDidChange, this,
            [this] { tableView_->doItemsLayout(); });
    connect(&preferences, &Preferences::paletteProfilePicturesSizeDidChange, this,
            [this] { tableView_->doItemsLayout(); });
    connect(&presentation_, &TablePresentation::didChange, tableView_->viewport(),
            [this] { tableView_->viewport()->update(); });
    // The authors' pictures: drawn from the shared pictures, redrawn when one is made, when the cache was emptied
    // (each row then asks again) and when the style changes; the picture switches change the rows' layout.
    cell_->setPicturePainter([](QPainter& painter, const QRect& rect, const Profile& profile) {
        // The style is read on each drawing, so a change of style needs no more than a repaint.
        ProfilePictures::shared().draw(painter, rect, profile,
                                       Preferences::shared().paletteProfilePicturesImageStyle());
    });
    const auto redraw = [this] { tableView_->viewport()->update(); };
    connect(&ProfilePictures::shared(), &ProfilePictures::representationDidChange, tableView_->viewport(), redraw);
    connect(&preferences, &Preferences::paletteProfilePicturesImageStyleDidChange, tableView_->viewport(), redraw);
    host::NotificationCenter::defaultCenter().addObserver(std::string(ProfilePictures::invalidationNotification),
                                                          tableView_->viewport(), [redraw](const auto&) { redraw(); });
    // This signal reports any changed key, so it is compared with the two switches that decide
    // whether pictures take up room in a row.
    connect(&UserDefaults::standard(), &UserDefaults::valueDidChange, this, [this](const QString& key) {
        for (const auto picturesKey : {keys::paletteIsShowingProfilePictures,
                                       keys::paletteIsShowingProfilePicturesOnlyInCaseOfMultipleCollaborators}) {
            if (key == QString::fromUtf8(picturesKey.data(), qsizetype(picturesKey.size()))) {
                tableView_->doItemsLayout();
            }
        }
    });
    // The application coming to the front: the repository may have changed meanwhile.
    connect(&host::GSApplication::shared(), &host::GSApplication::applicationDidBecomeActive, this, [this] {
        keepStoredFilter();
        auto session = session_;
        // The lambda captures nothing and gets its values as parameters. A coroutine copies its
        // parameters into its frame, whereas captures would die with the lambda object at the end
        // of this statement. The session is held by the frame, so it survives the wait even if the
        // palette does not.
        startTask([](QPointer<Palette> self, std::shared_ptr<core::Session> session) -> QCoro::Task<void> {
            co_await session->reconfigure();
            if (self) {
                co_await self->reloadRecords();
            }
        }(this, session));
    });
    // The first width, for the time before the viewport is resized.
    presentation_.setWidth(tableView_->viewport()->width());
}

// Watches two widgets: the view, for a change of parent and for being shown, and the list's
// viewport, for its width. A move in the host thus runs in two steps: the header buttons come home
// on ParentChange, and the next Show places them in the new header.
bool Palette::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::ParentChange && accessoryView_ &&
        accessoryView_->parentWidget() != view_.data()) {
        // The host moves the view to another section: the buttons come back before the old header goes.
        accessoryView_->hide();
        accessoryView_->setParent(view_);
    } else if (watched == view_ && event->type() == QEvent::Show) {
        viewDidAppear();
    }
    if (watched == viewport_ && event->type() == QEvent::Resize) {
        const int width = static_cast<QWidget*>(watched)->width();
        // An unchanged width is skipped, so that a change of height alone does not lay out all
        // rows again.
        if (width != int(presentation_.width())) {
            presentation_.setWidth(width);
            // The rows wrap to the width: laid out again once this resize is over (the list does not when only its
            // viewport narrows, as when its scroll bar appears).
            QMetaObject::invokeMethod(
                tableView_, [table = QPointer<QListView>(tableView_)] { table ? table->doItemsLayout() : void(); },
                Qt::QueuedConnection);
        }
    }
    // The event is passed on in every case, so watching does not keep it from the widget.
    return host::GSPaletteView::eventFilter(watched, event);
}

void Palette::viewDidAppear() {
    // The host's palette header is the first child of the view's parent; without one nothing is placed.
    QWidget* section = view_ ? view_->parentWidget() : nullptr;
    // Show can come many times. Once the accessory view has left the palette's view it is already
    // placed, and nothing more is done.
    if (!section || !accessoryView_ || accessoryView_->parentWidget() != view_.data()) {
        return;
    }
    const auto children = section->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // When the view is itself the first child, the section has no header in front of it.
    if (children.isEmpty() || children.front() == view_) {
        return;
    }
    QWidget* header = children.front();
    // A box layout takes the buttons as one more item. In a header without one they are set by
    // hand against the right edge: with a header of 240 and buttons of 62 points the left edge is
    // at 178.
    if (auto* box = qobject_cast<QBoxLayout*>(header->layout())) {
        box->addWidget(accessoryView_, 0, Qt::AlignTop | Qt::AlignRight);
    } else {
        accessoryView_->setParent(header);
        accessoryView_->adjustSize();
        accessoryView_->move(header->width() - accessoryView_->width(), 0);
    }
    // Needed explicitly, because the widget was hidden when it was made or moved.
    accessoryView_->show();
}

void Palette::activityDidChange(bool isBusy) {
    if (progressIndicator_) {
        progressIndicator_->setVisible(isBusy);
    }
}

void Palette::documentStateDidChange() {
    if (!view_) {
        return;
    }
    updatePlaceholder();
    const bool operational = session_->documentState().kind == Kind::operational;
    // The settings button is left out, since its menu explains the other states and must stay
    // within reach.
    for (auto* button : {dashboardButton_, plusButton_, viewButton_, filterButton_}) {
        button->setEnabled(operational);
    }
    startTask(updateSettingsMenu());
}

// MARK: Placeholders

void Palette::updatePlaceholder() {
    // Ends the observation of an earlier call first, so that at most one is alive and none goes on
    // after indexing stops being the page shown.
    indexingPlaceholderObservation_.reset();
    if (!view_) {
        return;
    }
    const auto& state = session_->documentState();
    // The table is the answer when no case below finds a reason for a page, including the state
    // unknown.
    Presentation result = Presentation::table;
    switch (state.kind) {
    case Kind::unknown:
        break;
    case Kind::noFile:
        result = Presentation::noFile;
        break;
    case Kind::noRepository:
        result = Presentation::noRepository;
        break;
    case Kind::error:
        result = Presentation::error;
        break;
    case Kind::operational:
        if (session_->records().empty()) {
            // An empty list means "no versions" only after a load has answered; before that it
            // means that the answer is still to come.
            result = didAnswerFirstLoad_ ? Presentation::noVersions : Presentation::loading;
        } else if (filterSetting_ != FilterSetting::none) {
            // Filtering needs the changesets that indexing is producing, so the progress is shown
            // even if some rows would pass already. Without a filter the list is complete and
            // stays visible.
            if (const auto reporter = ChangesetStore::runningIndexingProgress(session_->id())) {
                result = Presentation::indexing;
                QPointer<Palette> self(this);
                indexingPlaceholderObservation_ = reporter->observe(
                    0,
                    [self](ProgressReporter::Progress progress) {
                        if (!self || !self->indexingProgress_) {
                            return;
                        }
                        if (progress.progressing) {
                            // The bar takes int while the counts have 64 bits, so larger counts
                            // are capped at INT32_MAX.
                            self->indexingProgress_->setRange(
                                0, int(std::min<std::int64_t>(progress.progressing->totalCount, INT32_MAX)));
                            self->indexingProgress_->setValue(
                                int(std::min<std::int64_t>(progress.progressing->completedCount, INT32_MAX)));
                        } else {
                            self->indexingProgress_->setRange(0, 0);
                        }
                    },
                    [self] {
                        if (self) {
                            // Not called directly: reloadTable comes back to updatePlaceholder,
                            // which resets the very observation that is calling here.
                            QTimer::singleShot(0, self, [self] {
                                if (self) {
                                    self->reloadTable();
                                }
                            });
                        }
                    });
            } else if (didLoadRecords_ && model_->recordCount() == 0) {
                // Reached only after a load has succeeded, since an empty table before that says
                // nothing about the filter.
                result = Presentation::noFilterMatches;
            }
        }
        break;
    }
    showErrorReportButton_->setEnabled(state.kind == Kind::error);
    // Stored before the hint is updated, because updateFilterWaitingHint reads it.
    presentation_kind_ = result;
    updateFilterWaitingHint();
    if (result == Presentation::table) {
        stack_->setCurrentIndex(0);
        return;
    }
    if (result == Presentation::noFilterMatches) {
        noFilterMatchesLabel_->setText(filterSetting_ == FilterSetting::glyph
                                           ? palettetext("placeholder.no-filter-matches.glyph.description")
                                           : palettetext("placeholder.no-filter-matches.layer.description"));
    }
    // Index 0 is the table, so the placeholder pages start at 1.
    stack_->setCurrentIndex(int(result) + 1);
}

// Appears under the table only, never with a placeholder page. The layer filter needs both names:
// without a glyph it asks for the glyph, and with a glyph but no layer key it asks for the layer.
void Palette::updateFilterWaitingHint() {
    // The filter test lets every version pass without an active glyph (or layer): say so rather than list them
    // all as if they had changed it.
    const auto& active = presentation_.active();
    const char* key = nullptr;
    if (presentation_kind_ == Presentation::table && filterSetting_ == FilterSetting::glyph && !active.glyphName) {
        key = "filter.waiting-for-active-glyph.description";
    } else if (presentation_kind_ == Presentation::table && filterSetting_ == FilterSetting::layer &&
               (!active.glyphName || !active.layerID)) {
        key = active.glyphName ? "filter.waiting-for-active-layer.description"
                               : "filter.waiting-for-active-glyph.description";
    }
    if (key) {
        filterWaitingLabel_->setText(palettetext(key));
    }
    filterWaitingLabel_->setVisible(key != nullptr);
}

// MARK: Loading

QCoro::Task<void> Palette::reloadRecords() {
    QUORVEL_ASSERT_MAIN_THREAD();
    // Two loads side by side would both walk the same history (the first appearance asks twice: the repository's
    // opening and the application's activation) and could both put the same new versions in front.
    if (isLoadingRecords_) {
        // Requests that arrive during a load are joined: three of them lead to one further pass
        // and not to three.
        isReloadRequested_ = true;
        co_return;
    }
    QPointer<Palette> self(this);
    isLoadingRecords_ = true;
    do {
        // Cleared before the load starts, so that a request made while it waits sets it again and
        // is not lost.
        self->isReloadRequested_ = false;
        co_await self->loadRecords();
    } while (self && self->isReloadRequested_);
    if (self) {
        self->isLoadingRecords_ = false;
    }
}

// Takes one of two ways. If the session already lists versions of this path, one batch is read
// back to the newest of them and merged into the list. Otherwise a preview large enough for the
// visible rows is shown first, and a longer batch continues it. After each step the session gets
// its records, the new ones go to indexing, and the table is rebuilt if the palette still exists.
QCoro::Task<void> Palette::loadRecords() {
    // While it waits, the task holds neither the session, its document nor the coordinator: a palette closed
    // meanwhile lets them go at once (the coordinator's end waits for the read in flight), instead of a task that
    // an ending application never resumes keeping them, and their Git work, past its end.
    QPointer<Palette> self(this);
    const auto id = session_->id();
    const std::weak_ptr<core::Session> weakSession = session_;
    std::weak_ptr<GitCoordinator> weakCoordinator;
    std::optional<RelativeFilePath> path;
    {
        // The strong pointers taken in this block end with it, before the first wait; just the id,
        // the path and weak pointers go on.
        const auto document = session_->document();
        if (!document || !document->fileURL()) {
            co_return;
        }
        const auto coordinator = session_->coordinator();
        if (!coordinator) {
            co_return;
        }
        try {
            path = coordinator->relativeFilePath(document->fileURL()->string());
        } catch (const GitCoordinator::Error&) {
            qCCritical(log::session).noquote() << prefix(id) << "cannot load records outside repository";
            co_return;
        }
        if (!path) {
            co_return;
        }
        weakCoordinator = coordinator;
    }
    // A relink meanwhile (a "Save As" elsewhere) replaced the repository: what this load found belongs to the old one.
    const auto current = [&weakSession, &weakCoordinator] {
        auto session = weakSession.lock();
        auto coordinator = weakCoordinator.lock();
        // The pair is either filled on both sides or empty on both, so callers need to test one
        // half only. It has to be asked for again after each wait.
        if (!session || !coordinator || session->coordinator() != coordinator) {
            return std::pair<std::shared_ptr<core::Session>, std::shared_ptr<GitCoordinator>>();
        }
        return std::pair(std::move(session), std::move(coordinator));
    };
    // Read before the first wait, while the palette is known to exist. Without a view the height
    // counts as 0.
    const int preview = previewSize(tableView_ ? tableView_->viewport()->height() : 0);
    // However the load ends, it has answered: the placeholder may now say that there are no versions.
    const auto answered = qScopeGuard([self] {
        // The exchange lets only the first answer update the placeholder. The guard also runs on
        // errors and early returns from here on, but not for the exits above: a document without a
        // file or coordinator has not been asked yet.
        if (self && !std::exchange(self->didAnswerFirstLoad_, true)) {
            self->updatePlaceholder();
        }
    });
    try {
        std::optional<git::OID> listedNewest;
        // The list can still be that of another file, as after saving under a new name. Only a
        // list for the same path can be continued; any other one is loaded from the start.
        if (const auto& listed = session_->records(); !listed.empty() && listed.front().filePath == *path) {
            listedNewest = listed.front().commit.id;
        }
        if (listedNewest) {
            qCDebug(log::session).noquote() << prefix(id) << "loading update standard records batch";
            // Kept in a variable of its own, so that the temporary coordinator pointer is released
            // at the end of this statement. Inside the co_await expression it would stay alive in
            // the frame for the whole wait.
            QFuture<GitCoordinator::Records> loading =
                session_->coordinator()->loadRecords(*path, std::nullopt, standardBatchSize, *listedNewest);
            const auto batch = co_await loading;
            const auto [session, coordinator] = current();
            if (!session) {
                co_return;
            }
            // Merges with the list as it is after the wait, not with the one seen before it.
            session->setRecords(mergeUpdate(batch.records, session->records(), batch.didStopAtEnd));
            if (self) {
                self->didLoadRecords_ = true;
            }
            ChangesetStore::beginIndexing(batch.records, id, GitChangesetCoordinator::make(coordinator));
            if (!batch.records.empty() && self) {
                self->reloadTable();
            }
            qCDebug(log::session).noquote() << prefix(id) << "did update records reload";
            co_return;
        }
        qCDebug(log::session).noquote() << prefix(id) << "loading preview records batch";
        // Both batches walk from one resolution of HEAD: the walk meets the commits of merged branches by date, so
        // a version beyond the preview may be no ancestor of its last version, and the rest continues the same walk.
        QFuture<std::optional<git::OID>> resolving =
            session_->coordinator()->read([](git::Repository& repository) -> std::optional<git::OID> {
                const auto head = repository.headCommit();
                // A repository without a commit has no starting point and gives an empty result.
                return head ? std::optional(head->oid()) : std::nullopt;
            });
        const auto start = co_await resolving;
        QFuture<std::vector<Record>> previewing;
        {
            // The block limits the strong pointer to the call that starts the read, so that it is
            // gone before the next wait.
            const auto coordinator = current().second;
            if (!coordinator) {
                co_return;
            }
            previewing = coordinator->loadRecords(*path, start, preview);
        }
        const auto first = co_await previewing;
        QFuture<std::vector<Record>> continuing;
        {
            const auto [session, coordinator] = current();
            if (!session) {
                co_return;
            }
            session->setRecords(first);
            if (self) {
                self->didLoadRecords_ = true;
            }
            ChangesetStore::beginIndexing(first, id, GitChangesetCoordinator::make(coordinator));
            if (self) {
                self->reloadTable();
            }
            // Fewer versions than asked for means that the history has ended. If 12 were wanted
            // and 9 came, a second walk could find nothing more.
            if (int(first.size()) != preview) {
                qCDebug(log::session).noquote() << prefix(id) << "did records reload";
                co_return;
            }
            qCDebug(log::session).noquote() << prefix(id) << "loading standard records batch";
            // The second walk begins at the same commit, so its limit has to include the preview.
            // With a preview of 12 and a batch size of 100, for example, it asks for 111 versions,
            // of which the first 12 are dropped again.
            continuing = coordinator->loadRecords(*path, start, std::int64_t(first.size()) + standardBatchSize - 1);
        }
        // Could come back shorter than the preview, so the number of versions dropped below is
        // capped at its own size; erasing past the end would be undefined.
        auto more = co_await continuing;
        const auto [session, coordinator] = current();
        if (!session) {
            co_return;
        }
        // The walk repeats the preview first.
        more.erase(more.begin(), more.begin() + std::ptrdiff_t(std::min(first.size(), more.size())));
        // Starts from the session's present list and notes its length. appendUnlisted adds only
        // versions not yet in it, so everything after that length is new and goes to indexing.
        auto records = session->records();
        const auto before = records.size();
        appendUnlisted(records, more);
        ChangesetStore::beginIndexing(std::vector<Record>(records.begin() + std::ptrdiff_t(before), records.end()), id,
                                      GitChangesetCoordinator::make(coordinator));
        // Comes after beginIndexing, which still copies from the vector that is moved away here.
        session->setRecords(std::move(records));
        if (self) {
            self->reloadTable();
        }
        qCDebug(log::session).noquote() << prefix(id) << "did records reload";
    } catch (const std::exception& error) {
        // An error ends this load only. What the session listed before it stays, and the guard
        // above still counts the load as answered.
        qCCritical(log::session).noquote() << prefix(id) << "error loading records:" << error.what();
    }
}

// MARK: The table

bool Palette::passes(const Record& record) const {
    // Without a filter no changeset is looked up, so none can be reported as missing.
    if (filterSetting_ == FilterSetting::none) {
        return true;
    }
    const auto changeset = ChangesetStore::memoryCache().value(ChangesetStore::key(record));
    // Looks in the memory cache alone, because this runs for each record while the table is built.
    // A changeset that is not there is noted for reloadMissedChangesets, and the filter decides
    // for now without it.
    if (!changeset) {
        missedChangesets_.push_back(record);
    }
    return passesFilter(filterSetting_, presentation_.active(), changeset ? &*changeset : nullptr);
}

// Follows each listing and fetches the changesets that passes did not find, away from the main
// thread, then lists once more. Both members are exchanged before any return, so the mark of a
// repeated listing is used up exactly once. Without that mark a cache too small for all versions
// would go round for ever: load, list, miss, load again.
void Palette::reloadMissedChangesets() {
    auto missed = std::exchange(missedChangesets_, {});
    const bool reloaded = std::exchange(listsReloadedChangesets_, false);
    // While indexing runs it brings the versions in, and the listing follows when it ends.
    if (missed.empty() || reloaded || isLoadingMissedChangesets_ ||
        ChangesetStore::runningIndexingProgress(session_->id())) {
        return;
    }
    const auto coordinator = session_->coordinator();
    // Without a coordinator the pointer is null, and the load is tried with that.
    std::shared_ptr<ChangesetCoordinator> changesets =
        coordinator ? GitChangesetCoordinator::make(coordinator) : nullptr;
    isLoadingMissedChangesets_ = true;
    (void)WorkPool::shared().submit([self = QPointer<Palette>(this), missed = std::move(missed), changesets] {
        bool loaded = false;
        for (const auto& record : missed) {
            try {
                // From its cache file, else computed (a file that could not be written).
                loaded |= ChangesetStore::load(record, changesets.get()).has_value();
            } catch (const std::exception& error) {
                // One changeset that fails does not stop the others from being read.
                qCWarning(log::session) << "cannot read a changeset again:" << error.what();
            }
        }
        // Sent to the application object, because the palette may be gone by now. The QPointer is
        // tested on the main thread only, where the palette is destroyed.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, loaded] {
                if (!self) {
                    return;
                }
                self->isLoadingMissedChangesets_ = false;
                if (loaded) {
                    // Set before the rebuild, which runs into reloadMissedChangesets again and
                    // must find it there.
                    self->listsReloadedChangesets_ = true;
                    self->reloadTable();
                }
            },
            Qt::QueuedConnection);
    });
}

std::optional<Record::ID> Palette::selectedRecord() const {
    if (!tableView_) {
        return std::nullopt;
    }
    const auto rows = tableView_->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    const auto* record = model_->record(rows.front().row());
    return record ? std::optional(record->id()) : std::nullopt;
}

// Moves the selection without loading the version, since loading hangs on the list's clicked and
// activated signals and a selection made in code sends neither. An id without a row leaves the
// selection as it was.
void Palette::selectRecord(const std::optional<Record::ID>& id) {
    const int row = id ? model_->rowOf(*id) : -1;
    if (row < 0) {
        return;
    }
    const auto index = model_->index(row);
    tableView_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
}

// Rebuilds all rows from the session's records; it does not read the repository. The selection is
// noted before the model gets its new rows and set again by id afterwards, because row numbers do
// not survive a change of filter or grouping.
void Palette::reloadTable() {
    QUORVEL_ASSERT_MAIN_THREAD();
    if (!model_) {
        return;
    }
    const auto grouping = Preferences::shared().paletteGrouping();
    updateTablePresentation();
    // The selection, else the compared version: a filter or a shorter listing may have hidden its row meanwhile.
    auto remembered = selectedRecord();
    if (!remembered) {
        if (const auto version = session_->activeVersion().value()) {
            remembered = version->record.id();
        }
    }
    // Emptied right before buildTable, which calls passes for the records and so fills it again
    // for the call that follows.
    missedChangesets_.clear();
    model_->apply(buildTable(session_->records(), grouping, [this](const Record& record) { return passes(record); }));
    reloadMissedChangesets();
    // Comes after the new rows are in, since the page for "no matches" depends on their number.
    updatePlaceholder();
    if (remembered) {
        selectRecord(remembered);
    }
}

void Palette::updateTablePresentation() {
    const auto& preferences = Preferences::shared();
    const auto format = preferences.paletteRecordFormat();
    const auto table = preferences.paletteTableFormat();
    // Without a record format the application's font is measured; without a table format both
    // columns get width 0.
    const QFont font = format ? makeFont(format->dateTimeFont) : QApplication::font();
    const double dateWidth = table ? widestWidth(table->recordDateFormat, font) : 0;
    const double timeWidth = table ? widestWidth(table->recordTimeFormat, font) : 0;
    presentation_.setColumns(hasMultipleProfiles(session_->records()), dateWidth, timeWidth);
}

// The host reports every update of its interface here, so most calls find nothing new. The table
// is rebuilt only if the change matters to the filter in use: a new layer of the same glyph does
// so for the layer filter but not for the glyph filter.
void Palette::updateActiveGlyphAndLayer() {
    QUORVEL_ASSERT_MAIN_THREAD();
    const auto fileURL = documentFileURL();
    if (!fileURL) {
        return;
    }
    const ActiveSelection next = selectionIn(windowController(), fileURL);
    const auto& active = presentation_.active();
    // Both comparisons have to come before setActive, which replaces the selection they compare
    // with.
    const bool glyphChanged = next.glyphName != active.glyphName;
    const bool layerChanged = !glyphChanged && next.layerID != active.layerID;
    presentation_.setActive(next);
    if ((filterSetting_ == FilterSetting::glyph && glyphChanged) ||
        (filterSetting_ == FilterSetting::layer && (glyphChanged || layerChanged))) {
        QTimer::singleShot(0, this, [this] { reloadTable(); });
    }
}

// MARK: Filter

void Palette::applyFilterSetting(FilterSetting setting, const std::filesystem::path& fileURL) {
    // Shared by the menu and by restoreStoredFilter. The setting and the active selection are in
    // place before the queued rebuild runs, since passes reads both.
    filterSetting_ = setting;
    const ActiveSelection next = selectionIn(windowController(), fileURL);
    presentation_.setActive(next);
    try {
        // No filter is stored by removing the attribute, which is how keepStoredFilter and
        // restoreStoredFilter understand a file without one.
        if (setting == FilterSetting::none) {
            removeExtendedAttribute(filterAttributeName(), fileURL.c_str());
        } else {
            const auto text = textForm(setting);
            setExtendedAttribute(std::vector<std::uint8_t>(text.begin(), text.end()), filterAttributeName(),
                                 fileURL.c_str());
        }
    } catch (const std::exception&) {
        // The setting applies to this palette only.
    }
    // Rebuilt in a later turn, so that a menu choice is finished first. The button turns bold and
    // highlighted while a filter is on, as a sign that versions may be hidden.
    QTimer::singleShot(0, this, [this] {
        reloadTable();
        if (filterButton_) {
            const bool filtering = filterSetting_ != FilterSetting::none;
            QFont font = filterButton_->font();
            font.setBold(filtering);
            filterButton_->setFont(font);
            filterButton_->setForegroundRole(filtering ? QPalette::Highlight : QPalette::ButtonText);
        }
    });
}

void Palette::updateFilterSetting(int tag) {
    QUORVEL_ASSERT_MAIN_THREAD();
    // An unknown tag, or a document without a file to hold the setting, leaves the filter
    // unchanged and beeps.
    const auto setting = filterSettingFromTag(tag);
    const auto fileURL = documentFileURL();
    if (!setting || !fileURL) {
        systemBeep();
        return;
    }
    applyFilterSetting(*setting, *fileURL);
}

// The menu takes one of four forms: empty without a file, a note for a file type that cannot be
// filtered, a progress bar while indexing runs, or the three choices. The checks are made in this
// order, and each of the first three returns early.
void Palette::buildFilterMenu() {
    auto* menu = filterMenu_.get();
    menu->clear();
    const auto fileURL = documentFileURL();
    if (!fileURL) {
        return;
    }
    const auto path = AbsoluteFilePath::raw(fileURL->string());
    const bool supported =
        path && (path->describes(WellKnownFileType::glyphspackage) || path->describes(WellKnownFileType::glyphs) ||
                 path->describes(WellKnownFileType::ufo));
    if (!supported) {
        const auto extension = fileURL->extension().string();
        // The extension is shown without its dot, ".txt" as "txt". A file without one is handled
        // apart, because substr(1) on an empty string throws.
        menu->addAction(headingMenuItem(QString::fromStdString(quorvel::strings::formatted(
                                            strings::palette().text("filter.unsupported-file-type.title", ""),
                                            extension.empty() ? std::string() : extension.substr(1))),
                                        true, menu));
        return;
    }
    if (const auto reporter = ChangesetStore::runningIndexingProgress(session_->id())) {
        menu->addAction(headingMenuItem(palettetext("filter.indexing.title"), true, menu));
        auto* progress = new QProgressBar(menu);
        progress->setRange(0, 1);
        progress->setValue(0);
        progress->setFixedWidth(150);
        auto* holder = new QWidgetAction(menu);
        holder->setDefaultWidget(progress);
        menu->addAction(holder);
        QPointer<QProgressBar> bar(progress);
        QPointer<Palette> self(this);
        // Kept until the menu closes, when menuDidClose drops it. The bar is held by QPointer,
        // since clearing the menu may delete it while reports still come in.
        indexingMenuObservation_ = reporter->observe(
            0,
            [bar](ProgressReporter::Progress state) {
                if (bar && state.progressing) {
                    bar->setRange(0, int(std::min<std::int64_t>(state.progressing->totalCount, INT32_MAX)));
                    bar->setValue(int(std::min<std::int64_t>(state.progressing->completedCount, INT32_MAX)));
                    // Shows the uncapped counts, such as "3/40", in place of a percentage.
                    bar->setFormat(QStringLiteral("%1/%2")
                                       .arg(state.progressing->completedCount)
                                       .arg(state.progressing->totalCount));
                    bar->setTextVisible(true);
                }
            },
            [self] {
                if (self) {
                    // Waits until the reporter's call has returned, then replaces the progress bar
                    // by the choices in the same menu.
                    QTimer::singleShot(0, self, [self] {
                        if (self) {
                            self->buildFilterMenu();
                        }
                    });
                }
            });
        return;
    }
    menu->addAction(headingMenuItem(palettetext("filter.show-versions.header"), false, menu));
    const std::array<std::pair<const char*, FilterSetting>, 3> options{{
        {"filter.show-versions.option.document", FilterSetting::none},
        {"filter.show-versions.option.glyph", FilterSetting::glyph},
        {"filter.show-versions.option.layer", FilterSetting::layer},
    }};
    for (const auto& [key, setting] : options) {
        auto* item = menu->addAction(menuItemTitle(palettetext(key)));
        item->setCheckable(true);
        item->setChecked(setting == filterSetting_);
        item->setData(int(setting));
        // The setting travels as its number, which updateFilterSetting turns back and checks.
        connect(item, &QAction::triggered, this, [this, tag = int(setting)] { updateFilterSetting(tag); });
    }
}

// MARK: Menus

void Palette::menuNeedsUpdate(QMenu* menu) {
    QUORVEL_ASSERT_MAIN_THREAD();
    if (menu == viewMenu_.get()) {
        buildViewMenu();
    } else if (menu == filterMenu_.get()) {
        buildFilterMenu();
    } else if (menu == actionsMenu_.get()) {
        buildActionsMenu();
    }
}

void Palette::menuDidClose(QMenu* menu) {
    QUORVEL_ASSERT_MAIN_THREAD();
    if (menu == filterMenu_.get()) {
        // The progress is of use only while the menu is open, and buildFilterMenu starts a new
        // observation next time.
        indexingMenuObservation_.reset();
    }
}

void Palette::buildViewMenu() {
    auto* menu = viewMenu_.get();
    menu->clear();
    menu->addAction(headingMenuItem(palettetext("view-options.heading.color-labels.title"), false, menu));
    const auto current = presentation_.viewColorLabelOption();
    const auto option = [&](const char* key, int tag) {
        auto* item = menu->addAction(menuItemTitle(palettetext(key)));
        item->setCheckable(true);
        // Without a current option the item with tag 0, "none", is the one checked.
        item->setChecked(current ? int(*current) == tag : tag == 0);
        connect(item, &QAction::triggered, this, [this, tag] { updateViewColorLabelOption(tag); });
    };
    option("view-options.item.glyph-and-layer.title", 3);
    option("view-options.item.glyph.title", 1);
    option("view-options.item.layer.title", 2);
    menu->addSeparator();
    option("view-options.item.none.title", 0);
}

void Palette::updateViewColorLabelOption(int tag) {
    QUORVEL_ASSERT_MAIN_THREAD();
    // Set directly for an immediate redraw, and written to the defaults for palettes created
    // later, whose constructor reads it.
    presentation_.setViewColorLabelOption(paletteViewColorLabelOptionFromRawValue(tag));
    UserDefaults::standard().setValue(QString::fromUtf8(keys::paletteColorLabelAnnotation.data(),
                                                        qsizetype(keys::paletteColorLabelAnnotation.size())),
                                      qlonglong(tag));
}

void Palette::buildActionsMenu() {
    auto* menu = actionsMenu_.get();
    menu->clear();
    std::optional<Record> record;
    // The right-clicked row comes first, then the active version. The record is copied, because
    // the pointer belongs to the model and would not survive a new list.
    if (const auto* clicked = model_ ? model_->record(clickedRow_) : nullptr) {
        record = *clicked;
    } else if (const auto version = session_->activeVersion().value()) {
        record = version->record;
    }
    // Used up here, so that the row does not count for the next opening. With no version at all
    // the menu stays empty and a beep says why.
    clickedRow_ = -1;
    if (!record) {
        systemBeep();
        return;
    }
    const auto [restorationInfo, restorationHandler] = restoration();
    for (auto* item : makeRecordActionsMenu(session_, *record, menu, restorationInfo, restorationHandler)) {
        menu->addAction(item);
    }
}

// Gives either both parts or neither. The handler is asked for only if the session's tool is a
// ComparisonTool that has something to restore.
std::pair<std::shared_ptr<RestorationInfo>, RestoreMenuActions*> Palette::restoration() {
    auto* tool = dynamic_cast<ComparisonTool*>(session_->comparisonTool());
    auto info = tool ? tool->restorationInfo() : nullptr;
    if (!info) {
        return {nullptr, nullptr};
    }
    return {std::move(info), tool->restorationHandler()};
}

// Collects the items in a menu of its own and swaps them in at the end, so that the visible menu
// keeps its old content while the Git read runs. If two calls overlap, each builds its own list
// and the one that ends last replaces the other's.
QCoro::Task<void> Palette::updateSettingsMenu() {
    QUORVEL_ASSERT_MAIN_THREAD();
    QPointer<Palette> self(this);
    auto items = std::make_unique<QMenu>();
    auto* holder = items.get();
    const auto add = [holder](const QString& title, std::function<void()> perform) {
        auto* item = holder->addAction(title);
        if (perform) {
            QObject::connect(item, &QAction::triggered, item, std::move(perform));
        }
        return item;
    };
    add(palettetext("settings.button.continuation"), [this] { applicationCommand("showPreferences:"); });
    holder->addSeparator();
    holder->addAction(headingMenuItem(palettetext("git.heading.leading"), false, holder));
    if (session_->coordinator()) {
        // The coordinator goes in as the argument only: no copy here outlives the palette while the read runs.
        const auto pickers = co_await makeReferencePickerItems(session_->coordinator(), session_->id(), holder);
        // Before any member is touched again. Returning here also deletes the collected items
        // along with their temporary menu.
        if (!self) {
            co_return;
        }
        for (auto* item : pickers) {
            holder->addAction(item);
        }
    } else {
        const auto& state = session_->documentState();
        switch (state.kind) {
        case Kind::noFile:
            holder->addAction(headingMenuItem(palettetext("save-document-to-file-to-use-git.message"), true, holder));
            break;
        case Kind::noRepository:
            // Shown as a disabled line for information; the palette's own page has the button that
            // sets up a repository.
            add(palettetext("set-up-git-repository.button"), {})->setEnabled(false);
            break;
        case Kind::error: {
            auto* heading = headingMenuItem(palettetext("error.heading"), true, holder);
            try {
                // An exception_ptr can be read only by throwing it again. Its text becomes the
                // tool tip, and an error that is no std::exception leaves the heading without one.
                if (state.error) {
                    std::rethrow_exception(state.error);
                }
            } catch (const std::exception& error) {
                heading->setToolTip(QString::fromUtf8(error.what()));
            } catch (...) {
            }
            holder->addAction(heading);
            break;
        }
        case Kind::unknown:
        case Kind::operational:
            break;
        }
    }
    holder->addSeparator();
    add(palettetext("about-quorvel.button"), [this] { applicationCommand("showAboutWindow:"); });
    add(palettetext("what-is-new-in-quorvel.button"), [this] { applicationCommand("showReleaseNotes:"); });
    // The new list replaces the old one whole.
    settingsMenu_->clear();
    for (auto* item : holder->actions()) {
        // Without a new parent the items would be deleted together with the temporary menu when
        // the coroutine ends.
        item->setParent(settingsMenu_.get());
        settingsMenu_->addAction(item);
    }
}

// MARK: Selection

void Palette::tableViewDidSelectRow() {
    QUORVEL_ASSERT_MAIN_THREAD();
    updateScrollToSelectedRecordButton();
    const auto selected = selectedRecord();
    // Without a selected record the row is -1 and the model gives no record, so the actions button
    // is disabled and nothing is loaded.
    const int row = selected ? model_->rowOf(*selected) : -1;
    const auto* record = model_->record(row);
    if (!record) {
        actionsButton_->setEnabled(false);
        return;
    }
    actionsButton_->setEnabled(true);
    // Works on copies of the session pointer and the record and never returns to the palette, so
    // it needs no QPointer. The tool is activated only after a successful load, and not if the
    // user already has the reporter visible.
    startTask([](std::shared_ptr<core::Session> session, Record record) -> QCoro::Task<void> {
        const bool loaded = co_await session->loadAndRepresentRecord(record);
        if (loaded && !Preferences::shared().visibleReporters().contains(QStringLiteral("Quorvel.Reporter"))) {
            session->activateComparisonTool();
        }
    }(session_, *record));
}

void Palette::updateScrollToSelectedRecordButton() {
    if (!tableView_) {
        return;
    }
    const auto selected = selectedRecord();
    if (!selected) {
        return;
    }
    // The rectangle is relative to the viewport. With a height of 300 a row from 310 to 350 is
    // outside, while a row that is partly visible counts as inside.
    const QRect row = tableView_->visualRect(model_->index(model_->rowOf(*selected)));
    const int visible = tableView_->viewport()->height();
    const bool outside = row.bottom() < 0 || row.top() > visible;
    // Called on every scroll step, so the button fades only when the answer changes and the fade
    // is not started over again.
    if (outside == isSelectedRowOutOfFrame_) {
        return;
    }
    isSelectedRowOutOfFrame_ = outside;
    Fade::to(scrollButton_, outside);
}

void Palette::scrollToSelectedRecord() {
    const auto selected = selectedRecord();
    if (!selected) {
        return;
    }
    // The row's centre to the middle of the list: scrolled there, or at once when motion is to be reduced.
    const QRect row = tableView_->visualRect(model_->index(model_->rowOf(*selected)));
    QScrollBar* bar = tableView_->verticalScrollBar();
    // Brings the row's centre to the middle. With the bar at 400, the centre at 500 and a height
    // of 300 the target is 400 + 500 - 150 = 750, kept within the bar's range for rows near either
    // end.
    const int target = std::clamp(bar->value() + row.center().y() - tableView_->viewport()->height() / 2,
                                  bar->minimum(), bar->maximum());
    // A second click during a scroll ends the first one, or both would set the bar. Stopping
    // merely schedules the deletion, so the animation is deleted here at once and the pointer
    // becomes null.
    if (scrollAnimation_) {
        scrollAnimation_->stop();
        delete scrollAnimation_.data();
    }
    if (AccessibilityDisplay::shouldReduceMotion() || target == bar->value()) {
        bar->setValue(target);
        return;
    }
    scrollAnimation_ = new QPropertyAnimation(bar, "value", bar);
    scrollAnimation_->setDuration(Fade::durationMilliseconds);
    scrollAnimation_->setEasingCurve(QEasingCurve::InOutCubic);
    scrollAnimation_->setStartValue(bar->value());
    scrollAnimation_->setEndValue(target);
    scrollAnimation_->start(QAbstractAnimation::DeleteWhenStopped);
}

// MARK: Commands

void Palette::presentErrorReport() {
    QUORVEL_ASSERT_MAIN_THREAD();
    const auto& state = session_->documentState();
    if (state.kind != Kind::error || !state.error) {
        systemBeep();
        return;
    }
    auto alert = makeErrorAlert(state.error);
    QWidget* window = view_ ? view_->window() : nullptr;
    // With a window around it, the palette shows the alert as a sheet on it. A view that is its
    // own window, or none at all, gets an ordinary modal dialog.
    if (window && window != view_) {
        // open returns at once, so the unique_ptr must give the dialog up; from here the parent
        // and the delete-on-close attribute take care of it.
        auto* sheet = alert.release();
        // The flags are passed along because setParent without them would turn the dialog into a
        // plain child widget.
        sheet->setParent(window, sheet->windowFlags());
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->open();
    } else {
        alert->exec();
    }
}

void Palette::showDashboard() {
    QUORVEL_ASSERT_MAIN_THREAD();
    if (const auto coordinator = session_->coordinator()) {
        Dashboard::present(coordinator);
    } else {
        systemBeep();
    }
}

// Opens the repository window on what the user is working on: the active layer of the edit view if
// there is one, otherwise the whole document. Without a document the window simply opens.
void Palette::showDashboardWithContext() {
    QUORVEL_ASSERT_MAIN_THREAD();
    const auto coordinator = session_->coordinator();
    if (!coordinator) {
        systemBeep();
        return;
    }
    auto* dashboard = Dashboard::present(coordinator);
    auto* controller = windowController();
    auto* editView = controller ? controller->activeEditViewController() : nullptr;
    if (const auto layer = editView ? editView->activeLayer() : nullptr) {
        dashboard->showWorkingCopy(WorkingCopyScope::layer(layer), [](bool) {});
    } else if (const auto document = session_->document()) {
        dashboard->showWorkingCopy(WorkingCopyScope::document(document), [](bool) {});
    }
}

// Needs a saved file, whose folders are the ones offered, and a window to put the sheet on;
// otherwise it beeps.
void Palette::initializeRepository() {
    QUORVEL_ASSERT_MAIN_THREAD();
    const auto fileURL = documentFileURL();
    QWidget* window = view_ ? view_->window() : nullptr;
    if (!fileURL || !window) {
        systemBeep();
        return;
    }
    // Deletes itself on closing, so the callbacks hold it by QPointer and test it before use.
    QPointer<QDialog> sheet = new QDialog(window);
    titleWithProductName(*sheet);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->resize(878, 300);
    auto* layout = new QVBoxLayout(sheet);
    QPointer<QWidget> documentWindow(window);
    const auto id = session_->id();
    auto session = session_;
    auto* chooser = new InitializeGitRepositoryView(
        FilePathSegment::segments(*fileURL, UserAccount::current().home),
        [sheet, documentWindow, session, id](const std::filesystem::path& folder) {
            if (!sheet) {
                return;
            }
            // A folder that is not a valid absolute path closes the sheet without creating
            // anything.
            const auto path = AbsoluteFilePath::raw(folder.string());
            if (!path) {
                sheet->close();
                return;
            }
            // Again a coroutine without captures that gets everything by parameter, since the
            // chooser and its callback can be deleted while it waits. The application is the
            // context, not the palette, which may close in the meantime.
            QCoro::connect(
                [](QPointer<QDialog> sheet, QPointer<QWidget> window, std::shared_ptr<core::Session> session,
                   std::uint64_t id, AbsoluteFilePath folder) -> QCoro::Task<void> {
                    // A cancelled identity sheet leaves the chooser open, to choose again or cancel there.
                    const auto cancelled = std::make_shared<bool>(false);
                    // The flag is shared, because this function object is moved away into the
                    // action while the code after the wait still has to read what it set.
                    std::function<QCoro::Task<void>()> operation = [sheet, session, folder,
                                                                    cancelled]() -> QCoro::Task<void> {
                        // On the chooser, not beside it: a sheet on the window the chooser blocks could not be
                        // answered, and each would raise itself over the other.
                        SheetIdentityPrompt prompt(sheet);
                        if (!co_await initializeGitRepository(folder, prompt)) {
                            *cancelled = true;
                            co_return;
                        }
                        // Lets the session find the new repository; its signals then bring the
                        // palette's page and buttons up to date.
                        co_await session->reconfigure();
                    };
                    auto action = performDisplayAction(
                        window, "initializeRepository(_:)",
                        [id](const std::exception_ptr& error) {
                            // Thrown again only to get the text for the log.
                            try {
                                std::rethrow_exception(error);
                            } catch (const std::exception& failure) {
                                qCCritical(log::session).noquote()
                                    << QString::number(id) << "failed to initialize repository:" << failure.what();
                            } catch (...) {
                            }
                        },
                        std::move(operation));
                    co_await std::move(action);
                    // If the identity prompt was cancelled the flag is set and the sheet stays. It
                    // is tested for null as well, since the user may have closed it during the
                    // work.
                    if (sheet && !*cancelled) {
                        sheet->close();
                    }
                }(sheet, documentWindow, session, id, *path),
                qApp, [] {});
        },
        [sheet] {
            if (sheet) {
                sheet->close();
            }
        },
        sheet);
    layout->addWidget(chooser);
    // Returns at once; the work goes on in the two callbacks above, for a chosen folder and for
    // cancelling.
    sheet->open();
}

} // namespace quorvel::palette
