#include <functional>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "host/GSFont.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/GSNode.hpp"
#include "host/GSPath.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSCallbackHandler.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSEditViewController.hpp"
#include "host/shell/GSFontViewController.hpp"
#include "host/shell/GSGraphicView.hpp"
#include "host/shell/GSWindowController.hpp"
#include "host/shell/InspectorViewGlyphController.hpp"
#include "host/shell/MainMenu.hpp"
#include "host/shell/SelectTool.hpp"
#include "testing/ScreenFit.hpp"
#include "testing/ShellTestSupport.hpp"

namespace quorvel::host {
namespace {

class WindowTest : public ::testing::Test {
protected:
    void TearDown() override {
        GSCallbackHandler::removeCallback(callback_);
        InspectorViewGlyphController::resetHooks();
        if (document_) {
            GSApplication::shared().closeDocument(*document_, false);
        }
        testing::deleteClosedWindows();
    }

    GSWindowController& open(const std::filesystem::path& fixtures, const std::string& name) {
        document_ = GSApplication::shared().openDocument(testing::copyFixture(fixtures, name, directory_), false);
        auto* window = document_->windowController();
        window->resize(900, 600);
        window->show();
        return *window;
    }

    QTemporaryDir directory_;
    std::shared_ptr<GSDocument> document_;
    GSCallbackHandler::CallbackID callback_ = 0;
};

// Left to the window manager, a second font window opened at y = 255, 760 high, on a screen 1,000 high: its bottom
// was out of sight. Each font window opens whole on its screen (this one is smaller than the window's own size),
// also one cascading from a window far down.
TEST(FontWindowPlacement, EachFontWindowOpensWholeOnItsScreen) {
    std::vector<std::shared_ptr<GSDocument>> documents;
    const auto openWindow = [&] {
        documents.push_back(GSDocument::untitled(nullptr, "Placed " + std::to_string(documents.size() + 1)));
        GSApplication::shared().addDocument(documents.back(), true);
        auto* window = documents.back()->windowController();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        QCoreApplication::processEvents();
        if (const auto problem = quorvel::testing::offScreen(*window)) {
            ADD_FAILURE() << *problem;
        }
        return window;
    };
    openWindow();
    auto* second = openWindow();
    // As the window manager placed it: the next one cascades from there.
    second->move(second->x(), second->screen()->availableGeometry().top() + 255);
    openWindow();
    for (const auto& document : documents) {
        GSApplication::shared().closeDocument(*document, false);
    }
    testing::deleteClosedWindows();
}

// On a screen that a font window's own size fills (1280×800; the offscreen screen here), every new window opened
// exactly over the one before, so the other fonts looked closed. Each steps down and right of the one before,
// whole on the screen.
TEST(FontWindowPlacement, NewFontWindowsStepDownAndRightAlsoOnAScreenTheyFill) {
    std::vector<std::shared_ptr<GSDocument>> documents;
    std::vector<QPoint> corners;
    for (int i = 0; i < 3; ++i) {
        documents.push_back(GSDocument::untitled(nullptr, "Cascaded " + std::to_string(i + 1)));
        GSApplication::shared().addDocument(documents.back(), true);
        auto* window = documents.back()->windowController();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QCoreApplication::processEvents();
        if (i == 0) {
            ASSERT_GE(window->width() + 28, window->screen()->availableGeometry().width())
                << "the first window fills the screen's width, as on 1280×800";
        }
        if (const auto problem = quorvel::testing::offScreen(*window)) {
            ADD_FAILURE() << *problem;
        }
        corners.push_back(window->geometry().topLeft());
    }
    // A step of 28, less what the frame the window was given takes back.
    for (std::size_t i = 1; i < corners.size(); ++i) {
        const QPoint step = corners[i] - corners[i - 1];
        EXPECT_TRUE(step.x() >= 20 && step.x() <= 28 && step.y() >= 20 && step.y() <= 28)
            << "window " << i + 1 << " steps " << step.x() << ", " << step.y();
    }
    for (const auto& document : documents) {
        GSApplication::shared().closeDocument(*document, false);
    }
    testing::deleteClosedWindows();
}

TEST_F(WindowTest, TabsOfGlyphsAndLayersShowTheGivenLayersAndTheFontViewStaysFirst) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    auto& window = open(fixtures, "GlyphsUnitTestSans3.glyphs");
    auto font = document_->font();
    EXPECT_EQ(window.activeEditViewController(), nullptr); // the font view is in front
    auto items = window.contentViewController()->splitViewItems();
    ASSERT_EQ(items.size(), 2u);
    auto* content = qobject_cast<GSContentView*>(items[0]);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->viewController(), window.fontViewController());
    EXPECT_STREQ(content->viewController()->metaObject()->className(), "quorvel::host::GSFontViewController");

    auto a = font->glyphForName("A");
    auto b = font->glyphForName("n");
    auto* tab = window.addTabWithGlyphs({a, b});
    EXPECT_EQ(window.activeEditViewController(), tab);
    const auto masterId = font->fontMasters().front()->id();
    ASSERT_EQ(tab->graphicView()->layers().size(), 2u);
    EXPECT_EQ(tab->graphicView()->layers()[0], a->layerForId(masterId));
    EXPECT_EQ(tab->graphicView()->layers()[1], b->layerForId(masterId));
    EXPECT_EQ(tab->activeLayer(), a->layerForId(masterId));
    EXPECT_TRUE(tab->glyphInspector()->displayedText().startsWith("A"));

    const auto layers = a->sortedLayers();
    auto* layerTab = window.addTabWithLayers(layers);
    EXPECT_EQ(layerTab->graphicView()->layers(), layers);
    auto* empty = window.addTabWithGlyphs({});
    EXPECT_TRUE(empty->graphicView()->layers().empty());
    EXPECT_EQ(window.editViewControllers().size(), 3u);

    window.showGlyphInFontView(*b);
    EXPECT_EQ(window.activeEditViewController(), nullptr);
    EXPECT_EQ(window.fontViewController()->fontIconView()->selectedIndex(),
              std::distance(font->glyphs().begin(), std::find(font->glyphs().begin(), font->glyphs().end(), b)));
}

// A tab is titled with the glyphs it shows as they are now: a glyph renamed (a restore gives the current glyph a
// free name), other layers put into the view, an undo.
TEST_F(WindowTest, ATabsTitleFollowsTheNamesAndLayersItShows) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    auto& window = open(fixtures, "GlyphsUnitTestSans3.glyphs");
    auto font = document_->font();
    auto a = font->glyphForName("A");
    auto n = font->glyphForName("n");
    auto* tab = window.addTabWithGlyphs({a, n});
    auto* tabs = qobject_cast<QTabWidget*>(tab->parentWidget()->parentWidget());
    ASSERT_TRUE(tabs);
    const auto title = [&] { return tabs->tabText(tabs->indexOf(tab)); };
    EXPECT_EQ(title(), "A n");

    a->setName("A.001");
    EXPECT_TRUE(testing::processEventsUntil([&] { return title() == "A.001 n"; })) << title().toStdString();
    tab->graphicView()->setLayers({n->objectInLayersAtIndex(0), a->objectInLayersAtIndex(0)});
    EXPECT_EQ(title(), "n A.001");
    document_->undoStack()->undo();
    EXPECT_EQ(title(), "n A");
    EXPECT_EQ(tabs->tabText(0), "Font");
}

// View ▸ Zoom In and Out (Ctrl+= and Ctrl+-) keep what is at the view's centre there, the wheel with Control what is
// under the mouse, so the glyph being looked at does not leave the view.
TEST_F(WindowTest, ZoomingKeepsThePointAtTheCentreOrUnderTheMouseInPlace) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    auto& window = open(fixtures, "GlyphsUnitTestSans3.glyphs");
    auto font = document_->font();
    auto* tab = window.addTabWithGlyphs({font->glyphForName("A"), font->glyphForName("n")});
    auto* view = tab->graphicView();
    ASSERT_TRUE(testing::processEventsUntil([&] { return view->isVisible() && view->width() > 200; }));
    struct Case {
        const char* name;
        std::function<QPointF()> zoom; // answers the point that must stay
    };
    const QPointF mouse(120, 90);
    const Case cases[] = {
        {"Zoom In about the centre",
         [&] {
             window.zoomBy(1.25);
             return QRectF(view->rect()).center();
         }},
        {"Zoom In again",
         [&] {
             window.zoomBy(1.25);
             return QRectF(view->rect()).center();
         }},
        {"Zoom Out about the centre",
         [&] {
             window.zoomBy(0.8);
             return QRectF(view->rect()).center();
         }},
        {"wheel with Control about the mouse",
         [&] {
             QWheelEvent wheel(mouse, view->mapToGlobal(mouse), {}, {0, 120}, Qt::NoButton, Qt::ControlModifier,
                               Qt::NoScrollPhase, false);
             QApplication::sendEvent(view, &wheel);
             return mouse;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double zoom = view->zoom();
        const QPointF centre = QRectF(view->rect()).center();
        const QPointF heldAtCentre = view->fontPoint(centre), heldAtMouse = view->fontPoint(mouse);
        const QPointF anchor = c.zoom();
        EXPECT_NE(view->zoom(), zoom);
        const QPointF now =
            view->transformForLayer(view->activeIndex()).map(anchor == mouse ? heldAtMouse : heldAtCentre);
        EXPECT_NEAR(now.x(), anchor.x(), 0.5);
        EXPECT_NEAR(now.y(), anchor.y(), 0.5);
    }
}

// The menu's shortcuts answer in every window, also one without a menu bar (as the plug-in's windows are): an
// item added later is reached from there, Ctrl+W closes that window and leaves the font open, Quit stays in reach,
// and Ctrl+= zooms in as Ctrl++ does.
TEST_F(WindowTest, TheMenuShortcutsWorkFromEveryWindow) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    auto& window = open(fixtures, "GlyphsUnitTestSans3.glyphs");
    auto font = document_->font();
    auto* tab = window.addTabWithGlyphs({font->glyphForName("A")});
    auto* view = tab->graphicView();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(testing::processEventsUntil([&] { return view->isVisible(); }));
    for (const auto& keys : {QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)}) {
        SCOPED_TRACE(keys.toString().toStdString());
        const double zoom = view->zoom();
        QTest::keySequence(view, keys);
        EXPECT_GT(view->zoom(), zoom);
    }

    auto& menu = GSApplication::shared().mainMenu();
    QMenu* file = menu.submenuWithTag(MainMenu::fileTag);
    ASSERT_TRUE(file);
    auto* later = new QAction(QStringLiteral("Later"), file);
    later->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F11));
    MainMenu::insertItem(file, later, -1);
    int triggered = 0;
    QObject::connect(later, &QAction::triggered, [&] { ++triggered; });

    auto* plain = new QWidget(nullptr, Qt::Window);
    plain->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> alive(plain);
    plain->resize(200, 100);
    plain->show();
    plain->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(plain));
    QTest::keySequence(plain, later->shortcut());
    EXPECT_EQ(triggered, 1) << "an item added after the menu was built";
    const QAction* quit = MainMenu::itemWithAction(file, "terminate:");
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit->shortcutContext(), Qt::ApplicationShortcut);
    EXPECT_TRUE(quit->isEnabled());
    QTest::keySequence(plain, QKeySequence::Close);
    testing::deleteClosedWindows();
    EXPECT_FALSE(alive) << "Ctrl+W closes the key window";
    EXPECT_TRUE(window.isVisible()) << "and leaves the font's window open";

    // A window that closes itself with its own Ctrl+W (as the settings do) keeps it: no clash, it answers once.
    QWidget own(nullptr, Qt::Window);
    auto* closeOwn = new QAction(&own);
    closeOwn->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    own.addAction(closeOwn);
    int ownCloses = 0;
    QObject::connect(closeOwn, &QAction::triggered, [&] { ++ownCloses; });
    // So does a part of it that answers a menu item's key while it has the focus (the structural diff's keys).
    auto* part = new QWidget(&own);
    part->setFocusPolicy(Qt::StrongFocus);
    auto* partAction = new QAction(part);
    partAction->setShortcut(later->shortcut());
    partAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    part->addAction(partAction);
    int partAnswers = 0;
    QObject::connect(partAction, &QAction::triggered, [&] { ++partAnswers; });
    own.resize(200, 100);
    own.show();
    own.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&own));
    QTest::keySequence(&own, QKeySequence(Qt::CTRL | Qt::Key_W));
    EXPECT_EQ(ownCloses, 1);
    EXPECT_TRUE(own.isVisible()) << "the window's own action decides";
    part->setFocus();
    QTest::keySequence(part, later->shortcut());
    EXPECT_EQ(partAnswers, 1);
    EXPECT_EQ(triggered, 1) << "the menu's item stays out of the part's way";
    delete later;
}

// A glyph that leaves the font (an undone glyph restore takes the restored glyph out again) leaves the tabs that
// showed it, instead of staying there as a glyph the font no longer has; the active layer stays active.
TEST_F(WindowTest, ATabDropsTheLayersOfAGlyphTheFontNoLongerHas) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    auto& window = open(fixtures, "GlyphsUnitTestSans3.glyphs");
    auto font = document_->font();
    auto n = font->glyphForName("n");
    auto restored = font->glyphForName("A")->copy();
    restored->setName("A.001");
    font->addGlyph(restored);
    ASSERT_EQ(font->glyphForName("A.001"), restored);
    auto* tab = window.addTabWithGlyphs({restored, n});
    tab->graphicView()->setActiveIndex(1);

    font->removeGlyph(restored);
    ASSERT_EQ(font->glyphForName("A.001"), nullptr);
    EXPECT_TRUE(testing::processEventsUntil([&] { return tab->graphicView()->layers().size() == 1; }));
    ASSERT_EQ(tab->graphicView()->layers().size(), 1u);
    EXPECT_EQ(tab->graphicView()->activeLayer()->glyph(), n);
    EXPECT_EQ(tab->title(), "n");
}

TEST_F(WindowTest, FontViewCallbacksRunOncePerVisibleCellWithThatCell) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    auto& window = open(fixtures, "AtkinsonHyperlegible.glyphs");
    auto* iconView = window.fontViewController()->fontIconView();
    iconView->resize(GSFontIconView::cellWidth * 4 + 30, GSFontIconView::cellHeight * 2 + 10);
    std::vector<std::string> names;
    std::set<std::pair<int, int>> cells;
    bool layersMatch = true;
    callback_ = GSCallbackHandler::addCallback(
        [&](const GSCallbackArguments& a) {
            names.push_back(a.glyph->name().value_or(""));
            cells.insert({int(a.rect.x()), int(a.rect.y())});
            layersMatch = layersMatch && a.layer && a.layer->glyph().get() == a.glyph && a.painter && a.font;
        },
        GSDrawFontViewCallbackName);

    const auto [first, last] = iconView->visibleRange();
    ASSERT_GT(last, first);
    const std::size_t visible = last - first;
    const auto rows =
        std::size_t((iconView->viewport()->height() + GSFontIconView::cellHeight - 1) / GSFontIconView::cellHeight);
    EXPECT_EQ(visible, std::min(document_->font()->countOfGlyphs(), iconView->columns() * rows));
    QPixmap pixmap(iconView->viewport()->size());
    iconView->viewport()->render(&pixmap);
    EXPECT_EQ(names.size(), visible);
    EXPECT_EQ(cells.size(), visible);
    EXPECT_TRUE(layersMatch);
    EXPECT_EQ(names.front(), document_->font()->glyphAtIndex(0)->name().value_or(""));

    // Scrolled down a row: the callbacks follow the cells in view.
    names.clear();
    iconView->selectGlyphAtIndex(last + iconView->columns());
    const auto [scrolledFirst, scrolledLast] = iconView->visibleRange();
    EXPECT_GT(scrolledFirst, first);
    iconView->viewport()->render(&pixmap);
    EXPECT_EQ(names.size(), scrolledLast - scrolledFirst);
    EXPECT_EQ(names.front(), document_->font()->glyphAtIndex(scrolledFirst)->name().value_or(""));
}

TEST_F(WindowTest, DraggingANodeWithTheSelectToolIsOneUndoableMoveTakingItsHandlesAlong) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    auto& window = open(fixtures, "GlyphsUnitTestSans3.glyphs");
    auto font = document_->font();
    // A glyph with a curve: an on-curve node with an off-curve neighbour.
    std::shared_ptr<GSNode> node;
    std::shared_ptr<GSLayer> layer;
    for (const auto& glyph : font->glyphs()) {
        layer = glyph->layerForId(font->fontMasters().front()->id());
        for (const auto& path : layer ? layer->paths() : std::vector<std::shared_ptr<GSPath>>{}) {
            const auto& nodes = path->nodes();
            for (std::size_t i = 0; i + 1 < nodes.size() && !node; ++i) {
                if (nodes[i]->type() == GSNode::curve && nodes[i + 1]->type() == GSNode::offcurve) {
                    node = nodes[i];
                }
            }
        }
        if (node) {
            break;
        }
    }
    ASSERT_TRUE(node);
    auto* tab = window.addTabWithLayers({layer});
    auto* view = tab->graphicView();
    view->resize(800, 500);
    ASSERT_EQ(window.selectedToolIndex(), 0);
    auto* tool = window.currentTool();
    ASSERT_TRUE(dynamic_cast<SelectTool*>(tool));

    const auto& nodes = node->parentPath()->nodes();
    const auto index = std::size_t(std::find(nodes.begin(), nodes.end(), node) - nodes.begin());
    const auto handle = nodes[index + 1];
    const QPointF start = node->position();
    const QPointF handleStart = handle->position();
    tool->mouseDown(*view, start, Qt::NoModifier);
    tool->mouseDragged(*view, start + QPointF(5, 5), Qt::NoModifier);
    tool->mouseDragged(*view, start + QPointF(20, -10), Qt::NoModifier);
    tool->mouseUp(*view, start + QPointF(20, -10), Qt::NoModifier);
    EXPECT_EQ(node->position(), start + QPointF(20, -10));
    EXPECT_EQ(handle->position(), handleStart + QPointF(20, -10));
    EXPECT_EQ(document_->undoStack()->count(), 1);
    EXPECT_EQ(document_->undoStack()->undoText(), "Move Node");
    EXPECT_TRUE(document_->isDocumentEdited());
    document_->undoStack()->undo();
    EXPECT_EQ(node->position(), start);
    EXPECT_EQ(handle->position(), handleStart);

    // A press away from every node moves nothing and records nothing.
    tool->mouseDown(*view, start + QPointF(5000, 5000), Qt::NoModifier);
    tool->mouseDragged(*view, start + QPointF(5100, 5000), Qt::NoModifier);
    tool->mouseUp(*view, start + QPointF(5100, 5000), Qt::NoModifier);
    EXPECT_EQ(document_->undoStack()->index(), 0);
}

TEST_F(WindowTest, GlyphInspectorHooksChainAroundTheHostsOwnMethod) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    std::vector<std::string> calls;
    InspectorViewGlyphController::exchangeSetRepresentedObject([&](auto& inspector, GSLayer* layer, auto original) {
        calls.push_back("first before");
        original();
        calls.push_back(inspector.displayedText().isEmpty() || !layer ? "first after empty" : "first after text");
    });
    InspectorViewGlyphController::exchangeSetRepresentedObject([&](auto&, GSLayer*, auto original) {
        calls.push_back("second");
        original();
    });
    int awakened = 0;
    InspectorViewGlyphController::exchangeAwakeFromNib([&](auto&, auto original) {
        ++awakened;
        original();
    });
    auto& window = open(fixtures, "GlyphsUnitTestSans3.glyphs");
    calls.clear();
    window.addTabWithGlyphs({document_->font()->glyphForName("A")});
    EXPECT_EQ(awakened, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"second", "first before", "first after text"}));
}

TEST_F(WindowTest, ToolsAreChosenByTheirActivationKey) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    auto& window = open(fixtures, "GlyphsUnitTestSans3.glyphs");
    EXPECT_TRUE(window.selectToolWithTrigger("V"));
    EXPECT_EQ(window.selectedToolIndex(), 0);
    EXPECT_FALSE(window.selectToolWithTrigger("§"));
    window.setSelectedToolIndex(99);
    EXPECT_EQ(window.selectedToolIndex(), 0);
}

// The window shows one master at a time: the font view, new tabs and the master layers of open tabs follow it;
// other layers stay, and a revert keeps the choice.
TEST_F(WindowTest, SwitchingTheMasterChangesWhatTheFontViewAndTheTabsShow) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    auto& window = open(fixtures, "GlyphsUnitTestSans3.glyphs");
    auto font = document_->font();
    ASSERT_GE(font->fontMasters().size(), 3u);
    const auto first = font->fontMasters()[0]->id();
    const auto second = font->fontMasters()[1]->id();
    auto a = font->glyphForName("A");
    auto* iconView = window.fontViewController()->fontIconView();
    auto* popup = window.findChild<QComboBox*>("masterPopup");
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->count(), static_cast<int>(font->fontMasters().size()));
    EXPECT_EQ(popup->currentText().toStdString(), font->fontMasters()[0]->name());
    EXPECT_EQ(window.masterIndex(), 0);
    EXPECT_EQ(iconView->layerForGlyph(*a), a->layerForId(first));

    // A tab with a master layer and a layer that is no master's.
    std::shared_ptr<GSLayer> other;
    for (const auto& layer : a->layers()) {
        if (!layer->isMasterLayer()) {
            other = layer;
        }
    }
    std::vector<std::shared_ptr<GSLayer>> shown{a->layerForId(first)};
    if (other) {
        shown.push_back(other);
    }
    auto* tab = window.addTabWithLayers(shown);

    std::vector<int> reported;
    QObject::connect(&window, &GSWindowController::masterIndexDidChange, &window,
                     [&](int i) { reported.push_back(i); });
    window.setMasterIndex(1);
    EXPECT_EQ(window.masterIndex(), 1);
    EXPECT_EQ(window.currentMasterId(), second);
    EXPECT_EQ(reported, std::vector<int>{1});
    EXPECT_EQ(popup->currentIndex(), 1);
    EXPECT_EQ(iconView->layerForGlyph(*a), a->layerForId(second));
    ASSERT_EQ(tab->graphicView()->layers().size(), shown.size());
    EXPECT_EQ(tab->graphicView()->layers()[0], a->layerForId(second));
    EXPECT_EQ(tab->activeLayer(), a->layerForId(second));
    if (other) {
        EXPECT_EQ(tab->graphicView()->layers()[1], other);
    }
    EXPECT_EQ(window.addTabWithGlyphs({a})->activeLayer(), a->layerForId(second));

    // The pop-up switches as a user chooses; indexes the font does not have change nothing.
    Q_EMIT popup->activated(2);
    EXPECT_EQ(window.masterIndex(), 2);
    for (int index : {-1, static_cast<int>(font->fontMasters().size()), 2}) {
        window.setMasterIndex(index);
        EXPECT_EQ(window.masterIndex(), 2);
    }
    EXPECT_EQ(reported, (std::vector<int>{1, 2}));

    document_->revertToSaved();
    EXPECT_EQ(window.masterIndex(), 2);
    const auto reverted = document_->font();
    EXPECT_EQ(iconView->layerForGlyph(*reverted->glyphForName("A")),
              reverted->glyphForName("A")->layerForId(reverted->fontMasters()[2]->id()));
}

} // namespace
} // namespace quorvel::host
