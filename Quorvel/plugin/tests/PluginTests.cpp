#include "Quorvel/coordinator/GitCoordinator.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <QApplication>
#include <QComboBox>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "Quorvel/about/AboutView.hpp"
#include "Quorvel/about/AboutWindowController.hpp"
#include "Quorvel/about/ReleaseNotes.hpp"
#include "Quorvel/about/ReleaseNotesWindowController.hpp"
#include "Quorvel/changesets/ChangesetStore.hpp"
#include "Quorvel/core/Session.hpp"
#include "Quorvel/diff-container/DiffPreviewViewController.hpp"
#include "Quorvel/diff-container/DiffViewController.hpp"
#include "Quorvel/diff-container/DiffVisualViewController.hpp"
#include "Quorvel/diff-container/LayerDiffView.hpp"
#include "Quorvel/diff-view/DiffOutlineModel.hpp"
#include "Quorvel/diff-view/DiffOutlineView.hpp"
#include "Quorvel/diff-view/DiffOutlineViewController.hpp"
#include "Quorvel/diff-view/ValueText.hpp"
#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/plugin/Plugin.hpp"
#include "Quorvel/repository-window/Dashboard.hpp"
#include "Quorvel/repository-window/FontViewCellReporter.hpp"
#include "Quorvel/repository-window/InspectorStatusIndicator.hpp"
#include "Quorvel/repository-window/InspectorViewGlyphController.hpp"
#include "Quorvel/restoration/ComponentsRestoration.hpp"
#include "Quorvel/restoration/ComponentsRestorationStore.hpp"
#include "Quorvel/restoration/ComponentsRestorationVisualization.hpp"
#include "Quorvel/restoration/DiscardTransaction.hpp"
#include "Quorvel/restoration/RestorationInfo.hpp"
#include "Quorvel/restoration/RestorationPopover.hpp"
#include "Quorvel/settings/PreferencesTabViewController.hpp"
#include "Quorvel/settings/PreferencesWindowController.hpp"
#include "Quorvel/ui-kit/Assets.hpp"
#include "Quorvel/ui-kit/WindowMessage.hpp"
#include "Quorvel/working-copy/StatusTreeModel.hpp"
#include "Quorvel/working-copy/WorkingCopyDetails.hpp"
#include "Quorvel/working-copy/WorkingCopyEditor.hpp"
#include "Quorvel/working-copy/WorkingCopyViewController.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSEditViewController.hpp"
#include "host/shell/GSFontViewController.hpp"
#include "host/shell/GSGraphicView.hpp"
#include "host/shell/GSScripting.hpp"
#include "host/shell/GSWindowController.hpp"
#include "host/shell/MainMenu.hpp"
#include "host/shell/PluginLoader.hpp"
#include "host/shell/PluginRegistry.hpp"
#include "testing/EventLoop.hpp"
#include "testing/EventsSettled.hpp"
#include "testing/Fixtures.hpp"
#include "testing/FontEdits.hpp"
#include "testing/RenderedFontView.hpp"
#include "testing/ScreenFit.hpp"
#include "testing/SmallFont.hpp"
#include "testing/TemporaryRepository.hpp"
#include "testing/WidgetsSettled.hpp"
#include "testing/Xvfb.hpp"

namespace quorvel::plugin {
namespace {

using git::testing::TemporaryRepository;
using Action = Plugin::Action;
using Difference = core::WorkingDiff::HeadDifference;
using Kind = core::Session::DocumentState::Kind;

using quorvel::testing::waitUntil;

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
    EXPECT_TRUE(quorvel::testing::waitForEventsSettled());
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

/// Small.glyphs in a temporary folder, committed once per text of `commits` (text and message; without commits the
/// folder is no repository), opened in the host, with the session the plug-in gave its document.
struct OpenSmallFont {
    TemporaryRepository repository;
    std::shared_ptr<host::GSDocument> document;
    std::shared_ptr<core::Session> session;

    OpenSmallFont(Plugin& plugin, const std::vector<std::pair<std::string, std::string>>& commits, bool display = true)
        : repository(!commits.empty()) {
        repository.write("Small.glyphs", host::fixtures::smallFontText);
        for (const auto& [text, message] : commits) {
            repository.write("Small.glyphs", text);
            repository.commitAll(message);
        }
        document = host::GSApplication::shared().openDocument(repository.root() / "Small.glyphs", display);
        session = sessionOf(plugin, *document);
    }
};

/// Small.glyphs with the first master layer of A 20 units wider.
std::string smallFontWithWiderA() {
    auto text = host::fixtures::smallFontText;
    text.replace(text.find("width = 500;"), 12, "width = 520;");
    return text;
}

/// The records of Small.glyphs, newest first, once the font's session is operational; none when it never is.
std::vector<Record> recordsWhenOperational(const OpenSmallFont& open) {
    if (!open.session || !waitUntil([&] { return isOperational(*open.session); })) {
        ADD_FAILURE() << "the session is not operational";
        return {};
    }
    return open.session->coordinator()
        ->loadRecords(*RelativeFilePath::checked("Small.glyphs"), std::nullopt, 10)
        .result();
}

/// Runs Python in the host's console namespace, expecting it to run through; answers what it printed.
std::function<std::string(const std::string&)> scriptRunner(std::string& output) {
    return [&output](const std::string& code) {
        const bool ran = host::GSScripting::shared().execute(code, output);
        EXPECT_TRUE(ran) << code << "\n" << output;
        return output;
    };
}

/// Python that imports the module and names the open font of a file `font`.
std::string importWithFont(const std::filesystem::path& file) {
    return "import quorvel, quorvel_host\n"
           "font = [quorvel_host.Font(d['id']) for d in quorvel_host.call('GSApplication.fontDocuments')\n"
           "        if d['path'] == " +
           ::testing::PrintToString(file.string()) + "][0]\n";
}

std::vector<std::string> namesShown(const host::GSWindowController& controller) {
    std::vector<std::string> names;
    for (const auto& layer : controller.activeEditViewController()->graphicView()->layers()) {
        names.push_back(layer->glyph()->name().value_or(""));
    }
    return names;
}

// Every name in the file column of a tree model, depth first.
void collectNames(const QAbstractItemModel& model, const QModelIndex& parent, std::vector<std::string>& names) {
    for (int row = 0; row < model.rowCount(parent); ++row) {
        names.push_back(model.index(row, StatusTreeModel::fileColumn, parent).data().toString().toStdString());
        collectNames(model, model.index(row, 0, parent), names);
    }
}

bool lists(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

void setFontViewBadges(bool on) {
    UserDefaults::standard().setValue(QString::fromUtf8(keys::showStatusIndicatorsInFontView.data()), on);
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

// The tab commands and the navigation commands carry their pictures; each picture is its own.
TEST(Plugin, MenuItemsCarryTheirImages) {
    auto& plugin = loadedPlugin();
    const auto product = plugin.productMenuItem()->menu()->actions();
    const auto glyphs = product[2]->menu()->actions();
    const auto layers = product[3]->menu()->actions();
    const auto navigation = plugin.navigationMenuItem()->menu()->actions();
    const std::vector<const QAction*> pictured = {product[2],    product[3],    glyphs[2],     glyphs[3],
                                                  navigation[0], navigation[1], navigation[3], navigation[4]};
    std::vector<QImage> pictures;
    for (const auto* item : pictured) {
        SCOPED_TRACE(item->text().toStdString());
        ASSERT_FALSE(item->icon().isNull());
        pictures.push_back(item->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32));
    }
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        for (std::size_t j = i + 1; j < pictures.size(); ++j) {
            EXPECT_NE(pictures[i], pictures[j])
                << pictured[i]->text().toStdString() << " and " << pictured[j]->text().toStdString();
        }
    }
    EXPECT_EQ(layers[2]->icon().pixmap(16, 16).toImage(), glyphs[2]->icon().pixmap(16, 16).toImage())
        << "added layers and added glyphs share the plus";
    EXPECT_TRUE(product[0]->icon().isNull()) << "the repository command has no picture";
    EXPECT_TRUE(product[5]->icon().isNull()) << "nor has About";
    EXPECT_TRUE(glyphs[0]->icon().isNull()) << "nor has the added-and-modified command";
}

TEST(Plugin, TheSettingsItemOpensTheOneSettingsWindow) {
    auto& plugin = loadedPlugin();
    auto& application = host::GSApplication::shared();
    const int beeps = application.beepCount();
    EXPECT_TRUE(plugin.validate(Action::showPreferences));
    plugin.perform(Action::showPreferences);
    auto& window = PreferencesWindowController::shared();
    EXPECT_TRUE(window.isVisible());
    window.close();
    plugin.perform(Action::showPreferences);
    EXPECT_EQ(&PreferencesWindowController::shared(), &window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(application.beepCount(), beeps);
    window.close();
}

TEST(Plugin, RegistersTheComparisonToolAndReporter) {
    loadedPlugin();
    const auto& registry = host::PluginRegistry::shared();
    ASSERT_TRUE(std::any_of(registry.tools().begin(), registry.tools().end(),
                            [](const auto& entry) { return entry.name == "QuorvelComparisonTool"; }));
    const auto reporter = std::find_if(registry.reporters().begin(), registry.reporters().end(),
                                       [](const auto& r) { return r->className() == "Quorvel.Reporter"; });
    ASSERT_NE(reporter, registry.reporters().end());
    QMenu* view = host::GSApplication::shared().mainMenu().submenuWithTag(host::MainMenu::viewTag);
    const auto items = view->actions();
    const auto item = std::find_if(items.begin(), items.end(),
                                   [](const QAction* a) { return a->text() == QStringLiteral("Show Quorvel"); });
    ASSERT_NE(item, items.end());
    EXPECT_EQ((*item)->shortcut(), QKeySequence(Qt::ControlModifier | Qt::Key_L));
}

TEST(Plugin, ADocumentOutsideARepositoryOpensEmptyTabsAndCannotShowARepository) {
    auto& plugin = loadedPlugin();
    auto& application = host::GSApplication::shared();
    OpenSmallFont open(plugin, {});
    const auto& document = open.document;
    const auto& session = open.session;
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

// The versions palette in a window's sidebar: its activity, repository and settings buttons stand in the palette's
// header, so the list starts at the palette's top, and dragging the palette's lower edge stores a new height.
TEST(Plugin, TheVersionsPaletteListStartsAtItsTopAndItsEdgeSetsItsHeight) {
    auto& plugin = loadedPlugin();
    OpenSmallFont open(plugin, {{host::fixtures::smallFontText, "first"}});
    auto* window = open.document->windowController();
    ASSERT_TRUE(window);
    const auto& palettes = window->palettes();
    const auto found = std::find_if(palettes.begin(), palettes.end(),
                                    [](const auto& palette) { return palette->title() == "Quorvel"; });
    ASSERT_NE(found, palettes.end());
    auto& palette = **found;
    QWidget* view = palette.theView();
    ASSERT_TRUE(waitUntil([&] { return view->isVisible(); }));
    QWidget* section = view->parentWidget();
    ASSERT_TRUE(section);
    QWidget* header = section->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).front();
    ASSERT_NE(header, view);
    const auto tips = [](const QWidget* widget) {
        QStringList found;
        for (const auto* button : widget->findChildren<QToolButton*>()) {
            found << button->toolTip();
        }
        return found;
    };
    EXPECT_EQ(tips(header).size(), 2) << tips(header).join(QStringLiteral(", ")).toStdString();
    for (const auto& tip : tips(header)) {
        EXPECT_FALSE(tips(view).contains(tip)) << tip.toStdString();
    }
    auto* list = view->findChild<QListView*>(QStringLiteral("QuorvelRecordColumn"));
    ASSERT_TRUE(list);
    EXPECT_LE(list->mapTo(view, QPoint(0, 0)).y(), 2) << "no row of buttons above the list";

    const int before = view->height();
    EXPECT_EQ(before, palette.currentHeight());
    auto* grip = section->findChild<QWidget*>(QStringLiteral("paletteHeightGrip"));
    ASSERT_TRUE(grip);
    const auto drag = [&](QEvent::Type type, int dy, Qt::MouseButtons buttons) {
        const QPointF local(10, 2 + dy);
        QMouseEvent event(type, local, grip->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(grip, &event);
    };
    drag(QEvent::MouseButtonPress, 0, Qt::LeftButton);
    drag(QEvent::MouseMove, 60, Qt::LeftButton);
    drag(QEvent::MouseButtonRelease, 60, Qt::NoButton);
    EXPECT_EQ(view->height(), before + 60);
    EXPECT_EQ(UserDefaults::standard().integerValue(QString::fromUtf8(keys::paletteHeight.data())), before + 60);
    palette.setCurrentHeight(before);
    EXPECT_EQ(view->height(), before);
    close(open.document);
}

// The repository of an open document disappears: at the next activation the session lets go of its coordinator,
// and so does the repository window that showed it.
TEST(Plugin, ARepositoryWindowLetsGoOfACoordinatorItsSessionDropped) {
    auto& plugin = loadedPlugin();
    auto& application = host::GSApplication::shared();
    OpenSmallFont open(plugin, {{host::fixtures::smallFontText, "first"}});
    auto& repository = open.repository;
    const auto& document = open.document;
    const auto& session = open.session;
    ASSERT_TRUE(session);
    ASSERT_TRUE(waitUntil([&] { return session->coordinator() != nullptr; }));
    document->windowController()->showWindow();
    ASSERT_TRUE(waitUntil([&] { return Plugin::frontSession() == session; }));
    plugin.perform(Action::showRepository);
    QPointer<Dashboard> window = Dashboard::dashboard(session->coordinator());
    ASSERT_TRUE(window && window->isVisible());

    // Gone at once, as a move elsewhere does: a removal file by file would let the coordinator's background reads
    // open handles on a repository half taken apart.
    std::filesystem::rename(repository.root() / ".git", repository.root() / "moved-away.git");
    Q_EMIT application.applicationDidBecomeActive();
    EXPECT_TRUE(waitUntil([&] { return session->coordinator() == nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return window && window->coordinator() == nullptr; }));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quorvel"));
    window->close();
    close(document);
}

// Scripts reach the plug-in through the bundle's Python module: the state, the listed versions, what a version
// changed (with the open font's glyphs and layers), and loading a version, whose callback runs later.
TEST(Plugin, TheScriptModuleAnswersForAnOpenFont) {
    auto& plugin = loadedPlugin();
    OpenSmallFont open(plugin, {{host::fixtures::smallFontText, "first"}, {smallFontWithWiderA(), "a \"wider\" A"}},
                       false);
    auto& repository = open.repository;
    const auto& document = open.document;
    const auto& session = open.session;
    const auto records = recordsWhenOperational(open);
    ASSERT_EQ(records.size(), 2u);
    // The window's versions palette lists the versions and indexes their changesets: let it finish, then forget
    // the older version's changeset so that it counts as not computed.
    ASSERT_TRUE(waitUntil(
        [&] { return session->records().size() == 2 && !ChangesetStore::runningIndexingProgress(session->id()); }));
    ChangesetStore::memoryCache().removeValue(ChangesetStore::key(records[1]));
    session->setRecords(records);
    FontChangeset changeset;
    changeset.glyphs["A"] = {{FontChangeset::Status::modified, FontChangeset::Color(3)},
                             {{LayerID("m01"), {FontChangeset::Status::modified, FontChangeset::Color(12)}}}};
    changeset.glyphs["gone"] = {{FontChangeset::Status::added, FontChangeset::Color(14)}, {}};
    ChangesetStore::insert(ChangesetStore::key(records[0]), changeset);

    auto& scripting = host::GSScripting::shared();
    std::string output;
    const auto run = scriptRunner(output);
    run(importWithFont(repository.root() / "Small.glyphs") + "records = quorvel.qv_available_records_for_font(font)\n"
                                                             "results = []");
    EXPECT_EQ(run("print(quorvel.qv_document_state_of_font(font) == quorvel.OPERATIONAL, len(records))"), "True 2\n");
    EXPECT_EQ(run("r = records[0]\n"
                  "print(r.commit.id, r.filePath, r.commit.summary, r.commit.author is not r.commit.author,\n"
                  "      r.commit.author.date.tzinfo is not None)\n"
                  "print(r.commit)"),
              records[0].commit.id.description() + " Small.glyphs a \"wider\" A True True\n<QuorvelCommit " +
                  records[0].commit.id.description().substr(0, 7) + " \"a \\\"wider\\\" A\">\n");
    EXPECT_EQ(run("raw = quorvel.qv_raw_glyph_changeset_of_record(records[0], font)\n"
                  "a, gone = raw['A'], raw['gone']\n"
                  "print(sorted(raw), a['info']['status'], a['info']['sourceColorIndex'], "
                  "a['info']['liveObject'] == font.glyphs['A'])\n"
                  "print(sorted(a['layers']['m01']), a['layers']['m01']['liveObject'].id, sorted(gone['info']))"),
              "['A', 'gone'] 3 3 True\n['liveObject', 'status'] m01 ['status']\n");
    EXPECT_EQ(run("print({g.name: [l.id for l in ls] for g, ls in "
                  "quorvel.qv_glyph_changeset_of_record(records[0], font).items()})"),
              "{'A': ['m01']}\n");
    // Nothing computed for the older version, no version compared yet.
    EXPECT_EQ(run("print(quorvel.qv_raw_glyph_changeset_of_record(records[1], font), "
                  "quorvel.qv_glyph_changeset_of_record(records[1], font), quorvel.qv_active_version_of_font(font))"),
              "None None None\n");
    run("quorvel.qv_load_version_for_record(font, records[1], lambda v, e: results.append((v, e)))");
    ASSERT_TRUE(waitUntil([&] { return run("print(len(results))") == "1\n"; }));
    EXPECT_EQ(run("v, e = results[0]\nprint(e, v.record.commit.id == records[1].commit.id, "
                  "repr(v).startswith('<QuorvelVersion ' + records[1].commit.id[:7] + ' Small.glyphs '))"),
              "None True True\n");
    // The version's font reads like an open font, as it was in that commit, and cannot be edited; a second load
    // of the record gives the same font while the first version holds it, and it is let go with the last holder.
    EXPECT_EQ(run("f = v.font\nlayer = f.glyphs['A'].layers[0]\n"
                  "print(layer.id, layer.width, f.familyName == font.familyName, len(f.glyphs) == len(font.glyphs))"),
              "m01 500.0 True True\n");
    EXPECT_FALSE(scripting.execute("layer.width = 1", output));
    EXPECT_NE(output.find("read-only"), std::string::npos) << output;
    run("quorvel.qv_load_version_for_record(font, records[1], lambda v, e: results.append((v, e)))");
    ASSERT_TRUE(waitUntil([&] { return run("print(len(results))") == "2\n"; }));
    EXPECT_EQ(run("print(results[1][0].font == f, results[1][0].font is not f)"), "True True\n");
    EXPECT_EQ(run("font_id = f._id\ndel v, f, layer, results[:]\nimport gc\ngc.collect()\n"
                  "try:\n    quorvel_host.call('GSFont.info', font_id)\nexcept RuntimeError as error:\n"
                  "    print('no longer open' in str(error))"),
              "True\n");
    // A wrong argument is a Python error, not a crash.
    EXPECT_FALSE(scripting.execute("quorvel.qv_document_state_of_font('Small')", output));
    EXPECT_NE(output.find("TypeError"), std::string::npos) << output;
    // A font without a session (the document's font read again from its file, before the session takes it up on
    // a later turn): loading answers false and never calls back.
    document->revertToSaved();
    EXPECT_EQ(run("print(quorvel.qv_load_version_for_record(font, records[1], lambda v, e: results.append((v, e))))"),
              "False\n");
    ASSERT_TRUE(quorvel::testing::waitForEventsSettled()); // a call back would have come by now
    EXPECT_EQ(run("print(results)"), "[]\n");
    close(document);
}

// Scripts ask a glyph or a layer how it stands against HEAD (1 unmodified, 3 modified, 0 unknown), without the
// plug-in's module; a closed font's glyph answers unknown.
TEST(Plugin, ScriptsReadTheStatusOfGlyphsAndLayers) {
    auto& plugin = loadedPlugin();
    OpenSmallFont open(plugin, {{host::fixtures::smallFontText, "first"}}, false);
    ASSERT_EQ(recordsWhenOperational(open).size(), 1u);
    std::string output;
    const auto run = scriptRunner(output);
    run("import quorvel_host\n"
        "a = [quorvel_host.Font(d['id']) for d in quorvel_host.call('GSApplication.fontDocuments')\n"
        "     if d['path'] == " +
        ::testing::PrintToString((open.repository.root() / "Small.glyphs").string()) + "][0].glyphs['A']");
    EXPECT_EQ(run("layer = a.layers[0]\nprint(a.quorvelStatus(), layer.quorvelStatus())"), "1 1\n");
    run("layer.width = 612");
    EXPECT_EQ(run("print(a.quorvelStatus(), layer.quorvelStatus())"), "3 3\n");
    close(open.document);
    EXPECT_EQ(run("print(a.quorvelStatus(), layer.quorvelStatus())"), "0 0\n");
}

// Scripts restore from the window's compared version through the module: the info names both sides, a glyph
// restore is one step of the document's undo (here taken back from the script), a plan decides the components.
TEST(Plugin, TheScriptModuleRestoresAGlyphFromTheComparedVersionAndItIsUndone) {
    auto& plugin = loadedPlugin();
    OpenSmallFont open(plugin, {{host::fixtures::smallFontText, "first"}, {smallFontWithWiderA(), "a wider A"}}, false);
    const auto& document = open.document;
    const auto& session = open.session;
    const auto records = recordsWhenOperational(open);
    ASSERT_EQ(records.size(), 2u);

    auto& scripting = host::GSScripting::shared();
    // Weakly: the scripting surface keeps its functions for good.
    scripting.registerFunction("Test.undo", [weak = std::weak_ptr(document)](const QVariantList&) {
        if (const auto document = weak.lock()) {
            document->undoStack()->undo();
        }
        return QVariant();
    });
    std::string output;
    const auto run = scriptRunner(output);
    run(importWithFont(open.repository.root() / "Small.glyphs") + "layer = font.glyphs['A'].layers[0]");
    EXPECT_EQ(run("print(quorvel.RestorationInfo.info_for(layer))"), "None\n") << "no version compared yet";

    ASSERT_TRUE(QCoro::waitFor(session->loadAndRepresentRecord(records[1])));
    EXPECT_EQ(run("info = quorvel.RestorationInfo.info_for(layer)\n"
                  "print(info.baseGlyphName, info.restorationGlyphName, info.baseLayer.width,\n"
                  "      info.restorationLayer.width, info.baseFont == font, info.restorationFont != font)"),
              "A A 520.0 500.0 True True\n");
    EXPECT_EQ(run("glyph = quorvel.qv_restore_glyph_as_replacement(info, quorvel.ComponentIntegrationPlan())\n"
                  "print(glyph.name, glyph.layers[0].width, font.glyphs['A.001'].layers[0].width)"),
              "A 500.0 520.0\n");
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(document->undoStack()->undoText(), QStringLiteral("Restore Glyph")) << "Edit ▸ Undo names the step";
    EXPECT_EQ(run("quorvel_host.call('Test.undo')\nprint(font.glyphs['A'].layers[0].width, 'A.001' in font.glyphs)"),
              "520.0 False\n");

    // Components by the plan: Aacute restored beside the current one as paths has none left.
    EXPECT_EQ(run("info = quorvel.qv_restoration_info_for_layer(font.glyphs['Aacute'].layers[0])\n"
                  "plan = quorvel.ComponentIntegrationPlan(fallback=quorvel.INTEGRATE_AS_PATHS)\n"
                  "alternative = quorvel.qv_restore_glyph_as_alternative(info, plan)\n"
                  "print(alternative.name, alternative.layers[0].components, len(alternative.layers[0].paths) > 0,\n"
                  "      [c.name for c in font.glyphs['Aacute'].layers[0].components])"),
              "Aacute.001 [] True ['A', 'acute']\n");
    EXPECT_EQ(run("backup = quorvel.qv_restore_layer_as_backup_layer(quorvel.RestorationInfo.info_for(layer))\n"
                  "print(backup.width, backup.id != layer.id, backup.associatedMasterId == layer.associatedMasterId)"),
              "500.0 True True\n");
    EXPECT_EQ(document->undoStack()->undoText(), QStringLiteral("Restore Layer as Backup Layer"));
    // Bad input is a Python error, and nothing changes.
    const auto before = document->font()->fileText();
    EXPECT_FALSE(scripting.execute("quorvel.ComponentIntegrationPlan({'acute': 4})", output));
    EXPECT_NE(output.find("ValueError"), std::string::npos) << output;
    EXPECT_FALSE(scripting.execute("quorvel.qv_restore_layer_as_background('A')", output));
    EXPECT_NE(output.find("TypeError"), std::string::npos) << output;
    // A code past the module's check is refused by the host the same way: whole numbers 1 to 3 only.
    for (const char* code : {"2.5", "True", "4"}) {
        EXPECT_FALSE(scripting.execute(
            std::string("quorvel_host.call('QuorvelInterface.restoreLayerAsBackground',\n"
                        "                  *quorvel.RestorationInfo.info_for(layer)._arguments(), {}, ") +
                code + ")",
            output))
            << code;
        EXPECT_NE(output.find("a strategy is 1"), std::string::npos) << code << ": " << output;
    }
    EXPECT_FALSE(
        scripting.execute("info._values['commit'] = '0' * 40\nquorvel.qv_restore_layer_as_background(info)", output));
    EXPECT_NE(output.find("compared version changed"), std::string::npos) << output;
    EXPECT_EQ(document->font()->fileText(), before);
    // The infos lend the version's font to the script until the script lets go of them.
    EXPECT_EQ(run("font_id = info._lease.id\ndel info, glyph, alternative, backup, plan\nimport gc\ngc.collect()\n"
                  "try:\n    quorvel_host.call('GSFont.info', font_id)\nexcept RuntimeError as error:\n"
                  "    print('no longer open' in str(error))"),
              "True\n");
    close(document);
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

    // The edit tab's glyph inspector carries the status indicator.
    plugin.perform(Action::openTabWithModifiedGlyphs);
    const auto* inspector = document->windowController()->activeEditViewController()->glyphInspector();
    ASSERT_NE(inspector, nullptr);
    ASSERT_NE(statusIndicator(*inspector), nullptr);
    EXPECT_TRUE(statusIndicator(*inspector)->isShowingBadge());

    document->save();

    // The font view draws the modified badge on the edited glyph's cell, none on an unchanged one's.
    auto* controller = document->windowController();
    controller->showGlyphInFontView(*edited);
    auto* fontView = controller->fontViewController()->fontIconView();
    ASSERT_TRUE(waitUntil([&] { return fontView->isVisible() && fontView->viewport()->width() > 0; }));
    const auto cell = [&](const host::GSGlyph& glyph) { return fontView->cellRect(*font->indexOfGlyph(glyph)); };
    ASSERT_LT(*font->indexOfGlyph(*edited), fontView->visibleRange().second);
    const QImage badged = quorvel::testing::renderFontView(*fontView);
    setFontViewBadges(false);
    const QImage plain = quorvel::testing::renderFontView(*fontView);
    setFontViewBadges(true);
    const QRect badge = FontViewCellReporter::badgeRect(cell(*edited)).toAlignedRect();
    EXPECT_GT(quorvel::testing::badgePixels(badged, plain, badge).inside, 40);
    EXPECT_EQ(badged.pixelColor(badge.topLeft() + QPoint(25, 7)).rgb(),
              Assets::color(Assets::ColorName::statusModified, false).rgb());
    const QRect unchanged = FontViewCellReporter::badgeRect(cell(*first)).toAlignedRect();
    EXPECT_EQ(quorvel::testing::badgePixels(badged, plain, unchanged).inside, 0);

    // The repository window, opened from the menu, lists the changed font and glyph on its working-copy page,
    // and the navigation menu shows while it is key.
    plugin.perform(Action::showRepository);
    QPointer<Dashboard> window;
    for (auto* open : Dashboard::openDashboards()) {
        window = open->coordinator() == session->coordinator() ? open : window.data();
    }
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; })) << "active window";
    EXPECT_TRUE(waitUntil([&] { return plugin.navigationMenuItem()->isVisible(); }));
    auto* page = qobject_cast<WorkingCopyViewController*>(window->showWorkingCopy());
    ASSERT_NE(page, nullptr);
    std::vector<std::string> listed;
    EXPECT_TRUE(waitUntil([&] {
        listed.clear();
        collectNames(*page->editor()->model(), {}, listed);
        return lists(listed, "Sans.glyphs");
    })) << ::testing::PrintToString(listed);
    controller->showWindow();
    EXPECT_TRUE(waitUntil([&] { return !plugin.navigationMenuItem()->isVisible(); }));

    // Committed through the repository: the coordinator announces the commit.
    repository.commitAll("edits");
    session->coordinator()->signalStateChange(UpdateScope::commit());
    ASSERT_TRUE(
        waitUntil([&] { return isOperational(*session) && diff.headDifference(*edited) == Difference::unmodified; }));
    EXPECT_EQ(diff.headDifference(*font->glyphForName(*added->name())), Difference::unmodified);
    EXPECT_EQ(diff.headDifference(*editedLayer), Difference::unmodified);
    close(document);
    // The only session of the tree is gone: the window lets go of its coordinator.
    ASSERT_TRUE(window);
    EXPECT_EQ(window->coordinator(), nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quorvel"));
    window->close();
}

TEST(Plugin, AboutAndWhatsNewOpenTheirWindowsFromTheMenu) {
    auto& plugin = loadedPlugin();
    auto& application = host::GSApplication::shared();
    const int beeps = application.beepCount();
    plugin.perform(Action::showAboutWindow);
    auto* about = about::AboutWindowController::shared();
    ASSERT_TRUE(about);
    EXPECT_TRUE(about->window()->isVisible());
    EXPECT_EQ(about->window()->height(), about::AboutWindowController::windowHeight);
    const auto& versions = plugin.versions();
    EXPECT_EQ(about->aboutView()->versionLine(), QStringLiteral("Version %1 (%2)")
                                                     .arg(QString::fromStdString(versions.bundleVersionString))
                                                     .arg(versions.bundleVersion));
    plugin.perform(Action::showReleaseNotes);
    auto* whatsNew = about::ReleaseNotesWindowController::shared();
    ASSERT_TRUE(whatsNew);
    EXPECT_TRUE(whatsNew->window()->isVisible());
    // Without a translation engine the view offers no translation.
    EXPECT_FALSE(whatsNew->releaseNotes()->isTranslationAvailable());
    EXPECT_EQ(application.beepCount(), beeps);
    about->window()->close();
    whatsNew->window()->close();
}

// MARK: Windows under Xvfb

// The screen the run under Xvfb has ("1280x800"); empty in an ordinary run.
QString xvfbScreen() {
    return qEnvironmentVariable("QUORVEL_XVFB_SCREEN");
}

// The window is whole on its screen with no text cut; the screen as it looks then is kept as <prefix>-<name>.png.
void expectWholeAndUncut(const QWidget& window, const std::string& name) {
    SCOPED_TRACE(name);
    if (window.isVisible() && window.windowHandle()) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.windowHandle(), 300000));
    }
    ASSERT_TRUE(testing::waitForWidgetsSettled(window));
    if (const auto problem = testing::offScreen(window)) {
        ADD_FAILURE() << *problem;
    }
    for (const auto& problem : testing::cutTexts(window)) {
        ADD_FAILURE() << problem;
    }
    const auto prefix = qEnvironmentVariable("QUORVEL_SCREENSHOT_PREFIX");
    if (!prefix.isEmpty()) {
        QGuiApplication::primaryScreen()->grabWindow(0).save(prefix + QStringLiteral("-%1.png").arg(name.c_str()));
    }
}

/// The values of the diff outline's rows in sight that a person cannot read whole without scrolling sideways: cut
/// at their half's end, or standing past the view's edge. Each is measured as it reads: the value text, a node's
/// symbol and, after the source, the hint of how it changed.
std::vector<std::string> cutOutlineValues(const DiffOutlineView& view) {
    std::vector<std::string> problems;
    const auto* model = qobject_cast<const DiffOutlineModel*>(view.model());
    if (!model || !model->rootStatus() || *model->rootStatus() != DiffItem::Status::modified) {
        return problems;
    }
    QFont hintFont = view.font();
    hintFont.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(view.font()), hintMetrics(hintFont);
    const auto needed = [&](const DiffOutlineValue& value, const std::optional<QString>& after) {
        return (value.as<DiffOutlineValue::Node>() ? 22.0 : 0.0) +
               metrics.horizontalAdvance(ValueText::plainText(value, {})) +
               (after && !after->isEmpty() ? 6 + hintMetrics.horizontalAdvance(*after) : 0.0);
    };
    const int column = view.columnWidth(DiffOutlineModel::valueColumn);
    const double sourceHalf = view.sourceHalfWidth(column);
    const int columnLeft = view.columnViewportPosition(DiffOutlineModel::valueColumn);
    for (QModelIndex row = view.indexAt(QPoint(1, 1)); row.isValid(); row = view.indexBelow(row)) {
        if (view.visualRect(row).top() >= view.viewport()->height()) {
            break;
        }
        const auto item = model->item(row);
        if (!item || (item->move() && item->move()->side == DeltaSide::source)) {
            continue;
        }
        const auto source = model->displayValue(*item, DeltaSide::source);
        const auto target = model->displayValue(*item, DeltaSide::target);
        const auto hint = ValueText::modificationHint(source, target, item->status() == DiffItem::Status::modified);
        const double indentation =
            view.valueIndentationUnit() *
            row.siblingAtColumn(DiffOutlineModel::valueColumn).data(DiffOutlineModel::levelRole).toInt();
        const auto text = row.siblingAtColumn(DiffOutlineModel::keyColumn).data().toString() + QStringLiteral(": ") +
                          ValueText::plainText(source, {}) + QStringLiteral(" → ") + ValueText::plainText(target, {});
        if (indentation + needed(source, hint) > sourceHalf + 1) {
            problems.push_back("Before value of “" + text.toStdString() + "” is cut");
        }
        const double targetEnd =
            sourceHalf + DiffOutlineView::valueSidesGap + indentation + needed(target, std::nullopt);
        if (targetEnd > column + 1) {
            problems.push_back("After value of “" + text.toStdString() + "” is cut");
        } else if (!ValueText::plainText(target, {}).isEmpty() &&
                   columnLeft + targetEnd > view.viewport()->width() + 1) {
            problems.push_back("After value of “" + text.toStdString() + "” stands past the view's edge");
        }
    }
    return problems;
}

/// Names as long as a designer's font has them: the windows must show them whole.
constexpr const char* longComponentGlyphName = "Adieresis.ss01.alternate001";
constexpr const char* longSubject =
    "Initial version of the sans with its three masters, the kerning and every glyph of the Latin set";
const std::vector<std::pair<std::string, std::string>> longMasterNames{
    {"Light", "Light Extra Condensed Display"},
    {"Regular", "Regular Semi Expanded Text"},
    {"Bold", "Bold Ultra Expanded Display"},
};

/// GlyphsUnitTestSans3.glyphspackage with long master names and Adieresis under a long name, committed three times
/// (with a long subject, then A, then n wider), then A edited in the open font and saved: its width and its first
/// path's nodes moved.
struct EditedPackage {
    TemporaryRepository repository;
    std::filesystem::path font;

    explicit EditedPackage(const std::filesystem::path& fixtures) {
        const std::string name = "GlyphsUnitTestSans3.glyphspackage";
        font = repository.root() / name;
        testing::copyWritable(fixtures / name, font);
        auto info = testing::readFile(font / "fontinfo.plist");
        for (const auto& [from, to] : longMasterNames) {
            const auto at = info.find("\nname = " + from + ";\n"); // the master's, before the instances'
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos) {
                info.replace(at, from.size() + 9, "\nname = \"" + to + "\";");
            }
        }
        std::ofstream(font / "fontinfo.plist", std::ios::binary | std::ios::trunc) << info;
        {
            const auto opened = host::GSFont::open(font);
            opened->glyphForName("Adieresis")->setName(longComponentGlyphName);
            opened->save(font);
        }
        repository.commitAll(longSubject);
        for (const char* glyph : {"A", "n"}) {
            const auto opened = host::GSFont::open(font);
            for (const auto& layer : opened->glyphForName(glyph)->layers()) {
                layer->setWidth(layer->width() + 10);
            }
            opened->save(font);
            repository.commitAll(std::string("Wider ") + glyph);
        }
    }
};

// The check the screenshots rely on finds what a person would: a label and a button cut by their widgets, and a
// window reaching past its screen; whole ones pass.
TEST(WindowsOnXvfb, TheCheckFindsCutTextsAndAFrameOffScreen) {
    QWidget window;
    auto* label = new QLabel(QStringLiteral("1200pt SemiCondensed"), &window);
    auto* button = new QPushButton(QStringLiteral("Create Version"), &window);
    auto* whole = new QLabel(QStringLiteral("Fits"), &window);
    label->setGeometry(0, 0, 40, 20);
    button->setGeometry(0, 30, 30, 24);
    whole->setGeometry(0, 60, 200, 20);
    window.resize(300, 200);
    window.show();
    const auto problems = testing::cutTexts(window);
    ASSERT_EQ(problems.size(), 2u) << ::testing::PrintToString(problems);
    EXPECT_NE(problems[0].find("1200pt SemiCondensed"), std::string::npos);
    EXPECT_NE(problems[1].find("Create Version"), std::string::npos);
    label->resize(400, 20);
    button->resize(button->sizeHint());
    EXPECT_TRUE(testing::cutTexts(window).empty());

    const QRect available = window.screen()->availableGeometry();
    window.move(available.topLeft());
    EXPECT_FALSE(testing::offScreen(window));
    window.move(available.right() - 100, available.top());
    EXPECT_TRUE(testing::offScreen(window));
}

// Run by ScreenshotTest under Xvfb: the main window with the versions palette, the repository window with a package
// glyph's preview, the settings window on every tab and the restore pop-over, each whole on the screen and with no
// text cut.
TEST(WindowsOnXvfb, EachWindowIsWholeOnItsScreenWithNoTextCut) {
    if (xvfbScreen().isEmpty()) {
        GTEST_SKIP() << "runs under Xvfb, started by ScreenshotTest.EveryWindowIsWholeWithNoTextCutUnderXvfb";
    }
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    auto& plugin = loadedPlugin();
    EditedPackage package(fixtures);
    auto document = host::GSApplication::shared().openDocument(package.font);
    auto session = sessionOf(plugin, *document);
    ASSERT_TRUE(session);
    ASSERT_TRUE(waitUntil([&] { return isOperational(*session); })) << session->documentState().description();
    auto* window = document->windowController();
    window->showWindow();
    ASSERT_TRUE(waitUntil([&] { return Plugin::frontSession() == session; }));
    const auto glyph = document->font()->glyphForName("A");
    for (const auto& layer : glyph->layers()) {
        layer->setWidth(layer->width() + 17);
        testing::moveNodes(*layer, QPointF(12.5, -0.25));
    }
    document->save();

    // The main window, its palette listing the three versions.
    auto* list = window->findChild<QListView*>(QStringLiteral("QuorvelRecordColumn"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitUntil([&] { return list->model() && list->model()->rowCount() >= 3; }));
    auto* tab = window->addTabWithGlyphs({glyph});
    ASSERT_TRUE(tab);
    expectWholeAndUncut(*window, "main-window");

    // The glyph's status pop-over, from the badge at the window's right edge.
    auto* indicator = statusIndicator(*tab->glyphInspector());
    ASSERT_TRUE(indicator);
    ASSERT_TRUE(waitUntil([&] { return indicator->isShowingBadge(); }));
    indicator->click();
    ASSERT_TRUE(waitUntil([&] { return indicator->presentedPopover() && indicator->presentedPopover()->isVisible(); }));
    expectWholeAndUncut(*indicator->presentedPopover(), "status-popover");
    EXPECT_LE(indicator->presentedPopover()->frameGeometry().right(),
              indicator->screen()->availableGeometry().right() - 4)
        << "the pop-over runs up to the screen's edge";
    indicator->presentedPopover()->close();

    // A message of the window lies over it: the canvas stays where it was.
    const QRect canvas = tab->graphicView()->geometry();
    // Shown as long as the tests' waits may take: a discard's twenty seconds could pass before the picture on a
    // loaded machine, which then showed no message, and its hiding below met none.
    auto* message =
        WindowMessage::show(*window,
                            DiscardTransaction::outcomeText(DiscardTransaction::Outcome::unsavedBesideOtherEdits,
                                                            package.font.filename().string()),
                            std::chrono::minutes(5));
    expectWholeAndUncut(*window, "window-message");
    EXPECT_TRUE(message->isVisible()) << "the picture shows the message";
    EXPECT_EQ(tab->graphicView()->geometry(), canvas);
    message->hide();

    // The repository window, showing A's changes beside its preview.
    plugin.perform(Action::showRepository);
    QPointer<Dashboard> dashboard = Dashboard::dashboard(session->coordinator());
    ASSERT_TRUE(dashboard && dashboard->isVisible());
    auto* page = qobject_cast<WorkingCopyViewController*>(dashboard->showWorkingCopy());
    ASSERT_TRUE(page);
    auto* files = page->editor()->model();
    QModelIndex rowOfA;
    ASSERT_TRUE(waitUntil([&] {
        const std::function<QModelIndex(const QModelIndex&)> find = [&](const QModelIndex& parent) {
            for (int row = 0; row < files->rowCount(parent); ++row) {
                const auto index = files->index(row, StatusTreeModel::fileColumn, parent);
                if (index.data().toString() == QStringLiteral("A")) {
                    return index;
                }
                if (const auto below = find(files->index(row, 0, parent)); below.isValid()) {
                    return below;
                }
            }
            return QModelIndex();
        };
        rowOfA = find(QModelIndex());
        return rowOfA.isValid();
    }));
    page->editor()->outlineView()->setCurrentIndex(rowOfA);
    auto* preview = page->details()->diffViewController()->visualViewController()->previewViewController();
    auto* sides = preview->layerDiffView();
    ASSERT_TRUE(waitUntil([&] {
        return sides->sourceView()->layer().value() && sides->targetView()->layer().value() &&
               page->details()->outlineViewController();
    }));
    // A row inside a layer: its name under both sides.
    auto* outline = page->details()->outlineViewController()->outlineView();
    for (QModelIndex row = outline->model()->index(0, 0); row.isValid() && !sides->targetView()->layerInfo();
         row = outline->indexBelow(row)) {
        outline->expand(row);
        if (row.flags() & Qt::ItemIsSelectable) {
            outline->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            QCoreApplication::processEvents();
        }
    }
    EXPECT_TRUE(sides->targetView()->layerInfo()) << "a layer's row was selected";
    outline->scrollToTop();
    expectWholeAndUncut(*dashboard, "repository-window");
    // The glyph's values read whole, without scrolling sideways.
    for (const auto& problem : cutOutlineValues(*outline)) {
        ADD_FAILURE() << problem;
    }
    EXPECT_EQ(outline->horizontalScrollBar()->value(), 0);
    dashboard->close();

    // The settings window on each of its tabs.
    plugin.perform(Action::showPreferences);
    auto& settings = PreferencesWindowController::shared();
    ASSERT_TRUE(waitUntil([&] { return settings.isVisible(); }));
    const auto identifiers = settings.tabViewController()->selectableItemIdentifiers();
    EXPECT_GE(identifiers.size(), 4u);
    for (std::size_t index = 0; index < identifiers.size(); ++index) {
        settings.tabViewController()->selectToolbarItem(identifiers[index]);
        expectWholeAndUncut(settings, "settings-" + std::to_string(index + 1));
    }
    settings.close();

    // The restore pop-over for the glyph with the long name, from a button at the window's right edge.
    const auto longGlyph = document->font()->glyphForName(longComponentGlyphName);
    ASSERT_TRUE(longGlyph);
    auto info = std::make_shared<RestorationInfo>();
    info->record.commit.id = *git::OID::parseFull("0123456789abcdef0123456789abcdef01234567");
    info->record.commit.committer.time = std::chrono::sys_seconds(std::chrono::seconds(1700000000));
    info->baseFont_ = document->font();
    info->baseGlyph_ = longGlyph;
    info->baseGlyphName_ = longComponentGlyphName;
    info->baseLayer_ = longGlyph->layers().at(0);
    info->restorationFont_ = host::GSFont::open(package.font);
    info->restorationGlyph_ = info->restorationFont_->glyphForName(longComponentGlyphName);
    info->restorationGlyphName_ = longComponentGlyphName;
    info->restorationLayer_ = info->restorationGlyph_->layerForId(info->baseLayer_->layerId());
    QToolButton* anchor = nullptr;
    for (auto* button : window->findChildren<QToolButton*>()) {
        if (button->isVisible() && (!anchor || button->mapToGlobal(QPoint()).x() > anchor->mapToGlobal(QPoint()).x())) {
            anchor = button;
        }
    }
    ASSERT_TRUE(anchor);
    // Shown first for a short name: the same pop-over then shows the long one whole.
    auto shortInfo = std::make_shared<RestorationInfo>(*info);
    shortInfo->baseGlyph_ = glyph;
    shortInfo->baseGlyphName_ = "A";
    shortInfo->baseLayer_ = glyph->layers().at(0);
    shortInfo->restorationGlyph_ = shortInfo->restorationFont_->glyphForName("A");
    shortInfo->restorationGlyphName_ = "A";
    shortInfo->restorationLayer_ = shortInfo->restorationGlyph_->layerForId(shortInfo->baseLayer_->layerId());
    RestorationPopover::showPopover(shortInfo, tab->graphicView(), anchor)->presentingPopover()->close();
    auto* restoration = RestorationPopover::showPopover(info, tab->graphicView(), anchor);
    ASSERT_TRUE(restoration && restoration->presentingPopover());
    expectWholeAndUncut(*restoration->presentingPopover(), "restore-popover");
    restoration->presentingPopover()->close();

    // The components dialog of the glyph with the long name: its picture shows the glyph whole.
    {
        ComponentsRestoration dialog(ComponentsRestorationSubject{info->restorationGlyph_, false}, {}, window);
        dialog.show();
        ASSERT_TRUE(waitUntil([&] { return dialog.isVisible() && dialog.visualization()->isVisible(); }));
        expectWholeAndUncut(dialog, "components-dialog");
        EXPECT_GE(dialog.visualization()->height(), dialog.visualization()->minimumSizeHint().height())
            << "the picture is squeezed";
        // The picture is whole when no stroke or fill reaches an edge of its canvas.
        QWidget* canvas = nullptr;
        for (auto* child : dialog.visualization()->findChildren<QWidget*>()) {
            canvas = child->minimumHeight() >= 150 && !qobject_cast<QComboBox*>(child) ? child : canvas;
        }
        ASSERT_TRUE(canvas);
        const QImage picture = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb ground = picture.pixel(0, 0);
        int touching = 0;
        for (int x = 0; x < picture.width(); ++x) {
            touching += picture.pixel(x, 0) != ground;
            touching += picture.pixel(x, picture.height() - 1) != ground;
        }
        for (int y = 0; y < picture.height(); ++y) {
            touching += picture.pixel(0, y) != ground;
            touching += picture.pixel(picture.width() - 1, y) != ground;
        }
        EXPECT_EQ(touching, 0) << "the glyph picture is cropped at its canvas's edges";
    }

    // The components dialog of a glyph of many components, one of a long name: every pop-up whole in the list.
    {
        std::string shapes;
        for (const char* name :
             {"A", "circumflexcomb_hookabovecomb.case", "dotbelowcomb", "hookabovecomb", "acutecomb", "gravecomb"}) {
            shapes += std::string("{ref = ") + name + ";},";
        }
        const auto font = host::GSFont::fromFileText(
            "{.formatVersion = 3; fontMaster = ({id = m01; name = Regular;}); glyphs = ({glyphname = "
            "Acircumflexhookabove; layers = ({layerId = m01; shapes = (" +
            shapes + "); width = 600;});}); unitsPerEm = 1000;}");
        ComponentsRestoration dialog(ComponentsRestorationSubject{font->glyphForName("Acircumflexhookabove"), false},
                                     {}, window);
        dialog.show();
        ASSERT_TRUE(waitUntil([&] { return dialog.isVisible() && dialog.visualization()->isVisible(); }));
        expectWholeAndUncut(dialog, "components-dialog-many");
        const auto* list = dialog.findChild<QScrollArea*>();
        ASSERT_TRUE(list);
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
        for (std::size_t i = 0; i < dialog.store().sortedComponentNames().size(); ++i) {
            const auto* button = dialog.strategyButton(i);
            EXPECT_LE(button->mapTo(list->viewport(), QPoint(button->width(), 0)).x(), list->viewport()->width())
                << dialog.store().sortedComponentNames()[i];
        }
    }

    // A second font window, whole on the screen beside the first.
    const auto secondFont = package.repository.root() / "Second.glyphs";
    testing::copyWritable(fixtures / "GlyphsUnitTestSans3.glyphs", secondFont);
    auto second = host::GSApplication::shared().openDocument(secondFont);
    ASSERT_TRUE(waitUntil([&] { return second->windowController()->isVisible(); }));
    expectWholeAndUncut(*second->windowController(), "second-font-window");
    close(second);
    close(document);
}

// Each window photographed under Xvfb on a small and a large screen: whole on the screen, with no text cut. The
// pictures stay in the build folder (screenshots/) for CI to keep and for a person to look at.
TEST(ScreenshotTest, EveryWindowIsWholeWithNoTextCutUnderXvfb) {
    if (!xvfbScreen().isEmpty()) {
        GTEST_SKIP() << "already under Xvfb";
    }
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures); // the inner run needs them
    (void)fixtures;
    QUORVEL_REQUIRE_XVFB();
    const std::filesystem::path directory = QUORVEL_SCREENSHOT_DIR;
    std::filesystem::create_directories(directory);
    for (const QSize screen : {QSize(1280, 800), QSize(1600, 1000)}) {
        const auto size = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
        SCOPED_TRACE(size.toStdString());
        const auto run = testing::runUnderXvfb(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=WindowsOnXvfb.EachWindowIsWholeOnItsScreenWithNoTextCut")}, screen,
            {{QStringLiteral("QUORVEL_XVFB_SCREEN"), size},
             {QStringLiteral("QUORVEL_SCREENSHOT_PREFIX"),
              QString::fromStdString((directory / "windows-").string()) + size}});
        ASSERT_TRUE(run.finished) << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
    }
}

} // namespace
} // namespace quorvel::plugin
