/*
 * Joins the plug-in's parts to the host: it registers the palette, tool, reporter, scripting and
 * menus, and turns menu choices into work on the front document. loadPlugin() records the versions
 * and queues setUp(), which makes the registrations and starts following the documents at the end.
 * An Action value ties each product menu item to its name, to validate() and to perform(), and
 * both of these start from frontSession() when they need a document. Handles returned by the
 * installers are collected in installations_. The main entry points assert the main thread.
 */
#include "Quorvel/plugin/Plugin.hpp"

#include "Quorvel/diff-view/ItemTransformers.hpp"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMetaMethod>
#include <QMetaObject>

#include <array>

#include "Quorvel/about/AboutWindowController.hpp"
#include "Quorvel/about/ReleaseNotesWindowController.hpp"
#include "Quorvel/changesets/ChangesetStore.hpp"
#include "Quorvel/comparison/ComparisonTool.hpp"
#include "Quorvel/comparison/Reporter.hpp"
#include "Quorvel/core/OpenDocumentSessions.hpp"
#include "Quorvel/core/ScriptingInterface.hpp"
#include "Quorvel/core/Session.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/palette/Palette.hpp"
#include "Quorvel/palette/ProfilePicture.hpp"
#include "Quorvel/palette/SessionRecordActions.hpp"
#include "Quorvel/plugin/PluginStrings.hpp"
#include "Quorvel/repository-window/Dashboard.hpp"
#include "Quorvel/repository-window/FontViewCellReporter.hpp"
#include "Quorvel/repository-window/GitRepositoryToolbarItem.hpp"
#include "Quorvel/repository-window/InspectorViewGlyphController.hpp"
#include "Quorvel/repository-window/QuorvelStatus.hpp"
#include "Quorvel/restoration/RestorationScripting.hpp"
#include "Quorvel/settings/PreferencesWindowController.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "Quorvel/ui-kit/SymbolImages.hpp"
#include "Quorvel/ui-kit/UserNotificationsCoordinator.hpp"
#include "foundation/Precondition.hpp"
#include "git/Library.hpp"
#include "host/NotificationCenter.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSScripting.hpp"
#include "host/shell/GSWindowController.hpp"
#include "host/shell/MainMenu.hpp"
#include "host/shell/PluginRegistry.hpp"

namespace quorvel::plugin {

namespace {

using Difference = core::WorkingDiff::HeadDifference;

// Does not own the plug-in: the constructor sets it and the destructor clears it. Access is not
// synchronised.
Plugin* sharedPlugin = nullptr;

// Passes the length along with the data, so the text need not end in a null character. The result
// is a copy that does not depend on the table.
QString text(const StringTable& table, std::string_view key, std::string_view english) {
    const auto found = table.text(key, english);
    return QString::fromUtf8(found.data(), qsizetype(found.size()));
}

// The actions of the navigation menu go to the first widget from the focus up that answers them, as the
// platform's responder chain does; nothing happens when none does.
void sendToResponderChain(const char* method) {
    // The walk follows QObject parents, so it can pass through objects that are not widgets.
    // Without a focus widget the loop does not run at all.
    for (QObject* responder = QApplication::focusWidget(); responder; responder = responder->parent()) {
        const auto* meta = responder->metaObject();
        // The lookup wants a full signature while the invocation wants the bare name, so "name" is
        // looked up as "name()". A responder must therefore declare the method as a slot or
        // invokable without parameters.
        if (meta->indexOfMethod(QMetaObject::normalizedSignature((std::string(method) + "()").c_str())) >= 0) {
            QMetaObject::invokeMethod(responder, method);
            return;
        }
    }
}

/// The palette's settings menu runs the plug-in's menu commands.
class MenuCommands final : public palette::Palette::ApplicationCommands {
public:
    // Keeps a plain reference, so the plug-in must outlive this object.
    explicit MenuCommands(Plugin& plugin) : plugin_(plugin) {}
    void perform(std::string_view command) override {
        // The texts must stay equal to those actionName() returns for the same actions. Any other
        // command is ignored.
        if (command == "showPreferences:") {
            plugin_.perform(Plugin::Action::showPreferences);
        } else if (command == "showAboutWindow:") {
            plugin_.perform(Plugin::Action::showAboutWindow);
        } else if (command == "showReleaseNotes:") {
            plugin_.perform(Plugin::Action::showReleaseNotes);
        }
    }

private:
    Plugin& plugin_;
};

/// The comparison tool's menu offers the palette's actions on a version.
class PaletteRecordActions final : public ComparisonTool::RecordActions {
public:
    std::vector<QAction*> actions(const std::shared_ptr<core::Session>& session, const Record& record,
                                  QObject* parent) const override {
        return palette::makeRecordActionsMenu(session, record, parent);
    }
};

} // namespace

// The names end in a colon, as the host's action names do. They are literals, so the returned
// views stay valid.
std::string_view Plugin::actionName(Action action) {
    switch (action) {
    case Action::showRepository:
        return "showRepository:";
    case Action::openTabWithAddedGlyphs:
        return "openTabWithAddedGlyphs:";
    case Action::openTabWithModifiedGlyphs:
        return "openTabWithModifiedGlyphs:";
    case Action::openTabWithChangedGlyphs:
        return "openTabWithChangedGlyphs:";
    case Action::openTabWithAddedLayers:
        return "openTabWithAddedLayers:";
    case Action::openTabWithModifiedLayers:
        return "openTabWithModifiedLayers:";
    case Action::openTabWithChangedLayers:
        return "openTabWithChangedLayers:";
    case Action::showPreferences:
        return "showPreferences:";
    case Action::showAboutWindow:
        return "showAboutWindow:";
    case Action::showReleaseNotes:
        return "showReleaseNotes:";
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

Plugin::Plugin() {
    // With several instances, the one constructed last becomes the shared one.
    sharedPlugin = this;
}

Plugin::~Plugin() {
    // A later instance may have taken the place meanwhile; its pointer must not be cleared by the
    // destruction of an earlier one.
    if (sharedPlugin == this) {
        sharedPlugin = nullptr;
    }
}

// Null until a plug-in has been constructed and again after the shared one is destroyed.
Plugin* Plugin::shared() {
    return sharedPlugin;
}

// Leaves the real work to setUp(), which runs on a later turn of the event loop. The plug-in is
// the context object of that queued call, so the call is dropped if the plug-in is destroyed
// first.
void Plugin::loadPlugin() {
    QUORVEL_ASSERT_MAIN_THREAD();
    // The host hands the bundle over after making the object, so the versions are read here.
    auto& application = host::GSApplication::shared();
    // The host's build number is turned into text because the parser takes texts for all four
    // values.
    versions_ = core::BuildVersions::fromTexts(
        bundle().infoValue("CFBundleVersion"), bundle().infoValue("CFBundleShortVersionString"),
        std::to_string(application.buildNumber()), application.shortVersionString());
    // Published before setUp() is queued, so everything installed there can already read the
    // current versions.
    core::BuildVersions::setCurrent(versions_);
    // After the host has finished loading the bundle.
    QMetaObject::invokeMethod(
        this, [this] { setUp(); }, Qt::QueuedConnection);
}

// Unlinks the sessions first, then asks indexing to stop before waiting for it. Waiting without
// the request could last as long as the remaining work.
void Plugin::willTerminate() {
    QUORVEL_ASSERT_MAIN_THREAD();
    sessions_.stop();
    ChangesetStore::stopIndexing();
    ChangesetStore::waitForIndexing();
}

// Runs the installation steps in an order that matters in places: the libraries and preference
// defaults come before the parts that use them, and the documents are followed last.
void Plugin::setUp() {
    QUORVEL_ASSERT_MAIN_THREAD();
    auto& application = host::GSApplication::shared();
    using CrashReporterMetadata = std::function<void(const std::string&, const std::string&, const std::string&)>;
    // The crash reporter is optional; when the host knows no class of that name, nothing is sent.
    if (const auto reporter = application.classNamed("Bugsnag")) {
        // The cast succeeds only for exactly this std::function type. The second test passes over
        // a function object that is empty, which would throw when called. A version string "3.1"
        // with bundle version 310 is sent as "3.1 (310)".
        if (const auto* addMetadata = std::any_cast<CrashReporterMetadata>(&*reporter); addMetadata && *addMetadata) {
            (*addMetadata)(versions_.bundleVersionString + " (" + std::to_string(versions_.bundleVersion) + ")",
                           "version", "Quorvel");
        }
    }
    // Comes before sessions_.start(), so the library is initialised by the time sessions are made
    // for documents already open.
    git::initialize();
    Preferences::registerDefaults();
    // Every structural diff from here on is built and shown with the Glyphs-data schema, and finds the sessions
    // of open documents.
    installations_.push_back(ItemTransformers::installInCoordinator());
    installations_.push_back(core::installOpenDocumentSessions());
    UserNotificationsCoordinator::shared()->activate();
    registerFontViewCellReporter(versions_.hostVersion);
    installGlyphInspectorIntegration();
    // Precedes installMenus(), whose commands and window observer use the two functions set here.
    installRepositoryWindow();
    installMenus();
    core::QuorvelInterface::registerScriptingInterface(host::GSScripting::shared());
    installations_.push_back(installRestoreCalls());
    registerRestoreScriptFunctions(host::GSScripting::shared());
    registerQuorvelStatusScriptMethods(host::GSScripting::shared());
    installPalette();
    installComparison();
    // Near the end because it acts at once: it looks through the windows of open documents for
    // palettes and makes sessions where there are none.
    sessions_.start();
    started_ = true;
}

void Plugin::installPalette() {
    palette::ProfilePictures::watchPictureSources();
    // The handle that comes back is kept in installations_, while the commands object refers back
    // to this plug-in.
    installations_.push_back(palette::Palette::installApplicationCommands(std::make_shared<MenuCommands>(*this)));
    // Each call of the factory makes a new palette, owned by the caller.
    host::PluginRegistry::shared().registerPalette("QuorvelVersionsPalette",
                                                   [] { return std::make_unique<palette::Palette>(); });
}

void Plugin::installComparison() {
    // Sessions recognise the tool among a window's tools (activation from the palette, the reporter).
    installations_.push_back(core::Session::installComparisonToolRecognizer(ComparisonTool::recognizer()));
    // The tool adds its own restore items after these.
    installations_.push_back(ComparisonTool::installRecordActions(std::make_shared<PaletteRecordActions>()));
    auto& registry = host::PluginRegistry::shared();
    registry.registerTool("QuorvelComparisonTool", [] { return std::make_unique<ComparisonTool>(); });
    auto reporter = std::make_shared<Reporter>();
    // The visibility is asked only after the registry has accepted the reporter; one that it turns
    // down is not activated.
    if (registry.registerReporter(reporter) && host::GSApplication::shared().isReporterVisible(*reporter)) {
        // Shown in an earlier run: it is active from the start.
        reporter->willActivate();
    }
}

// Ties the Dashboard to the plug-in through function objects, so perform() and
// windowDidBecomeKey() need not name the window class.
void Plugin::installRepositoryWindow() {
    openRepositoryWindow_ = [](const std::shared_ptr<GitCoordinator>& coordinator) { Dashboard::present(coordinator); };
    registerRepositoryToolbarItem();
    // The cast gives null for a window of another class, which makes the answer false.
    isRepositoryWindow_ = [](const QWidget& window) { return qobject_cast<const Dashboard*>(&window) != nullptr; };
    // Set before sessions_.start(), so that no report from a session is lost.
    sessions_.setCoordinatorDidClose(
        [](const GitCoordinator& coordinator) { Dashboard::coordinatorDidClose(coordinator); });
}

// MARK: Menus

void Plugin::installMenus() {
    // Builds two menus and inserts each where the host has its counterpart. If the host's main
    // menu lacks the file or view submenu, that part is skipped and its member item stays unset.
    auto& mainMenu = host::GSApplication::shared().mainMenu();
    // Makes an item whose name, enabled state and effect all come from one Action. The menu is the
    // item's parent and deletes it. The action is captured by value, as the lambdas outlive this
    // call.
    const auto makeItem = [this](QMenu* menu, const QString& title, Action action) {
        auto* item = new QAction(title, menu);
        host::MainMenu::setActionName(item, actionName(action));
        host::MainMenu::setValidator(item, [this, action] { return validate(action); });
        connect(item, &QAction::triggered, this, [this, action] { perform(action); });
        menu->addAction(item);
        return item;
    };
    const auto& actions = strings::actions();
    const auto& palette = strings::palette();

    if (QMenu* file = mainMenu.submenuWithTag(host::MainMenu::fileTag)) {
        auto* product = new QMenu(QStringLiteral("Quorvel"), file);
        auto* show = makeItem(product, text(actions, "show-repository.button", "show-repository.button"),
                              Action::showRepository);
        show->setShortcut(QKeySequence(Qt::META | Qt::CTRL | Qt::Key_R));
        product->addSeparator();
        // Builds the glyph and layer variants from the same steps. With layers true, the first key
        // becomes "action.new-tab-with-changed-layers.title" and its English text "New Tab with
        // Changed Layers".
        const auto tabMenu = [&](bool layers) {
            const std::string kind = layers ? "layers" : "glyphs";
            const QString noun = layers ? "Layers" : "Glyphs";
            const auto changed = layers ? Action::openTabWithChangedLayers : Action::openTabWithChangedGlyphs;
            auto* parent = makeItem(product,
                                    text(actions, "action.new-tab-with-changed-" + kind + ".title",
                                         ("New Tab with Changed " + noun).toStdString()),
                                    changed);
            parent->setIcon(SymbolImages::icon(layers ? "quorvel.square.3.layers.3d.badge"
                                                      : "quorvel.square.3.layers.3d.top.filled.badge"));
            auto* submenu = new QMenu(product);
            // The first entry carries the same action as the parent item, so the combined command
            // can also be chosen from inside the submenu.
            makeItem(submenu,
                     text(actions, "action.new-tab-with-changed-" + kind + ".added-modified.title",
                          ("Added and Modified " + noun).toStdString()),
                     changed);
            submenu->addSeparator();
            makeItem(
                submenu,
                text(actions, "action.new-tab-with-changed-" + kind + ".added.title", ("Added " + noun).toStdString()),
                layers ? Action::openTabWithAddedLayers : Action::openTabWithAddedGlyphs)
                ->setIcon(SymbolImages::icon("plus.square"));
            makeItem(submenu,
                     text(actions, "action.new-tab-with-changed-" + kind + ".modified.title",
                          ("Modified " + noun).toStdString()),
                     layers ? Action::openTabWithModifiedLayers : Action::openTabWithModifiedGlyphs)
                ->setIcon(SymbolImages::icon("dot.square"));
            // Setting the menu does not transfer ownership; the submenu is deleted with the
            // product menu, its parent.
            parent->setMenu(submenu);
        };
        tabMenu(false);
        tabMenu(true);
        product->addSeparator();
        makeItem(product, text(palette, "about-quorvel.button", "About Quorvel"), Action::showAboutWindow);
        makeItem(product, text(palette, "what-is-new-in-quorvel.button", "What\u2019s New in Quorvel"),
                 Action::showReleaseNotes);
        product->addSeparator();
        makeItem(product, text(palette, "settings.button.continuation", "Settings\u2026"), Action::showPreferences);

        productItem_ = product->menuAction();
        const auto* revert = host::MainMenu::itemWithAction(file, "revertDocumentToSaved:");
        // Goes directly below the revert item: if that is at index 4, the new item is inserted at
        // 5. Without a revert item the index passed is -1.
        host::MainMenu::insertItem(file, productItem_, revert ? host::MainMenu::indexOfItem(file, revert) + 1 : -1);
    }

    if (QMenu* view = mainMenu.submenuWithTag(host::MainMenu::viewTag)) {
        auto* navigation = new QMenu(QStringLiteral("Quorvel"), view);
        const auto& outline = strings::outlineDiff();
        // One navigation command. The method is written without parentheses or colon, because
        // sendToResponderChain() and the action name each add their own ending.
        struct Row {
            const char* key;
            const char* english;
            QKeyCombination shortcut;
            const char* method;
            const char* symbol;
        };
        const std::array<Row, 4> rows{{
            {"expand-child-items.button", "Expand Entries", Qt::ALT | Qt::SHIFT | Qt::Key_Right,
             "expandDirectChildrenOfSelectedRows", "rectangle.expand.vertical"},
            {"collapse-child-items.button", "Collapse Entries", Qt::ALT | Qt::SHIFT | Qt::Key_Left,
             "collapseDirectChildrenOfSelectedRows", "rectangle.compress.vertical"},
            {"select-next-item-on-same-level-above.button", "Select Next Entry on Same Level Above",
             Qt::META | Qt::Key_Up, "selectNextRowOnSameLevelAboveSelectedRow", "arrow.up.to.line.compact"},
            {"select-next-item-on-same-level-below.button", "Select Next Entry on Same Level Below",
             Qt::META | Qt::Key_Down, "selectNextRowOnSameLevelBelowSelectedRow", "arrow.down.to.line.compact"},
        }};
        for (std::size_t index = 0; index < rows.size(); ++index) {
            // Separates the two commands that expand and collapse from the two that move the
            // selection. The number depends on the order of the rows above.
            if (index == 2) {
                navigation->addSeparator();
            }
            const auto& row = rows[index];
            auto* item = new QAction(text(outline, row.key, row.english), navigation);
            item->setShortcut(QKeySequence(row.shortcut));
            item->setIcon(SymbolImages::icon(row.symbol));
            host::MainMenu::setActionName(item, std::string(row.method) + ":");
            // Captures the pointer and not the row: the array ends with this function, while the
            // string literal it points to does not.
            connect(item, &QAction::triggered, this, [method = row.method] { sendToResponderChain(method); });
            navigation->addAction(item);
        }
        navigationItem_ = navigation->menuAction();
        host::MainMenu::setTag(navigationItem_, 1);
        // The menu goes to the top of the view menu, and the separator added next takes index 1,
        // just below it.
        host::MainMenu::insertItem(view, navigationItem_, 0);
        auto* separator = new QAction(view);
        separator->setSeparator(true);
        host::MainMenu::insertItem(view, separator, 1);
        // Hidden until windowDidBecomeKey() sees a repository window.
        navigationItem_->setVisible(false);
    }

    host::NotificationCenter::defaultCenter().addObserver(
        std::string(host::NSWindowDidBecomeKeyNotification), this, [this](const host::Notification& notification) {
            // The object must hold exactly a QWidget*. A pointer stored as a derived type gives
            // null here and the notification is ignored.
            if (const auto* window = std::any_cast<QWidget*>(&notification.object)) {
                windowDidBecomeKey(*window);
            }
        });
}

void Plugin::windowDidBecomeKey(QWidget* window) {
    // The item is unset when the host has no view menu.
    if (!navigationItem_ || !window) {
        return;
    }
    // Evaluated at each change of key window, so the menu disappears again as soon as a window of
    // another kind takes over.
    navigationItem_->setVisible(isRepositoryWindow_ && isRepositoryWindow_(*window));
}

// Follows the chain from key window to controller, document, font and session. A link missing
// anywhere along it gives null, which the callers must expect.
std::shared_ptr<core::Session> Plugin::frontSession() {
    const auto* controller = host::GSApplication::shared().keyWindowController();
    const auto* document = controller ? controller->document() : nullptr;
    const auto font = document ? document->font() : nullptr;
    return font ? core::sessionOfFont(*font) : nullptr;
}

// Decides whether a menu item is enabled, on the same conditions that perform() and openTab()
// check again before acting.
bool Plugin::validate(Action action) const {
    switch (action) {
    case Action::showRepository: {
        const auto session = frontSession();
        // A session can exist without a coordinator; there is then no repository to show.
        return session && session->coordinator();
    }
    case Action::openTabWithAddedGlyphs:
    case Action::openTabWithModifiedGlyphs:
    case Action::openTabWithChangedGlyphs:
    case Action::openTabWithAddedLayers:
    case Action::openTabWithModifiedLayers:
    case Action::openTabWithChangedLayers: {
        const auto session = frontSession();
        const auto document = session ? session->document() : nullptr;
        // A tab needs a window to open in and a font to take its glyphs from, so both are asked
        // for.
        return document && document->windowController() && document->font();
    }
    case Action::showPreferences:
    case Action::showAboutWindow:
    case Action::showReleaseNotes:
        return true;
    }
    return true;
}

// Checks its conditions afresh instead of relying on validate(), because a command can arrive
// without it, as those from MenuCommands do. A command that cannot run beeps.
void Plugin::perform(Action action) {
    QUORVEL_ASSERT_MAIN_THREAD();
    auto& application = host::GSApplication::shared();
    switch (action) {
    case Action::showRepository: {
        const auto session = frontSession();
        if (!session || !session->coordinator() || !openRepositoryWindow_) {
            application.beep();
            return;
        }
        openRepositoryWindow_(session->coordinator());
        return;
    }
    case Action::openTabWithAddedGlyphs:
        return openTab(false, {Difference::added});
    case Action::openTabWithModifiedGlyphs:
        return openTab(false, {Difference::modified});
    case Action::openTabWithChangedGlyphs:
        // Changed means added or modified, so both differences are kept.
        return openTab(false, {Difference::added, Difference::modified});
    case Action::openTabWithAddedLayers:
        return openTab(true, {Difference::added});
    case Action::openTabWithModifiedLayers:
        return openTab(true, {Difference::modified});
    case Action::openTabWithChangedLayers:
        return openTab(true, {Difference::added, Difference::modified});
    case Action::showPreferences:
        PreferencesWindowController::shared().showWindow();
        return;
    case Action::showAboutWindow:
        about::AboutWindowController::showShared();
        return;
    case Action::showReleaseNotes:
        about::ReleaseNotesWindowController::showShared();
        return;
    }
}

// Opens a tab with the front font's glyphs or layers whose difference from the head is among those
// in kept.
void Plugin::openTab(bool layers, const std::vector<Difference>& kept) {
    const auto session = frontSession();
    const auto document = session ? session->document() : nullptr;
    auto* controller = document ? document->windowController() : nullptr;
    const auto font = document ? document->font() : nullptr;
    // A controller is reached only through a session, so passing this test also means that session
    // is not null below.
    if (!controller || !font) {
        host::GSApplication::shared().beep();
        return;
    }
    auto& diff = *session->workingDiff();
    // With kept holding added and modified, an item with either difference passes and one without
    // a difference is left out.
    const auto keeps = [&](Difference difference) {
        return std::find(kept.begin(), kept.end(), difference) != kept.end();
    };
    if (!layers) {
        std::vector<std::shared_ptr<host::GSGlyph>> glyphs;
        for (const auto& glyph : font->glyphs()) {
            if (keeps(diff.headDifference(*glyph))) {
                glyphs.push_back(glyph);
            }
        }
        // Called for an empty list as well, when no glyph matches. The glyphs keep the font's
        // order.
        controller->addTabWithGlyphs(glyphs);
        return;
    }
    std::vector<std::shared_ptr<host::GSLayer>> shown;
    // Layers are judged one by one, so a glyph with four layers of which two are modified adds two
    // entries for the modified command. They stay grouped by glyph, in the order of
    // sortedLayers().
    for (const auto& glyph : font->glyphs()) {
        for (const auto& layer : glyph->sortedLayers()) {
            if (keeps(diff.headDifference(*layer))) {
                shown.push_back(layer);
            }
        }
    }
    controller->addTabWithLayers(shown);
}

} // namespace quorvel::plugin
