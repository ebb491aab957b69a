/*
 * Loads small plug-in bundles through the host's loader and checks what passes between host and
 * plug-in: the version handshake, reasons for failure, termination, shared singletons, bundle
 * resources, menu items and the roles in a window. The tests on the shared fixture use one plug-in
 * loaded into the application's own loader, while those about broken and quitting bundles build
 * loaders of their own. What the plug-in did is read back through objects registered by name with
 * GSApplication, chiefly a list of event strings. The window test empties that list, so the test
 * of the loading events has to run before it.
 */
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPixmap>

#include <gtest/gtest.h>

#include "host/NotificationCenter.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSCallbackHandler.hpp"
#include "host/shell/GSEditViewController.hpp"
#include "host/shell/GSFontViewController.hpp"
#include "host/shell/GSGraphicView.hpp"
#include "host/shell/GSPluginBundle.hpp"
#include "host/shell/GSWindowController.hpp"
#include "host/shell/PluginLoader.hpp"
#include "host/shell/PluginRegistry.hpp"
#include "testing/ShellTestSupport.hpp"

namespace quorvel::host {
namespace {

const std::filesystem::path testPlugins = QUORVEL_TEST_PLUGINS_DIR;

// A name nobody registered gives T{}, a null pointer or an empty vector, which a test can assert
// on. A name registered with a different type makes any_cast throw std::bad_any_cast, so T has to
// be the exact type that was stored.
template <class T> T registered(std::string_view name) {
    auto value = GSApplication::shared().classNamed(name);
    return value ? std::any_cast<T>(*value) : T{};
}

// The test plug-in is loaded once for the process: a library and its roles stay for good, as in the host.
class PluginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto& loader = GSApplication::shared().pluginLoader();
        // Only "good" adds a loaded plug-in; "failing" brings the two failures tested below, and
        // "absent" counts as neither.
        loaded_ = loader.loadPlugins({testPlugins / "good", testPlugins / "failing", testPlugins / "absent"});
    }
    // Static because GoogleTest builds a new fixture object for each test, while the loading
    // happens once.
    static inline std::size_t loaded_ = 0;
};

TEST_F(PluginTest, TheHostChecksTheVersionBeforeItHandsOverTheBundleAndLoadsThePlugin) {
    EXPECT_EQ(loaded_, 1u);
    const auto& plugins = GSApplication::shared().pluginLoader().plugins();
    ASSERT_EQ(plugins.size(), 1u);
    EXPECT_EQ(plugins[0].bundle->bundleIdentifier(), "org.quorvel.ShellTest");
    auto* events = registered<std::vector<std::string>*>("ShellTest.events");
    ASSERT_TRUE(events);
    // The list goes on growing as the plug-in works, so just its first three entries are compared,
    // after making sure they exist.
    ASSERT_GE(events->size(), 3u);
    EXPECT_EQ((std::vector<std::string>(events->begin(), events->begin() + 3)),
              (std::vector<std::string>{"init", "interfaceVersion", "loadPlugin 42 1.2.3"}));
}

TEST_F(PluginTest, PluginsThatFailAreReportedWithTheirReasonAndOthersStillLoad) {
    const auto& failures = GSApplication::shared().pluginLoader().failures();
    ASSERT_EQ(failures.size(), 2u);
    std::map<std::string, std::string> reasons;
    for (const auto& failure : failures) {
        // Keyed by folder name, so the order of the failures does not matter. A bundle missing
        // here reads as an empty reason, and the searches below then fail without a crash.
        reasons[failure.bundlePath.filename().string()] = failure.reason;
    }
    EXPECT_NE(reasons["WrongVersion.glyphsPlugin"].find("interface version 2"), std::string::npos);
    EXPECT_NE(reasons["Throwing.glyphsPlugin"].find("fails on purpose"), std::string::npos);
    EXPECT_FALSE(GSApplication::shared().classNamed("WrongVersionLoaded")); // loadPlugin never ran

    // Broken bundles made here: each fails on its own, with a reason that names the problem.
    QTemporaryDir directory;
    const std::filesystem::path root = directory.path().toStdString();
    struct Case {
        std::string name;
        std::string info; // empty: no Info.plist
        std::string expected;
    };
    // The cases go step by step deeper into loading: no property list, one cut off in the middle,
    // one without the executable's key, one whose path climbs out of the bundle, and one that is
    // well formed but names a library that is not there.
    const std::vector<Case> cases{
        {"NoInfo", "", "missing"},
        {"Malformed", "{ CFBundleExecutable = ", "Info.plist"},
        {"NoExecutable", "{ CFBundleIdentifier = x; }", "CFBundleExecutable"},
        {"EscapingExecutable", "{ CFBundleExecutable = \"../../evil.so\"; }", "CFBundleExecutable"},
        {"MissingLibrary", "{ CFBundleExecutable = \"Missing.so\"; CFBundleIdentifier = m; }", "cannot be loaded"},
    };
    // A separate loader keeps these failures out of the application's list, which the check above
    // holds to exactly two.
    PluginLoader loader;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bundle = root / (c.name + ".glyphsPlugin");
        // Contents is made even for NoInfo, so that the property list alone is what it lacks.
        std::filesystem::create_directories(bundle / "Contents");
        if (!c.info.empty()) {
            // The unnamed stream closes at the end of the statement, so the text is written out
            // before the loader reads it.
            std::ofstream(bundle / "Contents" / "Info.plist") << c.info;
        }
        EXPECT_EQ(loader.loadBundle(bundle), nullptr);
        // The loader is kept across the cases and its failures pile up, so the latest one belongs
        // to this bundle.
        ASSERT_FALSE(loader.failures().empty());
        EXPECT_NE(loader.failures().back().reason.find(c.expected), std::string::npos)
            << loader.failures().back().reason;
    }
}

TEST(PluginTerminationTest, TheHostTellsEveryPluginToStopOnceBeforeDestroyingIt) {
    std::vector<std::string> log;
    // The plug-in's log is this local list, reached through the registered pointer, so the
    // registration must be replaced before the test returns.
    GSApplication::shared().registerClass("Quitting.log", &log);
    struct Case {
        const char* name;
        bool terminateFirst; // the host's quit; else only the loader's end
    };
    for (const auto& c : {Case{"quit", true}, Case{"loader ends", false}}) {
        SCOPED_TRACE(c.name);
        log.clear();
        {
            // The inner block ends the loader before the last check, which is what puts
            // "destroyed" in the list.
            PluginLoader loader;
            ASSERT_EQ(loader.loadPlugins({testPlugins / "quitting"}), 1u);
            if (c.terminateFirst) {
                loader.terminatePlugins();
                loader.terminatePlugins(); // once only
                EXPECT_EQ(log, (std::vector<std::string>{"loadPlugin", "willTerminate"}));
                // Nothing loads once the application is quitting.
                EXPECT_EQ(loader.loadBundle(testPlugins / "quitting" / "Quitting.glyphsPlugin"), nullptr);
            }
        }
        // Both ways of ending give the same three entries: a loader that was not told to terminate
        // tells its plug-in while it is being destroyed, and one that was does not tell it again.
        EXPECT_EQ(log, (std::vector<std::string>{"loadPlugin", "willTerminate", "destroyed"}));
    }
    // The cast keeps the stored type a pointer to the list, the type a reader has to ask for.
    GSApplication::shared().registerClass("Quitting.log", static_cast<std::vector<std::string>*>(nullptr));
}

TEST_F(PluginTest, HostAndPluginShareOneCopyOfEveryLayer) {
    // The plug-in registered the addresses it sees from its side. Were a layer linked into it a
    // second time, its address would differ, and what it posts or registers there would not reach
    // the host.
    const auto singletons = registered<std::vector<const void*>>("ShellTest.singletons");
    ASSERT_EQ(singletons.size(), 4u);
    EXPECT_EQ(singletons[0], &NotificationCenter::defaultCenter());
    EXPECT_EQ(singletons[1], &GSApplication::shared());
    EXPECT_EQ(singletons[2], &PluginRegistry::shared());
    EXPECT_EQ(singletons[3], &GSCallbackHandler::shared());

    // A notification crosses from the host to the plug-in and back through the one centre.
    int pongs = 0;
    QObject context;
    NotificationCenter::defaultCenter().addObserver("ShellTestPong", &context, [&](const Notification&) { ++pongs; });
    // The posting thread has ended before the wait begins; the wait then turns the main event loop
    // until the pong is counted.
    std::thread([] { NotificationCenter::defaultCenter().post("ShellTestPing"); }).join();
    EXPECT_TRUE(testing::processEventsUntil([&] { return pongs == 1; }));
}

TEST_F(PluginTest, BundleGivesItsInfoValuesStringTablesResourcesAndImages) {
    // at(0) throws if the plug-in did not load, so the test fails there instead of reading past an
    // empty list.
    const auto& bundle = *GSApplication::shared().pluginLoader().plugins().at(0).bundle;
    EXPECT_EQ(bundle.infoValue("CFBundleVersion"), "42");
    EXPECT_EQ(bundle.infoValue("CFBundleShortVersionString"), "1.2.3");
    EXPECT_FALSE(bundle.infoValue("NSPrincipalClass"));
    EXPECT_EQ(bundle.localizedString("greeting", "Messages", "-"), "Hello from the bundle");
    EXPECT_EQ(bundle.localizedString("quoted.key", "Messages", "-"), "Say \"hi\"");
    // The third argument comes back both for a key the table lacks and for a table the bundle
    // lacks.
    EXPECT_EQ(bundle.localizedString("absent", "Messages", "fallback"), "fallback");
    EXPECT_EQ(bundle.localizedString("greeting", "NoSuchTable", "fallback"), "fallback");
    EXPECT_TRUE(bundle.urlForResource("Badge", "svg"));
    // A resource name may not lead out of the resources by a parent step.
    EXPECT_FALSE(bundle.urlForResource("../Info", "plist"));
    EXPECT_FALSE(bundle.image("Badge").isNull());
    EXPECT_TRUE(bundle.image("Absent").isNull());
}

TEST_F(PluginTest, MenuItemsGoWhereThePluginPutsThem) {
    auto& menu = GSApplication::shared().mainMenu();
    QMenu* file = menu.submenuWithTag(MainMenu::fileTag);
    ASSERT_TRUE(file);
    const int revert = MainMenu::indexOfItem(file, MainMenu::itemWithAction(file, "revertDocumentToSaved:"));
    // Checked before it is used: an index of -1 would turn the expected place, revert + 1, into
    // the top of the menu.
    ASSERT_GE(revert, 0);
    QAction* product = MainMenu::itemWithAction(file, "showShellTest:");
    ASSERT_TRUE(product);
    EXPECT_EQ(MainMenu::indexOfItem(file, product), revert + 1);
    MainMenu::validate(file);
    EXPECT_FALSE(product->isEnabled()); // no key document

    QMenu* view = menu.submenuWithTag(MainMenu::viewTag);
    ASSERT_TRUE(view);
    const auto items = view->actions();
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items[0]->text(), "Shell Test Navigation");
    // The navigation item is hidden but still counts among the actions, so the separator is at
    // index 1.
    EXPECT_FALSE(items[0]->isVisible());
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(menu.submenuWithTag(99), nullptr);

    // Inserting past the end appends.
    QMenu scratch;
    scratch.addAction("a");
    auto* late = new QAction("late", &scratch);
    // With "a" at index 0, asking for index 10 puts the new item at index 1.
    MainMenu::insertItem(&scratch, late, 10);
    EXPECT_EQ(MainMenu::indexOfItem(&scratch, late), 1);
}

TEST_F(PluginTest, EveryWindowGetsThePluginsRolesInPlace) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    QTemporaryDir directory;
    auto document = GSApplication::shared().openDocument(
        testing::copyFixture(fixtures, "GlyphsUnitTestSans3.glyphs", directory), false);
    auto* window = document->windowController();
    // Showing the window runs its layouts; the heights checked below are settled only then.
    window->resize(900, 600);
    window->show();

    // Palette: one per window, its height held to its maximum, its text from the bundle.
    ASSERT_EQ(window->palettes().size(), 1u);
    auto& palette = *window->palettes().front();
    EXPECT_EQ(palette.windowController(), window);
    auto* label = qobject_cast<QLabel*>(palette.theView());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Hello from the bundle");
    EXPECT_EQ(label->maximumHeight(), 90);
    EXPECT_EQ(label->height(), 90);

    // Tools: the host's own first, then the plug-in's, chosen by its key.
    const auto tools = window->toolInstances();
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_EQ(tools[1]->title(), "Test Tool");
    EXPECT_TRUE(window->selectToolWithTrigger("t"));
    EXPECT_EQ(window->selectedToolIndex(), 1);
    auto* events = registered<std::vector<std::string>*>("ShellTest.events");
    EXPECT_NE(std::find(events->begin(), events->end(), "tool:activate"), events->end());

    // Inspector: in each edit view, told the active layer.
    events->clear();
    auto* tab = window->addTabWithGlyphs({document->font()->glyphForName("A")});
    ASSERT_EQ(tab->inspectors().size(), 1u);
    EXPECT_NE(std::find(events->begin(), events->end(), "inspector:1"), events->end());

    // Reporter: View ▸ Show Test Reporter switches it on and off through "visibleReporters"; it draws when on.
    auto& app = GSApplication::shared();
    // A second name in the default shows that the switch adds and removes its own alone: Other
    // becomes Other, TestReporter and then Other again.
    app.setDefaultsValue("visibleReporters", QStringList{"Other"});
    QMenu* viewMenu = app.mainMenu().submenuWithTag(MainMenu::viewTag);
    QAction* show = nullptr;
    for (QAction* item : viewMenu->actions()) {
        // The item is matched by its data, which holds the same name that goes into the default,
        // and not by its title.
        if (item->data().toString() == "TestReporter") {
            show = item;
        }
    }
    ASSERT_TRUE(show);
    EXPECT_EQ(show->text(), "Show Test Reporter");
    EXPECT_TRUE(show->isCheckable());
    EXPECT_LT(MainMenu::indexOfItem(viewMenu, MainMenu::itemWithAction(viewMenu, "zoomOut:")),
              MainMenu::indexOfItem(viewMenu, show));
    // render() paints into the pixmap at once, so no event loop is needed. Clearing the list first
    // makes the answer about this one drawing; it also drops whatever earlier steps logged.
    const auto drawsReporter = [&] {
        events->clear();
        QPixmap pixmap(tab->graphicView()->size());
        tab->graphicView()->render(&pixmap);
        return std::find(events->begin(), events->end(), "reporter:draw") != events->end();
    };
    EXPECT_FALSE(drawsReporter());
    show->trigger();
    EXPECT_TRUE(show->isChecked());
    EXPECT_EQ(app.defaultsValue("visibleReporters").toStringList(), (QStringList{"Other", "TestReporter"}));
    EXPECT_TRUE(drawsReporter());
    show->trigger();
    EXPECT_FALSE(show->isChecked());
    EXPECT_EQ(app.defaultsValue("visibleReporters").toStringList(), QStringList{"Other"});
    EXPECT_FALSE(drawsReporter());
    // A change of the default elsewhere (the plug-in's preferences) shows in the menu when it is next validated.
    app.setDefaultsValue("visibleReporters", QStringList{"TestReporter"});
    MainMenu::validate(viewMenu);
    EXPECT_TRUE(show->isChecked());
    // Validating takes the check mark from the default and does not write back: the list is as it
    // was set.
    EXPECT_EQ(app.defaultsValue("visibleReporters").toStringList(), QStringList{"TestReporter"});
    app.setDefaultsValue("visibleReporters", QStringList{});

    // Font-view callback and shortcut command.
    int& cells = *registered<int*>("ShellTest.drawnCells");
    // Zeroed right before the one render, so that the count is that render's alone.
    cells = 0;
    auto* iconView = window->fontViewController()->fontIconView();
    QPixmap grid(iconView->viewport()->size());
    iconView->viewport()->render(&grid);
    const auto [first, last] = iconView->visibleRange();
    // The range is half open: from 3 up to 10 would be 7 cells, with one callback for each.
    EXPECT_EQ(cells, int(last - first));
    // The command is an action among the window's children, found by its object name. The event
    // list was last emptied by drawsReporter(), so the entry checked below is new.
    auto* command = window->findChild<QAction*>("org.quorvel.ShellTest.Command");
    ASSERT_TRUE(command);
    EXPECT_EQ(command->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K));
    command->trigger();
    EXPECT_NE(std::find(events->begin(), events->end(), "command"), events->end());

    // The document closes and its windows are deleted before the temporary folder goes at the end
    // of the test.
    app.closeDocument(*document, false);
    testing::deleteClosedWindows();
}

} // namespace
} // namespace quorvel::host
