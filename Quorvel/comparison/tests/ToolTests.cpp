/*
 * Drives the comparison tool with key and mouse events on a shared window and checks the result
 * largely by pixel colour. In glyph a the current outline covers x 100 to 500 and the version's
 * 300 to 700, so x 200 is added (red), 400 unchanged (green) and 550 deleted (blue); c is missing
 * in the version. The fixture adds the reporter, which draws the comparison while another tool is
 * current. Session, user defaults and view hold the state that the next paint shows, so tests
 * change it first and render afterwards. Focus, restores and merged outlines are waited for in the
 * event loop.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include "Quorvel/comparison/ComparisonTool.hpp"
#include "Quorvel/comparison/Reporter.hpp"
#include "Quorvel/comparison/RestoreShortcutCommands.hpp"
#include "Quorvel/comparison/tests/ComparisonTesting.hpp"
#include "Quorvel/comparison/tests/ComparisonWindowTest.hpp"
#include "Quorvel/core/Session.hpp"
#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/restoration/RestorationInfo.hpp"
#include "Quorvel/restoration/RestorationStrings.hpp"
#include "Quorvel/restoration/RestoreMenuActions.hpp"
#include "host/GSBackgroundLayer.hpp"
#include "host/GSPath.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSCallbackHandler.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSEditViewController.hpp"
#include "host/shell/GSGraphicView.hpp"
#include "host/shell/GSWindowController.hpp"
#include "host/shell/PluginRegistry.hpp"
#include "testing/ShellTestSupport.hpp"

namespace quorvel {
namespace {

using testing::blue;
using testing::green;
using testing::red;
using testing::white;

using host::testing::processEventsUntil;
using testing::key;

// One reporter for the whole process: the registry and the tests must share the same object, or a
// test would switch the visibility of one that was never registered.
std::shared_ptr<Reporter>& sharedReporter() {
    static auto reporter = std::make_shared<Reporter>();
    return reporter;
}

// The shared window, with the reporter registered too.
class ComparisonToolTest : public testing::ComparisonWindowTest {
protected:
    // The static local registers the reporter once per process, even when the suite is set up
    // again in a repeated run.
    static void SetUpTestSuite() {
        ComparisonWindowTest::SetUpTestSuite();
        static const bool registered = host::PluginRegistry::shared().registerReporter(sharedReporter());
        (void)registered;
    }
    void TearDown() override {
        // The reporter outlives the test. Left visible, it would go on drawing and watching keys
        // in the next one.
        host::GSApplication::shared().setReporterVisible(*sharedReporter(), false);
        ComparisonWindowTest::TearDown();
    }

    // Delivered straight to the view, at once and whatever widget has the focus, so it is left to
    // the tool to consider the focus.
    void sendKey(QEvent::Type type, int code, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(type, code, modifiers);
        QApplication::sendEvent(&view(), &event);
    }
};

TEST_F(ComparisonToolTest, EveryLayerOfTheLineIsDrawnAgainstTheVersion) {
    for (std::size_t index : {0u, 1u}) {
        EXPECT_EQ(at(index, {200, 200}), red) << "added, layer " << index;
        EXPECT_EQ(at(index, {400, 200}), green) << "unchanged, layer " << index;
        EXPECT_EQ(at(index, {550, 200}), blue) << "deleted, layer " << index;
    }
    // The version lacks "c": its whole outline is added.
    EXPECT_EQ(at(2, {200, 200}), red);
    // In a and b this point is common to both sides; without a counterpart in the version it
    // counts as added too.
    EXPECT_EQ(at(2, {400, 200}), red);

    // Only the active layer compared: the others are the host's filled outlines.
    UserDefaults::standard().setValue(key(keys::comparisonActiveLayerOnly), true);
    // Layer 0 is the active one. In layer 1, x 200 lies in the current outline, which the host
    // fills black, and x 550 in the version's alone, so white there shows that nothing of the
    // version is drawn.
    const QImage image = render();
    EXPECT_EQ(at(image, view(), 0, {200, 200}), red);
    EXPECT_EQ(at(image, view(), 1, {200, 200}), QColor(0, 0, 0));
    EXPECT_EQ(at(image, view(), 1, {550, 200}), white);
}

TEST_F(ComparisonToolTest, WithoutAVersionOrOutsideTheToolTheHostDrawsAsUsual) {
    // With no version there is nothing to compare with or to restore from, so the paint, the menu,
    // the restoration info and the shortcut commands are each asked in turn.
    session->activeVersion() = std::nullopt;
    EXPECT_NE(at(0, {200, 200}), red);
    EXPECT_EQ(at(0, {550, 200}), white);
    EXPECT_TRUE(tool->defaultContextMenu(editView).empty());
    EXPECT_FALSE(tool->restorationInfo());
    EXPECT_FALSE(RestoreShortcutCommands::shared().validate(editView));

    // The version comes back before the tool is changed, so the missing comparison can be due to
    // the tool alone.
    session->activeVersion() = core::Version{Record{}, Immutable<host::GSFont>(version)};
    window->setSelectedToolIndex(0);
    EXPECT_EQ(at(0, {550, 200}), white) << "the select tool draws no comparison";
}

TEST_F(ComparisonToolTest, ShiftAloneSwapsTheSides) {
    struct Step {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers; // as the event carries them
        bool alternative;
    };
    // The mode is on while Shift is held with no other modifier. These events carry the modifiers
    // from before the key took effect, so key and flags have to be combined: the press of Shift
    // comes with no modifier and turns the mode on, its release comes with Shift and turns it off,
    // and the release of Alt comes with Shift and Alt yet leaves Shift alone. An ordinary key such
    // as A changes nothing.
    const std::vector<Step> steps{
        {QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, true},
        {QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, true},
        {QEvent::KeyPress, Qt::Key_Alt, Qt::ShiftModifier, false},
        {QEvent::KeyRelease, Qt::Key_Alt, Qt::ShiftModifier | Qt::AltModifier, true},
        {QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier, false},
    };
    for (const auto& step : steps) {
        sendKey(step.type, step.key, step.modifiers);
        EXPECT_EQ(tool->isAlternativeMode(), step.alternative) << step.key;
    }
    // The steps end with the mode off, so Shift is pressed again. With the sides swapped, x 200,
    // which is in the current outline alone, counts as deleted and x 550 as added.
    sendKey(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    ASSERT_TRUE(tool->isAlternativeMode());
    EXPECT_EQ(at(0, {200, 200}), blue);
    EXPECT_EQ(at(0, {550, 200}), red);
    // Leaving the tool leaves the mode; keys no longer reach it.
    window->setSelectedToolIndex(0);
    EXPECT_FALSE(tool->isAlternativeMode());
    EXPECT_FALSE(tool->isMonitoringKeys());
    sendKey(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_FALSE(tool->isAlternativeMode());
}

TEST_F(ComparisonToolTest, SpaceOverTheEditViewIsAHandThatScrollsTheLine) {
    window->show();
    QApplication::setActiveWindow(window);
    QLineEdit field(window);
    field.show();
    field.setFocus();
    // The focus may arrive with a later event, and a key sent before that would test the wrong
    // case. While the field has it, Space is text, even though the event goes to the view.
    ASSERT_TRUE(processEventsUntil([&] { return QApplication::focusWidget() == &field; }));
    sendKey(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    EXPECT_FALSE(tool->isHandToolMode()) << "typed into the field";

    view().setFocus();
    ASSERT_TRUE(processEventsUntil([&] { return QApplication::focusWidget() == &view(); }));
    // Sent without sendKey because the result of sendEvent is needed: true means that the view's
    // side handled the key.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_TRUE(QApplication::sendEvent(&view(), &space)) << "swallowed";
    EXPECT_TRUE(tool->isHandToolMode());
    EXPECT_EQ(view().cursor().shape(), Qt::OpenHandCursor);
    // A plain fill of the current layer in the foreground colour; nothing of the version.
    const QColor foreground = Preferences::shared().foregroundColor();
    // Compared through rgb(), so that a preference colour kept in another format or precision than
    // the pixel can still match.
    EXPECT_EQ(at(0, {200, 200}).rgb(), foreground.rgb());
    EXPECT_EQ(at(0, {550, 200}), white);

    const QPointF start = view().transformForLayer(0).map(QPointF(200, 200));
    QTest::mousePress(&view(), Qt::LeftButton, {}, start.toPoint());
    EXPECT_TRUE(tool->isHandToolDragging());
    EXPECT_EQ(view().cursor().shape(), Qt::ClosedHandCursor);
    // The move carries the left button as held, as in a real drag, and ends 30 right of the press
    // and 12 below it. The check afterwards reads the absolute scroll position and not a
    // difference from the press.
    QMouseEvent move(QEvent::MouseMove, start + QPointF(30, 12), view().mapToGlobal(start + QPointF(30, 12)),
                     Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&view(), &move);
    EXPECT_EQ(view().scrollPosition(), QPointF(30, 12));
    QTest::mouseRelease(&view(), Qt::LeftButton, {}, (start + QPointF(30, 12)).toPoint());
    EXPECT_FALSE(tool->isHandToolDragging());

    sendKey(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    EXPECT_FALSE(tool->isHandToolMode());
    EXPECT_NE(view().cursor().shape(), Qt::OpenHandCursor);
    // The comparison is back: this point was white while the hand was on.
    EXPECT_EQ(at(0, {550, 200}), blue);
}

TEST_F(ComparisonToolTest, ADoubleClickMakesTheGlyphUnderTheMouseActive) {
    const QPointF onB = view().transformForLayer(1).map(QPointF(300, 200));
    QTest::mouseDClick(&view(), Qt::LeftButton, {}, onB.toPoint());
    EXPECT_EQ(view().activeIndex(), 1u);
    // There is no glyph 150 units left of the first one. The tool still reports the click as
    // handled, and the index stays at 1 from the step before, so a fall back to the first glyph
    // would be noticed.
    const QPointF beside = view().transformForLayer(0).map(QPointF(-150, 200));
    EXPECT_TRUE(tool->mouseDoubleDown(view(), view().fontPoint(beside), {}));
    EXPECT_EQ(view().activeIndex(), 1u);
}

TEST_F(ComparisonToolTest, TheContextMenuOffersTheVersionsActionsWithTheRestores) {
    // Separators become "-", so one comparison covers titles, order and grouping.
    const auto titles = [&](std::vector<QAction*> items) {
        std::vector<std::string> texts;
        for (auto* item : items) {
            texts.push_back(item->isSeparator() ? "-" : item->text().toStdString());
        }
        return texts;
    };
    QObject parent;
    EXPECT_EQ(titles(tool->defaultContextMenu(&parent)),
              (std::vector<std::string>{"Restore Glyph", "Restore Glyph as Alternative", "Restore Layer",
                                        "Restore Layer as Backup Layer", "Restore Layer as Background", "-"}));
    // Stands in for the palette's actions.
    struct OpenInNewWindow final : ComparisonTool::RecordActions {
        std::vector<QAction*> actions(const std::shared_ptr<core::Session>&, const Record&,
                                      QObject* owner) const override {
            // The owner becomes the action's parent, so Qt deletes the action together with the
            // test's parent object.
            return {new QAction(QStringLiteral("Open in New Window"), owner)};
        }
    };
    auto installed = ComparisonTool::installRecordActions(std::make_shared<OpenInNewWindow>());
    // The record's actions come first and are followed by a separator, which moves the first
    // restore from index 0 to 2. Its data() carries the RestorationInfo, from which the test reads
    // the glyph and the version's layer.
    const auto items = tool->defaultContextMenu(&parent);
    EXPECT_EQ(titles(items).front(), "Open in New Window");
    EXPECT_EQ(titles(items)[1], "-");
    const auto info = items[2]->data().value<std::shared_ptr<RestorationInfo>>();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->baseGlyphName(), "a");
    EXPECT_EQ(info->restorationLayer(), testing::layerOf(*version, "a"));

    // The version lacks "c": no restores, only the version's actions.
    view().setActiveIndex(2);
    EXPECT_EQ(titles(tool->defaultContextMenu(&parent)), (std::vector<std::string>{"Open in New Window", "-"}));
}

TEST_F(ComparisonToolTest, ShortcutCommandsAreRegisteredOnceAndRestoreFromTheVersion) {
    ASSERT_TRUE(RestoreShortcutCommands::isRegistered());
    // A second window's tool activates too: still five commands.
    auto other = host::GSDocument::untitled(testing::boxFont({{"a", {}}}), "Other");
    host::GSApplication::shared().addDocument(other, true);
    // Selecting the tool activates it in the second window. Registration per window instead of per
    // process would list ten commands below.
    other->windowController()->setSelectedToolIndex(toolIndex);
    std::vector<std::string> identifiers;
    // The list is the host's, so it is filtered by group. The comparison covers the order of the
    // five commands as well as their number.
    for (const auto& command : host::GSCallbackHandler::shortcutCommands()) {
        if (command.group == "Quorvel \u2013 Restoration") {
            identifiers.push_back(command.identifier);
            EXPECT_TRUE(command.shortcut.isEmpty());
        }
    }
    EXPECT_EQ(identifiers, (std::vector<std::string>{
                               "org.quorvel.Quorvel.RestoreGlyphAsReplacement",
                               "org.quorvel.Quorvel.RestoreGlyphAsAlternative",
                               "org.quorvel.Quorvel.RestoreLayerAsReplacement",
                               "org.quorvel.Quorvel.RestoreLayerAsBackupLayer",
                               "org.quorvel.Quorvel.RestoreLayerAsBackground",
                           }));
    other->windowController()->setSelectedToolIndex(0);
    host::GSApplication::shared().closeDocument(*other, false);

    EXPECT_TRUE(RestoreShortcutCommands::shared().validate(editView));
    auto& commands = RestoreShortcutCommands::shared();
    // The result is waited for, and the condition asks for the background before its bounds, since
    // there may be none yet. Afterwards the background has the version's box, 300 to 700, while
    // the layer keeps its own, 100 to 500.
    commands.perform(RestoreShortcutCommands::Command::restoreLayerAsBackground, editView);
    const auto layer = testing::layerOf(*font, "a");
    ASSERT_TRUE(processEventsUntil([&] { return layer->background() && !layer->background()->bounds().isEmpty(); }));
    EXPECT_EQ(layer->background()->bounds(), QRectF(300, 0, 400, 400));
    EXPECT_EQ(layer->bounds(), QRectF(100, 0, 400, 400));

    // Nothing to restore from: nothing happens.
    view().setActiveIndex(2);
    EXPECT_FALSE(commands.validate(editView));
    // perform() has to hold back by itself, not just validate(). Events are processed once before
    // the check, so that a restore put in the queue would have its chance to show.
    commands.perform(RestoreShortcutCommands::Command::restoreLayerAsBackground, editView);
    QCoreApplication::processEvents();
    EXPECT_FALSE(testing::layerOf(*font, "c")->background());
    EXPECT_FALSE(commands.validate(nullptr));
}

// The five restores carry one set of titles, read from the one restoration table: the shortcut commands and the
// menus' restore actions alike.
TEST(RestoreTitles, TheCommandsAndTheMenuItemsReadTheOneRestorationTable) {
    RestoreMenuActions handler(nullptr);
    const auto actions = RestoreMenuActions::makeRestoreActions(nullptr, &handler, &handler);
    const auto& entries = RestoreShortcutCommands::entries();
    // Actions and commands are paired by index, so both lists need the same length and order. The
    // length is asserted first, or the loop could read past the end of the actions.
    ASSERT_EQ(actions.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(std::string(entries[i].titleKey));
        const auto entry = restorationStrings().entry(entries[i].titleKey);
        ASSERT_TRUE(entry);
        EXPECT_EQ(actions[i]->text().toStdString(), entry->text);
    }
    // One title is spelled out, because the comparison with the table would also pass if the table
    // itself held another text.
    EXPECT_EQ(actions[3]->text(), QStringLiteral("Restore Layer as Backup Layer"));
}

TEST_F(ComparisonToolTest, WhileItsBackgroundIsEditedTheLayerItselfIsRestoredInto) {
    const auto layer = testing::layerOf(*font, "a");
    layer->setBackground(testing::layerOf(*font, "b"));
    const auto background = layer->background();
    ASSERT_TRUE(background);
    // The view now has the background as its one layer, so index 0 is no longer the layer itself.
    // The restoration info has to lead from the background back to the layer it belongs to, and to
    // the version's layer of the same glyph.
    view().setLayers({background});
    const auto info = tool->restorationInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->baseLayer(), layer);
    EXPECT_EQ(info->restorationLayer(), testing::layerOf(*version, "a"));
    // The background itself is drawn by the host, not compared.
    EXPECT_NE(at(0, {550, 200}), blue);
}

TEST_F(ComparisonToolTest, ALockedGlyphShowsALockInsideItsBox) {
    font->glyphForName("a")->setLocked(true);
    const QImage image = render();
    // Top right corner of a's box (advance 600, ascender 800), 2 pixels in, 15 pixels wide.
    const QPointF corner = view().transformForLayer(0).map(QPointF(600, 800));
    // View rows grow downwards, so the square starts 2 pixels below the corner and ends 2 left of
    // it. More than 20 bluish pixels out of 15 × 15 = 225 are enough, which leaves the lock's
    // exact shape and smoothing open.
    int lockPixels = 0;
    for (int x = int(corner.x()) - 17; x < int(corner.x()) - 2; ++x) {
        for (int y = int(corner.y()) + 2; y < int(corner.y()) + 17; ++y) {
            const QColor c = image.pixelColor(x, y);
            lockPixels += c.blue() > 150 && c.red() < 120 ? 1 : 0;
        }
    }
    EXPECT_GT(lockPixels, 20);
    font->glyphForName("a")->setLocked(false);
}

TEST_F(ComparisonToolTest, TheReporterDrawsBehindOtherToolsOnly) {
    auto& application = host::GSApplication::shared();
    auto& reporter = *sharedReporter();
    application.setReporterVisible(reporter, true);
    EXPECT_TRUE(reporter.isMonitoringKeys());
    const auto b = testing::layerOf(*font, "b");

    // The comparison tool is current: the reporter leaves everything to it.
    EXPECT_TRUE(reporter.needsExtraMainOutlineDrawingForInactiveLayer(*b));
    EXPECT_EQ(at(1, {550, 200}), blue);

    window->setSelectedToolIndex(0);
    // The answer tells whether the host should draw an inactive layer's outline itself. With
    // another tool current the reporter paints the comparison there, so the host's fill is not
    // wanted as well.
    EXPECT_FALSE(reporter.needsExtraMainOutlineDrawingForInactiveLayer(*b));
    QImage image = render();
    EXPECT_EQ(at(image, view(), 1, {200, 200}), red) << "inactive layers show the comparison";
    EXPECT_EQ(at(image, view(), 1, {550, 200}), blue);
    // The host draws the active layer over the comparison, so the point read is one outside the
    // current outline, where the version's part stays visible.
    EXPECT_EQ(at(image, view(), 0, {550, 200}), blue) << "behind the active layer";

    sendKey(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_TRUE(reporter.isAlternativeMode());
    EXPECT_EQ(at(1, {200, 200}), blue);
    // Shift is still down here. Hiding the reporter has to end the mode by itself, as the
    // monitoring stops with it and the release comes later.
    application.setReporterVisible(reporter, false);
    EXPECT_FALSE(reporter.isAlternativeMode());
    EXPECT_FALSE(reporter.isMonitoringKeys());
    sendKey(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);

    application.setReporterVisible(reporter, true);
    UserDefaults::standard().setValue(key(keys::comparisonActiveLayerOnly), true);
    EXPECT_TRUE(reporter.needsExtraMainOutlineDrawingForInactiveLayer(*b));
    // The setting goes back first, so the next answer is due to the missing version alone. In both
    // cases the reporter has no comparison for the inactive layer, and the host has to draw it.
    UserDefaults::standard().setValue(key(keys::comparisonActiveLayerOnly), false);
    session->activeVersion() = std::nullopt;
    EXPECT_TRUE(reporter.needsExtraMainOutlineDrawingForInactiveLayer(*b));
    EXPECT_EQ(at(1, {550, 200}), white);
}

// Boxes added to a layer, as closed paths.
void addBoxes(host::GSLayer& layer, const std::vector<QRectF>& boxes) {
    // A path of its own for each box keeps overlapping boxes as separate shapes, with edges inside
    // one another. That is the state the overlap test starts from.
    for (const auto& box : boxes) {
        QPainterPath path;
        path.addRect(box);
        for (auto& shape : host::GSPath::pathsFromPainterPath(path, 3)) {
            layer.addShape(std::move(shape));
        }
    }
}

TEST_F(ComparisonToolTest, APaintNeverWaitsForTheOverlapsOfALayerToBeRemoved) {
    // The current layer's outline drawn in magenta: an edge inside the layer's area is drawn until its overlaps are
    // removed, and is gone after.
    const QColor magenta(255, 0, 255);
    // Light and dark colour are both set, so the appearance in use does not matter. Magenta is
    // none of the comparison's area colours, so a magenta pixel is outline.
    auto& defaults = UserDefaults::standard();
    defaults.setColor(key(keys::baseOutlineLightColor), magenta);
    defaults.setColor(key(keys::baseOutlineDarkColor), magenta);
    defaults.setValue(key(keys::baseOutlineThickness), 3.0);
    // The destructor puts the thickness back however the test is left.
    const struct Reset {
        ~Reset() { UserDefaults::standard().setValue(key(keys::baseOutlineThickness), 0.0); }
    } reset;

    // Many nodes below the baseline (a staircase of overlapping boxes) and a box inside "a" (x 100…500).
    const auto a = testing::layerOf(*font, "a");
    // The boxes are 3 wide and start 1 apart, so neighbours overlap by 2, and the change of 10 in
    // height adds corners. That gives the merging a lot to do while the first paint is made. They
    // end at y -90, clear of the points read at y 200.
    std::vector<QRectF> boxes;
    for (int i = 0; i < 400; ++i) {
        boxes.emplace_back(100 + i, -300 + (i % 2) * 10, 3, 200);
    }
    boxes.emplace_back(200, 100, 100, 200);
    addBoxes(*a, boxes);
    // Reads the pixel just left of an edge at height 200, where an outline 3 thick covers it. The
    // edges asked for, 300, 250 and 220, are not beyond the start of the version's box at x 300,
    // so the area beside them is added: red means that the edge is gone.
    const auto edgeAt = [&](double x) {
        const QPointF p = view().transformForLayer(0).map(QPointF(x, 200));
        return render().pixelColor(int(p.x()) - 1, int(p.y()));
    };
    EXPECT_EQ(edgeAt(300), magenta) << "the paint draws the outline with its overlaps";
    EXPECT_EQ(at(0, {150, 200}), red) << "and the same areas";
    EXPECT_TRUE(processEventsUntil([&] { return edgeAt(300) == red; })) << "the merged outline comes";

    // Another state of the layer is another outline; the merged one of the earlier state is not drawn for it. Of
    // states edited in a row, the latest one's outline comes.
    addBoxes(*a, {QRectF(150, 100, 100, 200)});
    // Read right after the edit. The new box's right edge is at 150 + 100 = 250, and the merged
    // outline of the state before has no such edge, so drawing that one would give red here.
    EXPECT_EQ(edgeAt(250), magenta);
    addBoxes(*a, {QRectF(120, 100, 100, 200)});
    EXPECT_EQ(edgeAt(220), magenta);
    // The predicate renders anew for each edge it asks about, so it follows the outline as it
    // arrives while events are processed.
    EXPECT_TRUE(processEventsUntil([&] { return edgeAt(220) == red && edgeAt(250) == red && edgeAt(300) == red; }));
}

TEST_F(ComparisonToolTest, TheOffsetIndicatorShowsForTheActiveLayerWhilePreviewed) {
    // a at a height of 200, b at 300; the active layer is a.
    session->setLayerAlignment(LayerAlignment::offset(200, LayoutAnchor::leading), *testing::layerOf(*font, "a"),
                               false);
    session->setLayerAlignment(LayerAlignment::offset(300, LayoutAnchor::leading), *testing::layerOf(*font, "b"),
                               false);
    // Whether a line crosses the empty space right of the last glyph at that height.
    const auto lineAt = [&](const QImage& image, double height) {
        const QPointF p = view().transformForLayer(2).map(QPointF(650, height));
        int darkest = 255;
        // The darkest of three rows counts, because cutting the position to whole pixels can miss
        // a thin line by one row. A limit of 200 leaves room for a line smoothed over two rows.
        for (int dy = -1; dy <= 1; ++dy) {
            darkest = std::min(darkest, image.pixelColor(int(p.x()), int(p.y()) + dy).red());
        }
        return darkest < 200;
    };
    QImage image = render();
    EXPECT_FALSE(lineAt(image, 200)) << "not previewed";

    // Quick look alone is on here, with tracking off. The line runs on past the last glyph, so it
    // can be looked for there although it belongs to the first layer.
    tool->setPreviewingQuickLookLayerAlignmentOffset(true);
    image = render();
    EXPECT_TRUE(lineAt(image, 200));
    EXPECT_FALSE(lineAt(image, 300)) << "only the active layer's";
    // Beneath the sections: the unchanged area of the aligned layer is drawn over the line.
    EXPECT_EQ(at(image, view(), 0, {300, 200}), green);

    // Both layers keep their alignments and the switch stays on; the active index alone moves the
    // line from 200 to 300.
    view().setActiveIndex(1);
    image = render();
    EXPECT_FALSE(lineAt(image, 200));
    EXPECT_TRUE(lineAt(image, 300));

    // Quick look goes off before tracking goes on, which shows that tracking is enough by itself.
    // It stays on for the layout alignment below, so the kind of alignment is the reason for the
    // missing line there.
    tool->setPreviewingQuickLookLayerAlignmentOffset(false);
    tool->setPreviewingTrackingLayerAlignmentOffset(true);
    EXPECT_TRUE(lineAt(render(), 300));
    // A layout alignment shows none.
    session->setLayerAlignment(LayerAlignment::layout(LayoutAlignment::anchor(LayoutAnchor::leading)),
                               *testing::layerOf(*font, "b"), false);
    EXPECT_FALSE(lineAt(render(), 300));
    tool->setPreviewingTrackingLayerAlignmentOffset(false);
}

// These properties have to be available from a tool made on its own, with no window or session
// around it.
TEST(ComparisonToolProperties, TriggerTitleAndTemporaryTools) {
    ComparisonTool tool;
    EXPECT_EQ(tool.title(), "Quorvel");
    EXPECT_EQ(tool.trigger(), "d");
    EXPECT_EQ(tool.tempTrigger(), 0u);
    EXPECT_FALSE(tool.toolBarIcon().isNull());
    EXPECT_EQ(tool.lockedGlyphMessage(), QStringLiteral("This glyph is locked; no changes are possible"));
    EXPECT_FALSE(ComparisonTool::willSelectTempTool("GlyphsToolSelect"));
    EXPECT_FALSE(ComparisonTool::willSelectTempTool("GlyphsToolHand"));
    EXPECT_TRUE(ComparisonTool::willSelectTempTool("GlyphsToolText"));
    // The trigger follows the preference during the tool's life: the same object answers "k" after
    // the change and "d" again once the key is removed. The removal also keeps the changed key out
    // of later tests.
    UserDefaults::standard().setValue(key(keys::comparisonToolTriggerKey), "k");
    EXPECT_EQ(tool.trigger(), "k");
    UserDefaults::standard().remove(key(keys::comparisonToolTriggerKey));
    EXPECT_EQ(tool.trigger(), "d");
}

} // namespace
} // namespace quorvel
