/*
 * Runs a document's window: a font tab fixed at index 0, edit tabs after it, a sidebar of
 * palettes, and tool bars for the tools, the masters and the delegate-made items. The constructor
 * builds the widgets and connects them to the document, its undo stack, the plug-in registry and
 * the shortcut commands; later changes arrive through those connections. A replaced font goes
 * through documentFontDidChange, which maps the open tabs to the new font, while undo steps and
 * saves go through redraw. The tool actions, the master pop-up and the views follow selectedTool_
 * and masterIndex_.
 */
#include "host/shell/GSWindowController.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "host/GSFont.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSInstance.hpp"
#include "host/GSLayer.hpp"
#include "host/NotificationCenter.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSCallbackHandler.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSEditViewController.hpp"
#include "host/shell/GSFontViewController.hpp"
#include "host/shell/GSGraphicView.hpp"
#include "host/shell/GSPaletteSection.hpp"
#include "host/shell/GSToolbar.hpp"
#include "host/shell/InspectorViewGlyphController.hpp"
#include "host/shell/PluginRegistry.hpp"
#include "host/shell/SelectTool.hpp"

namespace quorvel::host {
namespace {

// The window's own tool-bar delegate: spaces only, the flexible one by default.
class WindowToolbarDelegate final : public GSToolbarDelegate {
public:
    std::vector<std::string> toolbarAllowedItemIdentifiers(GSToolbar&) override {
        return {GSToolbar::spaceItemIdentifier, GSToolbar::flexibleSpaceItemIdentifier};
    }
    std::vector<std::string> toolbarDefaultItemIdentifiers(GSToolbar&) override {
        return {GSToolbar::flexibleSpaceItemIdentifier};
    }
};

/// An undone glyph restore or a removed glyph takes its layers out of the edit tabs, as it takes the glyph out of the
/// font; the active layer stays active where it is still shown.
void dropLayersOfRemovedGlyphs(GSGraphicView& view, const std::shared_ptr<GSFont>& font) {
    if (!font) {
        return;
    }
    // A null layer, or one whose glyph is gone, counts as not in the font and is dropped too.
    const auto inFont = [&](const std::shared_ptr<GSLayer>& layer) {
        const auto glyph = layer ? layer->glyph() : nullptr;
        return glyph && font->indexOfGlyph(*glyph).has_value();
    };
    const auto& shown = view.layers();
    // redraw() calls this for each edit tab, so the usual case, with nothing removed, leaves the
    // view's layers untouched.
    if (std::all_of(shown.begin(), shown.end(), inFont)) {
        return;
    }
    // Read before setLayers replaces the list. With layers A, B and C, C active and B's glyph
    // removed, `kept` is A and C, and the active index goes from 2 to 1.
    const auto active = view.activeLayer();
    std::vector<std::shared_ptr<GSLayer>> kept;
    std::copy_if(shown.begin(), shown.end(), std::back_inserter(kept), inFont);
    const auto activeAt = std::find(kept.begin(), kept.end(), active);
    const auto activeIndex = static_cast<std::size_t>(activeAt - kept.begin());
    view.setLayers(std::move(kept));
    view.setActiveIndex(activeIndex);
}

} // namespace

std::vector<QWidget*> GSSplitViewController::splitViewItems() const {
    std::vector<QWidget*> items;
    for (int i = 0; i < count(); ++i) {
        items.push_back(widget(i));
    }
    return items;
}

GSWindowController::GSWindowController(std::shared_ptr<GSDocument> document, QWidget* parent)
    : QMainWindow(parent), document_(document), split_(new GSSplitViewController(Qt::Horizontal, this)),
      contentView_(new GSContentView(split_)), tabs_(new QTabWidget(contentView_)),
      fontViewController_(new GSFontViewController(this, tabs_)), sidebar_(new QWidget()),
      sidebarLayout_(new QVBoxLayout(sidebar_)), toolBar_(addToolBar(tr("Tools"))),
      toolActions_(new QActionGroup(this)), masterPopup_(new QComboBox(this)),
      toolbar_(new GSToolbar("GSDocumentWindowToolbar", this, this)) {
    // Closing the window deletes it, so a pointer to it must not be used after an accepted close.
    setAttribute(Qt::WA_DeleteOnClose);
    GSApplication::shared().mainMenu().attach(menuBar());

    auto* contentLayout = new QVBoxLayout(contentView_);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(tabs_);
    contentView_->fontViewController_ = fontViewController_;
    tabs_->setTabsClosable(true);
    tabs_->setDocumentMode(true);
    tabs_->addTab(fontViewController_, tr("Font"));
    // The font tab loses its close button, and the close handler below ignores index 0 as well:
    // the other methods count on the font view being the first tab.
    tabs_->tabBar()->setTabButton(0, QTabBar::RightSide, nullptr);
    // The selected layers change with the tab in front.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] {
        NotificationCenter::defaultCenter().post(GSUpdateInterface);
        updateInspectorPanes();
    });
    connect(tabs_, &QTabWidget::tabCloseRequested, this, [this](int index) {
        if (index > 0) {
            QWidget* tab = tabs_->widget(index);
            tabs_->removeTab(index);
            // removeTab takes the page out but does not delete it. The delete waits for the event
            // loop, since this runs inside a signal of the tab widget.
            tab->deleteLater();
        }
    });

    auto* sidebarScroll = new QScrollArea(split_);
    sidebarScroll->setWidgetResizable(true);
    sidebarScroll->setWidget(sidebar_);
    sidebarLayout_->setContentsMargins(0, 0, 0, 0);
    // The stretch takes the spare height, which keeps the palette sections together at the top.
    sidebarLayout_->addStretch(1);
    split_->addWidget(contentView_);
    split_->addWidget(sidebarScroll);
    // Extra width on a resize goes to the content view rather than the sidebar.
    split_->setStretchFactor(0, 1);
    split_->setSizes({900, 240});
    setCentralWidget(split_);

    toolActions_->setExclusive(true);
    // The window's own tool goes in first, so index 0 is valid for setSelectedToolIndex(0) below
    // even when no plug-in registers a tool.
    tools_.push_back(std::make_unique<SelectTool>());
    tools_.back()->setWindowController(this);
    toolNames_.push_back("SelectTool");
    // Also calls updateToolbarDelegates, which returns at once because toolbarDelegates_ is still
    // empty; the call near the end of the constructor does that work.
    addRegisteredRoles();
    setSelectedToolIndex(0);
    addShortcutCommands();
    connect(&PluginRegistry::shared(), &PluginRegistry::rolesDidChange, this, [this] { addRegisteredRoles(); });
    connect(&GSCallbackHandler::shared(), &GSCallbackHandler::shortcutCommandsDidChange, this,
            [this] { addShortcutCommands(); });

    connect(fontViewController_->fontIconView(), &GSFontIconView::glyphActivated, this, [this](std::size_t index) {
        if (auto* d = this->document()) {
            if (auto glyph = d->font()->glyphAtIndex(index)) {
                addTabWithGlyphs({glyph});
            }
        }
    });

    // The master pop-up sits at the tool bar's end, after the tools.
    auto* masterBar = addToolBar(tr("Masters"));
    masterBar->setObjectName(QStringLiteral("masterToolBar"));
    masterPopup_->setObjectName(QStringLiteral("masterPopup"));
    masterPopup_->setToolTip(tr("Master"));
    masterPopup_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    masterBar->addWidget(masterPopup_);
    // QComboBox sends `activated` for a choice of the user, not for setCurrentIndex, so
    // updateMasterPopup can set the index without coming back here.
    connect(masterPopup_, &QComboBox::activated, this, [this](int index) { setMasterIndex(index); });
    addToolBar(toolbar_);
    // The window's own delegate is the first link of the chain and has to be there before
    // updateToolbarDelegates, which hands it to the first registered maker.
    toolbarDelegates_.push_back(std::make_shared<WindowToolbarDelegate>());
    updateToolbarDelegates();

    document->observeFont(this, [this](const std::shared_ptr<GSFont>&) { documentFontDidChange(); });
    document->observeFileURL(this, [this](const auto&) { updateTitle(); });
    document->observeDocumentEdited(this, [this](bool edited) { setWindowModified(edited); });
    // A save changes the glyphs it stamps (a stamp put back included) without an undo step: the views and the
    // inspectors show the font as saved.
    connect(document.get(), &GSDocument::documentEditedDidChange, this, [this](bool edited) {
        if (!edited) {
            redraw();
        }
    });
    connect(document->undoStack(), &QUndoStack::indexChanged, this, [this] { redraw(); });
    resize(1180, 760);
}

GSWindowController::~GSWindowController() {
    // Palettes and tools may refer to the window in their destructors: they go while it still stands.
    palettes_.clear();
    tools_.clear();
}

void GSWindowController::showWindow() {
    // Sets placed_ and reads its old value in one step: the window is positioned on its first
    // showing, and later calls leave it where the user put it.
    const bool first = !std::exchange(placed_, true);
    if (first) {
        placeOnScreen();
    }
    show();
    raise();
    activateWindow();
    if (first) {
        // Framed now, or on the next turn: placed again by the frame the window manager gave it.
        QTimer::singleShot(0, this, [this] { placeOnScreen(); });
    }
}

// Fits the window, frame included, into the available part of a screen. It runs twice on first
// showing: before show() it picks a cascaded position with an estimated frame; afterwards it keeps
// the position the window has and corrects it for the real frame.
void GSWindowController::placeOnScreen() {
    const GSWindowController* newest = nullptr;
    for (const auto& document : GSApplication::shared().fontDocuments()) {
        auto* window = document->windowController();
        // No break here: the last visible window in the order of fontDocuments() is the one the
        // cascade continues from.
        if (window && window != this && window->isVisible()) {
            newest = window;
        }
    }
    const QScreen* screen = newest ? newest->screen() : this->screen();
    if (!screen) {
        return;
    }
    // Left to the window manager, a second window of a short screen opened with its bottom out of sight.
    const bool framed = isVisible() && frameGeometry() != geometry();
    // geometry() leaves the frame out and frameGeometry() includes it, so their differences are
    // the frame's widths: a left edge at 100 with the frame's at 92 gives a margin of 8. Without a
    // frame to measure, the style's title bar height stands in at the top and the other sides
    // count as 0.
    const QMargins frame =
        framed ? QMargins(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                          frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom())
               : QMargins(0, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this), 0, 0);
    // What is left for the window without its frame; the positions and sizes below are measured
    // against it.
    const QRect room = screen->availableGeometry().marginsRemoved(frame);
    QSize size = this->size().boundedTo(room.size());
    constexpr int cascadeStep = 28;
    QPoint at = isVisible() ? geometry().topLeft()
                : newest    ? newest->geometry().topLeft() + QPoint(cascadeStep, cascadeStep)
                            : room.topLeft();
    // Say 1280×800 is available and the title bar takes 28: `room` starts at (0, 28) and is
    // 1280×772. A second window at (28, 56) with size 1180×760 would end at 816, past 800, so this
    // branch adjusts it.
    if (!isVisible() && !room.contains(QRect(at, size))) {
        // A screen that the window's own size fills (1280×800) had every window open exactly over the one
        // before: the window gives up the cascade's room instead, down to three quarters of the screen. Past
        // that, the cascade starts again at the top-left corner.
        const QSize smallest = (room.size() * 3 / 4).expandedTo(minimumSizeHint()).expandedTo(minimumSize());
        // right() and bottom() of a QRect name the last pixel inside, hence the + 1. In the
        // example the height left is 800 - 56 = 744, and the window becomes 1180×744.
        const QSize fitted = size.boundedTo(QSize(room.right() + 1 - at.x(), room.bottom() + 1 - at.y()));
        // A window already smaller than three quarters of the room is compared with its own size
        // instead, so it keeps its place as long as it fits there unshrunk.
        if (newest && fitted.width() >= std::min(smallest.width(), size.width()) &&
            fitted.height() >= std::min(smallest.height(), size.height())) {
            size = fitted;
        } else {
            at = room.topLeft();
        }
    }
    // std::clamp needs its lower bound no greater than its upper one. That holds because `size`
    // was bounded to the room above and can have shrunk since, but not grown.
    at.setX(std::clamp(at.x(), room.left(), room.right() + 1 - size.width()));
    at.setY(std::clamp(at.y(), room.top(), room.bottom() + 1 - size.height()));
    const QRect placed(at, size);
    if (placed != geometry()) {
        setGeometry(placed);
    }
}

void GSWindowController::closeWithoutAsking() {
    // Set before close(), which sends the close event at once: closeEvent then accepts without
    // asking the application.
    closing_ = true;
    close();
}

void GSWindowController::closeEvent(QCloseEvent* event) {
    if (!closing_) {
        // A false answer from closeDocument keeps the window open. Without a document there is
        // nothing to ask, and the close goes ahead.
        if (auto* d = document(); d && !GSApplication::shared().closeDocument(*d, true)) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

void GSWindowController::updateTitle() {
    if (auto* d = document()) {
        // Qt replaces the [*] with its mark for unsaved changes while setWindowModified(true)
        // holds, and hides it otherwise.
        setWindowTitle(QString::fromStdString(d->displayName()) + QStringLiteral("[*]"));
    }
}

void GSWindowController::documentFontDidChange() {
    auto* d = document();
    if (!d) {
        return;
    }
    // The icon view gets the new font before the master id, which belongs to that font. The id
    // comes from currentMasterId(), so masterIndex_ has to be clamped first: index 2 becomes 1 in
    // a font with two masters, and 0 in one with none.
    fontViewController_->fontIconView()->setFont(d->font());
    // A reverted font keeps the master the window showed, when it still has it.
    masterIndex_ = std::clamp(masterIndex_, 0, std::max(0, static_cast<int>(d->font()->fontMasters().size()) - 1));
    fontViewController_->fontIconView()->setMasterId(currentMasterId());
    updateMasterPopup();
    // Edit tabs show the new font's layers of the glyphs they showed (a file read again after a checkout); a tab
    // none of whose glyphs is left closes.
    const auto& font = *d->font();
    // From the last tab down, because removing a tab shifts the ones after it; index 0 is the font
    // tab and is left out.
    for (int index = tabs_->count() - 1; index >= 1; --index) {
        auto* tab = qobject_cast<GSEditViewController*>(tabs_->widget(index));
        std::vector<std::shared_ptr<GSLayer>> layers;
        std::size_t active = 0;
        if (tab) {
            const auto* view = tab->graphicView();
            for (std::size_t i = 0; i < view->layers().size(); ++i) {
                const auto& old = view->layers()[i];
                const auto glyph = old->glyph();
                // The old layers belong to the replaced font, so they are matched by glyph name
                // and then by layer id. A glyph without a name finds no match, and its layers are
                // dropped from the tab.
                const auto same = glyph && glyph->name() ? font.glyphForName(*glyph->name()) : nullptr;
                const auto layer = same ? same->layerForId(old->layerId()) : nullptr;
                if (!layer) {
                    continue;
                }
                // Ends as the new place of the old active layer or, if that one is gone, of the
                // nearest kept layer before it. With A, B and C, C active and A missing, B sets 0
                // and C sets 1; with C missing instead, the result is B at 1.
                if (i <= view->activeIndex()) {
                    active = layers.size();
                }
                layers.push_back(layer);
            }
        }
        // A page that is not an edit view has no layers here and closes too. Past this check `tab`
        // is not null, since layers are collected from an edit view alone.
        if (layers.empty()) {
            QWidget* closed = tabs_->widget(index);
            tabs_->removeTab(index);
            closed->deleteLater();
            continue;
        }
        tab->graphicView()->setLayers(std::move(layers));
        tab->graphicView()->setActiveIndex(active);
    }
    updateTabTitles();
    updateTitle();
}

// Brings the window in line with the registry: makes the tools and palettes it does not know by
// name yet, and rebuilds the tool buttons. Running it again makes no second instance of a known
// name. Roles that leave the registry keep their instances here.
void GSWindowController::addRegisteredRoles() {
    auto& registry = PluginRegistry::shared();
    for (const auto& entry : registry.tools()) {
        if (std::find(toolNames_.begin(), toolNames_.end(), entry.name) == toolNames_.end()) {
            // The name is noted before the tool is made, so a maker that returns null is not asked
            // again. toolNames_ can therefore be longer than tools_, and an index into one does
            // not fit the other.
            toolNames_.push_back(entry.name);
            if (auto tool = entry.make()) {
                tool->setWindowController(this);
                tools_.push_back(std::move(tool));
            }
        }
    }
    // The buttons are made afresh, because each one carries its tool's index. New tools are
    // appended, so the indexes of the existing ones, selectedTool_ included, stay right.
    for (QAction* action : toolActions_->actions()) {
        toolActions_->removeAction(action);
        toolBar_->removeAction(action);
        delete action;
    }
    for (std::size_t i = 0; i < tools_.size(); ++i) {
        auto* action = toolBar_->addAction(tools_[i]->toolBarIcon(), QString::fromStdString(tools_[i]->title()));
        action->setCheckable(true);
        action->setChecked(static_cast<int>(i) == selectedTool_);
        action->setToolTip(QString::fromStdString(tools_[i]->title() + " (" + tools_[i]->trigger() + ")"));
        toolActions_->addAction(action);
        // `triggered` comes from the user's click, not from setChecked, so setSelectedToolIndex
        // can check the action without calling itself again.
        connect(action, &QAction::triggered, this, [this, i] { setSelectedToolIndex(static_cast<int>(i)); });
    }

    bool palettesAdded = false;
    for (const auto& entry : registry.palettes()) {
        if (std::find(paletteNames_.begin(), paletteNames_.end(), entry.name) != paletteNames_.end()) {
            continue;
        }
        paletteNames_.push_back(entry.name);
        if (auto palette = entry.make()) {
            palette->setWindowController(this);
            palettes_.push_back(std::move(palette));
            palettesAdded = true;
        }
    }
    if (palettesAdded) {
        // Stable, so palettes with the same sortID keep the order they were in, earlier ones
        // first.
        std::stable_sort(palettes_.begin(), palettes_.end(),
                         [](const auto& a, const auto& b) { return a->sortID() < b->sortID(); });
        // Rebuild the sections in order; the views move to the new sections.
        while (QLayoutItem* item = sidebarLayout_->takeAt(0)) {
            if (QWidget* widget = item->widget()) {
                // Hidden at once because deleteLater leaves the old section alive until the event
                // loop runs. Deleting the layout item below does not delete its widget.
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
        for (const auto& palette : palettes_) {
            sidebarLayout_->addWidget(new GSPaletteSection(*palette, sidebar_));
        }
        sidebarLayout_->addStretch(1);
    }

    // Edit tabs that are already open get newly registered inspectors as well.
    for (auto* editView : editViewControllers()) {
        editView->addRegisteredInspectors();
    }
    updateToolbarDelegates();
}

// Keeps a chain in which a registered delegate is made with the one before it, and gives the last
// one to the tool bar. toolbarDelegateNames_ records the registrations taken in so far, and
// toolbarDelegates_[0] is the window's own delegate.
void GSWindowController::updateToolbarDelegates() {
    if (toolbarDelegates_.empty()) {
        return; // still being made: the constructor comes back here
    }
    const auto& registered = PluginRegistry::shared().toolbarDelegates();
    // A registration that went away (a reset) rebuilds the chain from the window's own delegate.
    bool prefix = toolbarDelegateNames_.size() <= registered.size();
    // With A and B taken in and A, B, C registered, the names still match and only C is made, in
    // front of B. With A and C registered, the second name differs, so the chain is cut back and
    // made again from A.
    for (std::size_t i = 0; prefix && i < toolbarDelegateNames_.size(); ++i) {
        prefix = registered[i].name == toolbarDelegateNames_[i];
    }
    bool changed = !prefix || toolbar_->delegate() == nullptr;
    if (!prefix) {
        // Keeps the window's own delegate. The tool bar holds its current delegate itself, so that
        // one is still there to hear of the removals in setDelegate.
        toolbarDelegates_.resize(1);
        toolbarDelegateNames_.clear();
    }
    for (std::size_t i = toolbarDelegateNames_.size(); i < registered.size(); ++i) {
        // Noted even when the maker returns null, so that the names keep matching the registry
        // position by position; the next delegate then stands in front of the last one made.
        toolbarDelegateNames_.push_back(registered[i].name);
        if (auto delegate = registered[i].make(toolbarDelegates_.back())) {
            toolbarDelegates_.push_back(std::move(delegate));
            changed = true;
        }
    }
    // setDelegate removes and remakes the items, so it is left out when the chain is the same as
    // before.
    if (changed) {
        toolbar_->setDelegate(toolbarDelegates_.back());
    }
}

// Replaces the window's actions for the shortcut commands by new ones for the current list;
// commandActions_ remembers which actions to take away next time.
void GSWindowController::addShortcutCommands() {
    for (QAction* action : commandActions_) {
        removeAction(action);
        delete action;
    }
    commandActions_.clear();
    for (const auto& command : GSCallbackHandler::shortcutCommands()) {
        auto* action = new QAction(QString::fromStdString(command.name), this);
        action->setShortcut(command.shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setObjectName(QString::fromStdString(command.identifier));
        // The target and the function are copied into the lambda, so the action does not depend on
        // the command list staying as it is. The target is tested again at each use, not just when
        // the action is made.
        connect(action, &QAction::triggered, this, [target = command.target, run = command.action] {
            if (target) {
                run();
            }
        });
        // A shortcut works through the widget its action is added to; being the action's parent
        // would not be enough.
        addAction(action);
        commandActions_.push_back(action);
    }
}

// The pointers are lent: the window owns the tools and destroys them in its destructor.
std::vector<GlyphsPathPlugin*> GSWindowController::toolInstances() const {
    std::vector<GlyphsPathPlugin*> tools;
    for (const auto& tool : tools_) {
        tools.push_back(tool.get());
    }
    return tools;
}

// Switches tools in a fixed order: the old tool is told first, then selectedTool_ changes, then
// the new tool is told, so currentTool() already answers the new one inside willActivate. An index
// out of range changes nothing.
void GSWindowController::setSelectedToolIndex(int index) {
    if (index < 0 || index >= static_cast<int>(tools_.size())) {
        return;
    }
    if (index != selectedTool_ && selectedTool_ < static_cast<int>(tools_.size())) {
        tools_[static_cast<std::size_t>(selectedTool_)]->willDeactivate();
    }
    const bool changed = index != selectedTool_;
    selectedTool_ = index;
    // The index check above means tools_ is not empty here, so willActivate also runs when the
    // index stays the same; willDeactivate runs on a change alone.
    if (changed || !tools_.empty()) {
        tools_[static_cast<std::size_t>(index)]->willActivate();
    }
    const auto actions = toolActions_->actions();
    if (index < actions.size()) {
        actions[index]->setChecked(true);
    }
    updateInspectorPanes();
    redraw();
}

void GSWindowController::updateInspectorPanes() {
    // The tab in front last: it takes the tool's panes from any other.
    auto* front = activeEditViewController();
    for (auto* controller : editViewControllers()) {
        if (controller != front) {
            controller->updateInspectorPanes();
        }
    }
    if (front) {
        front->updateInspectorPanes();
    }
}

GlyphsPathPlugin* GSWindowController::currentTool() const {
    return selectedTool_ < static_cast<int>(tools_.size()) ? tools_[static_cast<std::size_t>(selectedTool_)].get()
                                                           : nullptr;
}

bool GSWindowController::selectToolWithTrigger(const std::string& text) {
    for (std::size_t i = 0; i < tools_.size(); ++i) {
        const auto trigger = tools_[i]->trigger();
        // Tools without a trigger are passed over, so an empty text selects nothing. Case does not
        // count, and of two tools with the same trigger the earlier one wins.
        if (!trigger.empty() &&
            QString::fromStdString(trigger).compare(QString::fromStdString(text), Qt::CaseInsensitive) == 0) {
            setSelectedToolIndex(static_cast<int>(i));
            return true;
        }
    }
    return false;
}

GSEditViewController* GSWindowController::activeEditViewController() const {
    // Null while the font tab is in front, because the cast fails for its page.
    return qobject_cast<GSEditViewController*>(tabs_->currentWidget());
}

// Holds one layer at most: the active layer of the edit tab in front. With the font tab in front
// it is empty.
std::vector<std::shared_ptr<GSLayer>> GSWindowController::selectedLayers() const {
    const auto* editView = activeEditViewController();
    auto layer = editView ? editView->activeLayer() : nullptr;
    return layer ? std::vector{std::move(layer)} : std::vector<std::shared_ptr<GSLayer>>{};
}

std::vector<GSEditViewController*> GSWindowController::editViewControllers() const {
    std::vector<GSEditViewController*> controllers;
    for (int i = 1; i < tabs_->count(); ++i) {
        if (auto* controller = qobject_cast<GSEditViewController*>(tabs_->widget(i))) {
            controllers.push_back(controller);
        }
    }
    return controllers;
}

int GSWindowController::masterIndex() const {
    return masterIndex_;
}

// Reads masterIndex_ afresh on each call, so the answer changes as soon as the index does. Empty
// without a document or a master.
std::string GSWindowController::currentMasterId() const {
    auto* d = document();
    const auto master = d ? d->font()->fontMasterAtIndex(static_cast<std::size_t>(masterIndex_)) : nullptr;
    return master ? master->id() : std::string();
}

void GSWindowController::setMasterIndex(int index) {
    auto* d = document();
    if (!d || index < 0 || index >= static_cast<int>(d->font()->fontMasters().size()) || index == masterIndex_) {
        // A refused or unchanged choice still refreshes the pop-up, which puts it back on the
        // master that is shown.
        updateMasterPopup();
        return;
    }
    // Taken before masterIndex_ changes, since currentMasterId() reads it; the tabs below need
    // both ids.
    const auto oldId = currentMasterId();
    masterIndex_ = index;
    const auto newId = currentMasterId();
    fontViewController_->fontIconView()->setMasterId(newId);
    // Open tabs show the new master's layer in place of each layer of the old one; other layers stay.
    for (auto* editView : editViewControllers()) {
        auto* view = editView->graphicView();
        // A copy, edited here and handed back through setLayers if a layer was replaced.
        auto layers = view->layers();
        bool changed = false;
        for (auto& layer : layers) {
            const auto glyph = layer ? layer->glyph() : nullptr;
            if (glyph && layer->layerId() == oldId) {
                // A glyph without a layer for the new master keeps showing its old one.
                if (auto replacement = glyph->layerForId(newId)) {
                    layer = replacement;
                    changed = true;
                }
            }
        }
        if (changed) {
            // Layers are replaced one for one, so the old active index still names the same glyph
            // after setLayers.
            const auto active = view->activeIndex();
            view->setLayers(std::move(layers));
            view->setActiveIndex(active);
        }
    }
    updateMasterPopup();
    redraw();
    Q_EMIT masterIndexDidChange(index);
}

void GSWindowController::updateMasterPopup() {
    auto* d = document();
    QStringList names;
    if (d) {
        for (const auto& master : d->font()->fontMasters()) {
            names.push_back(QString::fromStdString(master->name()));
        }
    }
    QStringList current;
    for (int i = 0; i < masterPopup_->count(); ++i) {
        current.push_back(masterPopup_->itemText(i));
    }
    // The entries are rebuilt when the names or their order differ; otherwise just the index and
    // the enabled state are set.
    if (current != names) {
        masterPopup_->clear();
        masterPopup_->addItems(names);
    }
    masterPopup_->setCurrentIndex(names.isEmpty() ? -1 : masterIndex_);
    // With fewer than two masters there is nothing to choose.
    masterPopup_->setEnabled(names.size() > 1);
}

GSEditViewController* GSWindowController::addTabWithGlyphs(const std::vector<std::shared_ptr<GSGlyph>>& glyphs) {
    std::vector<std::shared_ptr<GSLayer>> layers;
    const auto masterId = currentMasterId();
    for (const auto& glyph : glyphs) {
        if (!glyph) {
            continue;
        }
        auto layer = glyph->layerForId(masterId);
        // A glyph that has no layer for the current master shows its first layer instead; one
        // without layers is left out.
        if (!layer && glyph->countOfLayers() > 0) {
            layer = glyph->objectInLayersAtIndex(0);
        }
        if (layer) {
            layers.push_back(layer);
        }
    }
    return addTabWithLayers(layers);
}

// Null layers are dropped. The tab opens even if none is left, so the result is not null.
GSEditViewController* GSWindowController::addTabWithLayers(const std::vector<std::shared_ptr<GSLayer>>& layers) {
    std::vector<std::shared_ptr<GSLayer>> kept;
    std::copy_if(layers.begin(), layers.end(), std::back_inserter(kept), [](const auto& l) { return l != nullptr; });
    auto* controller = new GSEditViewController(this, std::move(kept), tabs_);
    const int index = tabs_->addTab(controller, controller->title());
    connect(controller->graphicView(), &GSGraphicView::activeLayerDidChange, this, [this] { updateTabTitles(); });
    // Coming to the front sends currentChanged, whose handler posts the interface update and
    // refreshes the inspector panes for the new tab.
    tabs_->setCurrentIndex(index);
    controller->graphicView()->setFocus();
    return controller;
}

void GSWindowController::showGlyphInFontView(const GSGlyph& glyph) {
    auto* d = document();
    if (!d) {
        return;
    }
    const auto& glyphs = d->font()->glyphs();
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        // Compares addresses, not names: a glyph of another font with the same name is not found,
        // and the window stays as it is.
        if (glyphs[i].get() == &glyph) {
            tabs_->setCurrentIndex(0);
            fontViewController_->fontIconView()->selectGlyphAtIndex(i);
            return;
        }
    }
}

void GSWindowController::showFontInfoWindowWithTabSelected(int tab) {
    auto* d = document();
    if (!d) {
        return;
    }
    // At most one info dialog per window: an earlier one is deleted and its contents are made
    // anew. The values are copied into labels and lists, so an open dialog does not follow later
    // changes to the font.
    delete fontInfo_;
    fontInfo_ = new QDialog(this);
    fontInfo_->setWindowTitle(tr("Font Info — %1").arg(QString::fromStdString(d->displayName())));
    auto* layout = new QVBoxLayout(fontInfo_);
    auto* tabs = new QTabWidget(fontInfo_);
    layout->addWidget(tabs);
    const auto font = d->font();

    auto* general = new QWidget(tabs);
    auto* form = new QFormLayout(general);
    form->addRow(tr("Family name"), new QLabel(QString::fromStdString(font->familyName().value_or("")), general));
    form->addRow(tr("Units per em"), new QLabel(QString::number(font->unitsPerEm()), general));
    form->addRow(tr("Format version"), new QLabel(QString::number(font->formatVersion()), general));
    form->addRow(tr("Glyphs"), new QLabel(QString::number(font->countOfGlyphs()), general));
    tabs->addTab(general, tr("Font"));

    auto* masters = new QListWidget(tabs);
    for (const auto& master : font->fontMasters()) {
        masters->addItem(QString::fromStdString(master->name() + "  (" + master->id() + ")"));
    }
    tabs->addTab(masters, tr("Masters"));
    auto* instances = new QListWidget(tabs);
    for (const auto& instance : font->instances()) {
        instances->addItem(QString::fromStdString(instance->name()) +
                           (instance->exports() ? "" : tr(" (not exported)")));
    }
    tabs->addTab(instances, tr("Instances"));
    // Three tabs are added above, so 7 opens the last one (2) and -1 the first (0).
    tabs->setCurrentIndex(std::clamp(tab, 0, tabs->count() - 1));
    fontInfo_->resize(420, 320);
    fontInfo_->show();
}

void GSWindowController::zoomBy(double factor) {
    if (auto* editView = activeEditViewController()) {
        // Multiplies the current zoom: a factor of 2 doubles it and 0.5 halves it. Nothing happens
        // while the font tab is in front.
        editView->graphicView()->setZoom(editView->graphicView()->zoom() * factor);
    }
}

// Brings the views in line with the font after an undo step, a save, or a change of tool or
// master. Layers of removed glyphs go first, so that the repaint and the inspector work on what is
// left; titles come last, as the layers shown may have changed.
void GSWindowController::redraw() {
    fontViewController_->fontIconView()->setNeedsDisplay();
    const auto font = document() ? document()->font() : nullptr;
    for (auto* editView : editViewControllers()) {
        dropLayersOfRemovedGlyphs(*editView->graphicView(), font);
        editView->graphicView()->update();
        // The inspectors (a tool's panes too) show values of the active layer, which an undo, a rename or a restore
        // may have changed.
        editView->updateInspector();
    }
    updateTabTitles();
}

void GSWindowController::updateTabTitles() {
    for (int index = 1; index < tabs_->count(); ++index) {
        if (auto* editView = qobject_cast<GSEditViewController*>(tabs_->widget(index))) {
            // The text is set only where it differs, which spares the tab bar needless updates,
            // since redraw() comes here often.
            if (const auto title = editView->title(); tabs_->tabText(index) != title) {
                tabs_->setTabText(index, title);
            }
        }
    }
}

} // namespace quorvel::host
