// The coordinator's headers come before Qt's keyword macros.
#include "Quorvel/coordinator/GitCoordinator.hpp"

#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>

#include "Quorvel/core/Session.hpp"
#include "Quorvel/plugin/Plugin.hpp"
#include "git/tests/TemporaryRepository.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSEditViewController.hpp"
#include "host/shell/GSGraphicView.hpp"
#include "host/shell/GSScripting.hpp"
#include "host/shell/GSWindowController.hpp"
#include "host/shell/MainMenu.hpp"
#include "host/shell/PluginLoader.hpp"
#include "host/tests/SmallFont.hpp"
#include "testing/Fixtures.hpp"

namespace quorvel::plugin {
namespace {

using git::testing::TemporaryRepository;
using Action = Plugin::Action;
using Difference = core::WorkingDiff::HeadDifference;
using Kind = core::Session::DocumentState::Kind;

bool waitUntil(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 30000);
}

// The bundle is loaded once per process, as the host does.
Plugin& loadedPlugin() {
    static Plugin* plugin = [] {
        auto& application = host::GSApplication::shared();
        auto* loaded = dynamic_cast<Plugin*>(application.pluginLoader().loadBundle(QUORVEL_PLUGIN_BUNDLE));
        EXPECT_NE(loaded, nullptr);
        for (const auto& failure : application.pluginLoader().failures()) {
            ADD_FAILURE() << failure.bundlePath << ": " << failure.reason;
        }
        return loaded;
    }();
    EXPECT_TRUE(waitUntil([] { return plugin && plugin->hasStarted(); }));
    return *plugin;
}

// Closes the document's window and lets its deferred deletions run.
void close(const std::shared_ptr<host::GSDocument>& document) {
    host::GSApplication::shared().closeDocument(*document, false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(10);
}

std::shared_ptr<core::Session> sessionOf(Plugin& plugin, const host::GSDocument& document) {
    std::shared_ptr<core::Session> session;
    waitUntil([&] { return (session = plugin.sessions().session(document)) != nullptr; });
    return session;
}

bool isOperational(const core::Session& session) {
    return session.documentState().kind == Kind::operational && !session.isReevaluatingHeadState() &&
           std::holds_alternative<FontSnapshotState::Available>(session.workingDiff()->headSnapshotState().value);
}

std::vector<std::string> namesShown(const host::GSWindowController& controller) {
    std::vector<std::string> names;
    for (const auto& layer : controller.activeEditViewController()->graphicView()->layers()) {
        names.push_back(layer->glyph()->name().value_or(""));
    }
    return names;
}

TEST(Plugin, StartsWithItsMenusInPlace) {
    auto& plugin = loadedPlugin();
    EXPECT_EQ(plugin.interfaceVersion(), 1);
    EXPECT_EQ(Plugin::shared(), &plugin);
    EXPECT_EQ(plugin.versions().bundleVersion, 1);
    EXPECT_EQ(plugin.versions().hostVersion, host::GSApplication::shared().buildNumber());

    auto& menu = host::GSApplication::shared().mainMenu();
    QMenu* file = menu.submenuWithTag(host::MainMenu::fileTag);
    const auto* revert = host::MainMenu::itemWithAction(file, "revertDocumentToSaved:");
    ASSERT_NE(revert, nullptr);
    EXPECT_EQ(host::MainMenu::indexOfItem(file, plugin.productMenuItem()),
              host::MainMenu::indexOfItem(file, revert) + 1);
    const auto items = plugin.productMenuItem()->menu()->actions();
    std::vector<std::string> shown;
    for (const auto* item : items) {
        shown.push_back(item->isSeparator() ? "-" : host::MainMenu::actionName(item));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"showRepository:", "-",
                                               "openTabWithChangedGlyphs:", "openTabWithChangedLayers:", "-",
                                               "showAboutWindow:", "showReleaseNotes:", "-", "showPreferences:"}));
    EXPECT_EQ(items[2]->text().toStdString(), "New Tab with Changed Glyphs");
    EXPECT_EQ(items[8]->text().toStdString(), "Settings\u2026");

    QMenu* view = menu.submenuWithTag(host::MainMenu::viewTag);
    EXPECT_EQ(view->actions().value(0), plugin.navigationMenuItem());
    EXPECT_EQ(host::MainMenu::tag(plugin.navigationMenuItem()), 1);
    EXPECT_FALSE(plugin.navigationMenuItem()->isVisible());
    EXPECT_TRUE(view->actions().value(1)->isSeparator());
    EXPECT_EQ(plugin.navigationMenuItem()->menu()->actions().value(0)->text().toStdString(), "Expand Entries");

    const auto functions = host::GSScripting::shared().functionNames();
    EXPECT_NE(std::find(functions.begin(), functions.end(), "QuorvelInterface.documentStateOfFont"), functions.end());
}

TEST(Plugin, ADocumentOutsideARepositoryOpensEmptyTabsAndCannotShowARepository) {
    auto& plugin = loadedPlugin();
    auto& application = host::GSApplication::shared();
    TemporaryRepository folder(false);
    folder.write("Small.glyphs", host::fixtures::smallFontText);
    auto document = application.openDocument(folder.root() / "Small.glyphs");
    auto session = sessionOf(plugin, *document);
    ASSERT_TRUE(session);
    ASSERT_TRUE(waitUntil([&] { return session->documentState().kind == Kind::noRepository; }));
    document->windowController()->showWindow();
    ASSERT_TRUE(waitUntil([&] { return Plugin::frontSession() == session; }));

    EXPECT_FALSE(plugin.validate(Action::showRepository));
    EXPECT_TRUE(plugin.validate(Action::openTabWithChangedGlyphs));
    EXPECT_TRUE(plugin.validate(Action::showAboutWindow));
    const int beeps = application.beepCount();
    plugin.perform(Action::showRepository);
    EXPECT_EQ(application.beepCount(), beeps + 1);
    const auto tabs = document->windowController()->editViewControllers().size();
    plugin.perform(Action::openTabWithChangedGlyphs);
    EXPECT_EQ(document->windowController()->editViewControllers().size(), tabs + 1);
    EXPECT_TRUE(namesShown(*document->windowController()).empty());
    close(document);
    EXPECT_EQ(plugin.sessions().session(*document), nullptr);
}

// A real font in a temporary repository, opened in the host: the session becomes operational, the working diff
// answers for edits, the tab commands open what changed, and a commit brings every answer back to unmodified.
TEST(Plugin, AFixtureFontInARepositoryFollowsEditsAndACommit) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    auto& plugin = loadedPlugin();
    auto& application = host::GSApplication::shared();
    TemporaryRepository repository;
    repository.write("Sans.glyphs", testing::readFile(fonts / "GlyphsUnitTestSans3.glyphs"));
    repository.commitAll("first");
    auto document = application.openDocument(repository.root() / "Sans.glyphs");
    auto session = sessionOf(plugin, *document);
    ASSERT_TRUE(session);
    ASSERT_TRUE(waitUntil([&] { return isOperational(*session); })) << session->documentState().description();
    document->windowController()->showWindow();
    ASSERT_TRUE(waitUntil([&] { return Plugin::frontSession() == session; }));
    EXPECT_TRUE(plugin.validate(Action::showRepository));

    auto font = document->font();
    auto& diff = *session->workingDiff();
    const auto first = font->glyphs().at(0);
    const auto edited = font->glyphs().at(2);
    for (const auto& glyph : font->glyphs()) {
        ASSERT_EQ(diff.headDifference(*glyph), Difference::unmodified) << glyph->name().value_or("");
    }
    const auto editedLayer = edited->sortedLayers().at(0);
    editedLayer->setWidth(editedLayer->width() + 11);
    auto added = first->copy();
    added->setName(font->saveNameForName(first->name().value_or("a") + ".ss01"));
    font->addGlyph(added);
    EXPECT_EQ(diff.headDifference(*edited), Difference::modified);
    EXPECT_EQ(diff.headDifference(*editedLayer), Difference::modified);
    EXPECT_EQ(diff.headDifference(*edited->sortedLayers().at(1)), Difference::unmodified);
    EXPECT_EQ(diff.headDifference(*font->glyphForName(*added->name())), Difference::added);
    EXPECT_EQ(diff.headDifference(*first), Difference::unmodified);

    const struct {
        Action action;
        std::vector<std::string> names;
    } tabs[] = {
        {Action::openTabWithAddedGlyphs, {*added->name()}},
        {Action::openTabWithModifiedGlyphs, {*edited->name()}},
        {Action::openTabWithChangedGlyphs, {*edited->name(), *added->name()}},
        {Action::openTabWithModifiedLayers, {*edited->name()}},
    };
    for (const auto& tab : tabs) {
        plugin.perform(tab.action);
        EXPECT_EQ(namesShown(*document->windowController()), tab.names) << Plugin::actionName(tab.action);
    }

    // Saved and committed through the repository: the coordinator announces the commit.
    document->save();
    repository.commitAll("edits");
    session->coordinator()->signalStateChange(UpdateScope::commit());
    ASSERT_TRUE(
        waitUntil([&] { return isOperational(*session) && diff.headDifference(*edited) == Difference::unmodified; }));
    EXPECT_EQ(diff.headDifference(*font->glyphForName(*added->name())), Difference::unmodified);
    EXPECT_EQ(diff.headDifference(*editedLayer), Difference::unmodified);
    close(document);
}

} // namespace
} // namespace quorvel::plugin
