// The comparison inspector, its action button, the offset tracking it starts, and the tool's inspector panes.

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>

#include "Quorvel/comparison/ComparisonInspector.hpp"
#include "Quorvel/comparison/ComparisonTool.hpp"
#include "Quorvel/comparison/InspectorActionButtonCell.hpp"
#include "Quorvel/comparison/LayerAlignmentOffsetTracking.hpp"
#include "Quorvel/comparison/tests/ComparisonTesting.hpp"
#include "Quorvel/comparison/tests/ComparisonWindowTest.hpp"
#include "Quorvel/core/LayerLookups.hpp"
#include "Quorvel/core/Session.hpp"
#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/restoration/RestorationPopover.hpp"
#include "Quorvel/ui-kit/Assets.hpp"
#include "Quorvel/ui-kit/Beep.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSEditViewController.hpp"
#include "host/shell/GSGraphicView.hpp"
#include "host/shell/GSWindowController.hpp"
#include "host/shell/InspectorViewGlyphController.hpp"
#include "host/shell/PluginRegistry.hpp"
#include "testing/Fixtures.hpp"
#include "testing/ShellTestSupport.hpp"

namespace quorvel {
namespace {

using host::testing::processEventsUntil;
using testing::key;

// A missing anchor stands for alignment at the layers' own coordinates, so layout(std::nullopt) is
// the expected value wherever a glyph has no alignment in force.
LayerAlignment layout(std::optional<LayoutAnchor> anchor) {
    return LayerAlignment::layout(anchor ? LayoutAlignment::anchor(*anchor) : LayoutAlignment::coordinates());
}

// MARK: Action button

TEST(InspectorActionButtonCell, KeepsThePressedLookWhileLockedAndShowsItsOutline) {
    InspectorActionButtonCell button(QStringLiteral("Restore\u2026"));
    button.resize(120, 30);
    EXPECT_FALSE(button.isHighlightLocked());
    // The button is grabbed afresh on each call, so a sample shows the state at that moment, and
    // the widget needn't be shown on screen first.
    const auto colorAt = [&](QPoint point) { return button.grab().toImage().pixelColor(point); };
    const QPoint inside(8, 4); // in the fill, clear of the label
    const QColor normal = Assets::color(Assets::ColorName::inspectorButtonBackground, button.palette());
    const QColor highlighted = Assets::color(Assets::ColorName::inspectorButtonBackgroundHighlighted, button.palette());
    // With equal colours the later checks would pass whether or not the lock changed the fill, so
    // the test stops here in that case.
    ASSERT_NE(normal, highlighted);
    EXPECT_EQ(colorAt(inside), normal);

    button.setHighlightLocked(true);
    // The same inside point is sampled throughout; only the lock changes in between, so a
    // different colour can come from nothing else.
    EXPECT_EQ(colorAt(inside), highlighted);
    // The outline lies over the fill at the edge, not under it.
    EXPECT_NE(colorAt(QPoint(60, 0)), highlighted);
    button.setHighlightLocked(false);
    EXPECT_EQ(colorAt(inside), normal);
}

// MARK: Tool, tracking and inspector in a window

class ComparisonInspectorTest : public testing::ComparisonWindowTest {
protected:
    // The defaults are cleared before the base fixture sets up, so that its window starts with
    // glyphs at their own coordinates instead of a default left in the shared store.
    void SetUp() override {
        removeDefaultAlignment();
        ComparisonWindowTest::SetUp();
    }
    void TearDown() override {
        ComparisonWindowTest::TearDown();
        removeDefaultAlignment(); // the other suites draw at the layers' own coordinates
    }
    // Both keys have to go: the flag switches the default alignment on, while the anchor outlives
    // the flag and would come back into force the next time a test sets the flag.
    static void removeDefaultAlignment() {
        auto& defaults = UserDefaults::standard();
        defaults.remove(key(keys::comparisonDefaultLayerAlignmentEnabled));
        defaults.remove(key(keys::comparisonDefaultLayoutAlignmentAnchor));
    }

    ComparisonInspector& inspector() const { return tool->comparisonInspector(); }
    std::shared_ptr<host::GSLayer> layer(const std::string& glyph) const { return testing::layerOf(*font, glyph); }
    // This is the alignment in effect, not just the glyph's own: it yields the default when the
    // glyph has none, and the temporary one while an offset is being tracked. A test that expects
    // an own value to be dropped therefore sees the default here.
    LayerAlignment alignment(const std::string& glyph = "a") const { return session->layerAlignment(*layer(glyph)); }
    /// Moves the mouse (no button) over the active layer to a point in its font units.
    void moveMouse(QPointF fontPoint) {
        const QPointF p = view().transformForLayer(view().activeIndex()).map(fontPoint);
        // Position and buttons are set by hand and sendEvent delivers synchronously, so the tool
        // has already handled the move when this returns.
        QMouseEvent move(QEvent::MouseMove, p, view().mapToGlobal(p), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(&view(), &move);
    }
    void click(QPointF fontPoint) {
        // The click lands on a whole pixel, so an offset read back from it can differ slightly
        // from the font point asked for; tests that compare such offsets allow a tolerance.
        const QPoint p = view().transformForLayer(view().activeIndex()).map(fontPoint).toPoint();
        QTest::mouseClick(&view(), Qt::LeftButton, {}, p);
    }
    // The position counts segments from the left and is not the alignment's id; in right-to-left
    // text position 1 carries id 3. The segment is checked first because selectAlignmentOption
    // receives only the modifiers and has to find the choice in the picker. Checking a button from
    // code emits no clicked signal, hence the explicit call.
    void chooseSegment(int position, Qt::KeyboardModifiers modifiers = {}) {
        inspector().layoutAlignmentSegment(position)->setChecked(true);
        inspector().selectAlignmentOption(modifiers);
    }
};

TEST_F(ComparisonInspectorTest, TheToolShowsTheGlyphInspectorAndItsOwnPaneForAComparedLayer) {
    auto panes = editView->toolInspectorPanes();
    // A fatal check, because the panes are indexed right after it.
    ASSERT_EQ(panes.size(), 2u);
    auto* glyphInspector = qobject_cast<host::InspectorViewGlyphController*>(panes[0]);
    ASSERT_TRUE(glyphInspector);
    EXPECT_EQ(panes[1], inspector().view());
    // The glyph pane shows the current font's layer while the comparison info holds the version's
    // layer of the same glyph; Shift swaps the first of these, as checked further down.
    EXPECT_EQ(glyphInspector->representedObject(), layer("a").get());
    EXPECT_FALSE(glyphInspector->previousLayer()) << "the first glyph of the line";
    EXPECT_EQ(glyphInspector->nextLayer(), layer("b"));
    EXPECT_FALSE(editView->glyphInspector()->isVisibleTo(editView));
    EXPECT_EQ(inspector().layerComparisonInfo()->compLayer(), testing::layerOf(*version, "a"));

    // Shift: the version's layers, a neighbour the version lacks is none.
    view().setActiveIndex(1);
    // The press carries no modifier and the release still carries Shift, so an answer taken from
    // the event's modifiers would be the wrong way round; the key itself has to decide. Index 1 is
    // "b", which has a neighbour on both sides in the current font but only "a" in the version.
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(&view(), &shift);
    ASSERT_TRUE(tool->isAlternativeMode());
    EXPECT_EQ(glyphInspector->representedObject(), testing::layerOf(*version, "b").get());
    EXPECT_EQ(glyphInspector->previousLayer(), testing::layerOf(*version, "a"));
    EXPECT_FALSE(glyphInspector->nextLayer());
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    QApplication::sendEvent(&view(), &release);
    EXPECT_EQ(glyphInspector->representedObject(), layer("b").get());

    // The version lacks "c": the host's usual panes.
    view().setActiveIndex(2);
    // Moving to another glyph changes the panes at once, with no render() in between, unlike the
    // change of version below.
    EXPECT_TRUE(editView->toolInspectorPanes().empty());
    EXPECT_TRUE(editView->glyphInspector()->isVisibleTo(editView));
    view().setActiveIndex(0);
    EXPECT_EQ(editView->toolInspectorPanes().size(), 2u);
    // The version deselected: the usual panes once the view is drawn, without the version's restores.
    session->activeVersion() = std::nullopt;
    // Assigning activeVersion does not by itself update the panes in this test; drawing the view
    // does, so render() has to come before the checks.
    render();
    EXPECT_TRUE(editView->toolInspectorPanes().empty());
    EXPECT_FALSE(inspector().layerComparisonInfo());
    // Wraps the same version font again with an empty record, which is enough for the panes to
    // return after the next drawing.
    session->activeVersion() = core::Version{Record{}, Immutable<host::GSFont>(version)};
    render();
    EXPECT_EQ(editView->toolInspectorPanes().size(), 2u);
    // Another tool: the usual panes again; the tool keeps its own.
    window->setSelectedToolIndex(0);
    EXPECT_TRUE(editView->toolInspectorPanes().empty());
    EXPECT_TRUE(editView->glyphInspector()->isVisibleTo(editView));
    // The pane still exists after the tool change and is merely not visible, so inspector().view()
    // stays usable here.
    EXPECT_FALSE(inspector().view()->isVisible());
}

TEST_F(ComparisonInspectorTest, TheToolsPanesOutliveAClosedTab) {
    // Opening a second tab makes it the active one, and the single pair of panes moves there: two
    // in the new tab, none in the first.
    auto* second = window->addTabWithGlyphs({font->glyphForName("b")});
    ASSERT_EQ(window->activeEditViewController(), second);
    EXPECT_EQ(second->toolInspectorPanes().size(), 2u);
    EXPECT_TRUE(editView->toolInspectorPanes().empty());
    // A QPointer turns null when its widget is destroyed. Deleting a Qt widget deletes its
    // children too, so the pointer survives the next line only if the tab has let go of the pane
    // before its own children are destroyed.
    QPointer<QWidget> pane = inspector().view();
    delete second;
    ASSERT_TRUE(pane) << "the tab hands the panes back";
    EXPECT_TRUE(window->activeEditViewController() != second);
}

// The same window on a real font compared with itself, the tab showing "n" and "a".
class ComparisonInspectorOnRealFonts : public testing::ComparisonWindowTest {
protected:
    void SetUp() override {
        QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
        // The same file is opened twice, which gives two separate font objects with equal content.
        // Fonts and glyph names are assigned before the base SetUp, so that the window is built
        // from them.
        font = host::GSFont::open(fixtures / "GlyphsUnitTestSans3.glyphs");
        version = host::GSFont::open(fixtures / "GlyphsUnitTestSans3.glyphs");
        ASSERT_TRUE(font && version);
        glyphNames = {"n", "a"};
        ComparisonWindowTest::SetUp();
        // Index 1 is "a", the glyph whose layers the picker test reads from the version.
        view().setActiveIndex(1);
    }
};

TEST_F(ComparisonInspectorOnRealFonts, ListsTheLayersOfARealGlyphAndStoresAnOffsetOnIt) {
    auto& inspector = tool->comparisonInspector();
    const auto* picker = inspector.layerPicker();
    // The picker's rows are expected in exactly this order, so a row number can index both lists.
    const auto versionLayers = core::cachedSortedLayers(*version->glyphForName("a"));
    ASSERT_EQ(picker->count(), int(versionLayers.size()));
    const auto* model = qobject_cast<QStandardItemModel*>(picker->model());
    ASSERT_TRUE(model);
    int masters = 0;
    for (int row = 0; row < picker->count(); ++row) {
        const auto& layer = *versionLayers[std::size_t(row)];
        masters += layer.isMasterLayer() ? 1 : 0;
        // Three kinds of layer are set in demi-bold: masters, special layers and colour layers.
        // The others keep a different weight.
        const bool bold = layer.isMasterLayer() || layer.isSpecialLayer() || layer.isAnyColorLayer();
        EXPECT_EQ(model->item(row)->font().weight() == QFont::DemiBold, bold) << row;
        EXPECT_EQ(picker->itemText(row).toStdString(), layer.nameUI());
    }
    // Together with the next check this ensures that the loop met several masters and at least one
    // other layer, so the comparison of weights did not run over masters alone.
    EXPECT_GT(masters, 1);
    EXPECT_LT(masters, picker->count()) << "the glyph has a layer besides its masters";
    // The row's user data holds the layer id, which ties the selected row to the compared layer
    // even where display names repeat.
    EXPECT_EQ(picker->currentData().toString().toStdString(), inspector.layerComparisonInfo()->compLayer()->layerId());

    // An offset picked on the real outline is stored for the glyph, at the mouse's height.
    const auto a = view().activeLayer();
    // The tool's handlers are called directly with font coordinates, so no pixel rounding occurs
    // and the offset is exact. Of the point (200, 300) the horizontal text uses only y, giving
    // 300; the anchor is leading because the glyph had no alignment before.
    tool->beginLayerAlignmentOffsetTracking();
    tool->mouseMoved(view(), QPointF(200, 300), {});
    tool->mouseUp(view(), QPointF(200, 300), {});
    EXPECT_EQ(session->layerAlignment(*a), LayerAlignment::offset(300, LayoutAnchor::leading));
    // The first layer in the tab is "n", which must keep its own coordinates: the offset belongs
    // to "a" alone.
    EXPECT_EQ(session->layerAlignment(*view().layers().front()),
              LayerAlignment::layout(LayoutAlignment::coordinates()));
}

TEST(ComparisonToolInspectors, DisablingControlsReachesEveryDepth) {
    QWidget root;
    auto* button = new QPushButton(&root);
    auto* inner = new QWidget(&root);
    // The field sits three levels down, below inner and an unnamed widget, so a search of direct
    // children would miss it. The root owns the whole tree through Qt parenting.
    auto* field = new QLineEdit(new QWidget(inner));
    auto* label = new QLabel(inner);
    ComparisonTool::disableControls(root);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(field->isEnabled());
    // In Qt a disabled parent disables its children. The label and its container stay enabled only
    // if the controls are disabled one by one and not through the widgets around them.
    EXPECT_TRUE(label->isEnabled());
    EXPECT_TRUE(inner->isEnabled());
}

TEST_F(ComparisonInspectorTest, SegmentsFollowTheWritingDirection) {
    struct Case {
        int writingDirection;
        // Ids by position from the left: 0 is no alignment, 1 leading, 2 centre, 3 trailing. In
        // right-to-left text 1 and 3 trade places, so the left segment still means the left edges
        // but stores the trailing anchor.
        std::array<int, 4> tags;
        QString leftToolTip;
    };
    const std::vector<Case> cases{
        {0, {0, 1, 2, 3}, QStringLiteral("Align left edges\nAlign left edges for all layers (hold Option)")},
        {2, {0, 3, 2, 1}, QStringLiteral("Align left edges\nAlign left edges for all layers (hold Option)")},
        {4, {0, 1, 2, 3}, QStringLiteral("Align top edges\nAlign top edges for all layers (hold Option)")},
    };
    for (const auto& c : cases) {
        editView->setWritingDirection(c.writingDirection);
        // The alignment is written straight to the session, bypassing the inspector, so refresh()
        // has to follow before its segments are read.
        session->setLayerAlignment(layout(LayoutAnchor::leading), *layer("a"), false);
        inspector().refresh();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(inspector().layoutAlignmentPicker()->id(inspector().layoutAlignmentSegment(i)), c.tags[i])
                << c.writingDirection << " segment " << i;
        }
        EXPECT_EQ(inspector().layoutAlignmentSegment(1)->toolTip(), c.leftToolTip);
        // The leading anchor's segment is selected: the right one in right-to-left text.
        EXPECT_TRUE(inspector().layoutAlignmentSegment(c.writingDirection == 2 ? 3 : 1)->isChecked());
    }
    EXPECT_EQ(inspector().layoutAlignmentSegment(0)->toolTip(),
              QStringLiteral("No alignment\nNo alignment for all layers (hold Option)"));
    EXPECT_EQ(inspector().restoreButton()->text(), QStringLiteral("Restore\u2026"));
}

TEST_F(ComparisonInspectorTest, ChoosingAnAlignment) {
    // A segment sets the glyph's own alignment; the same again drops it, so the default applies.
    chooseSegment(2);
    // Only "a" changes; "b" is read as well to show that the choice without Option stays with the
    // one glyph.
    EXPECT_EQ(alignment(), layout(LayoutAnchor::center));
    EXPECT_EQ(alignment("b"), layout(std::nullopt));
    chooseSegment(2);
    EXPECT_EQ(alignment(), layout(std::nullopt));
    // With no own alignment and no default in force, the selection falls back to segment 0.
    EXPECT_TRUE(inspector().layoutAlignmentSegment(0)->isChecked());

    // An offset keeps its height when the anchor changes.
    session->setLayerAlignment(LayerAlignment::offset(250, LayoutAnchor::leading), *layer("a"), false);
    inspector().refresh();
    // An offset shows in two controls at once: the segment gives its anchor, and the checked
    // button says that a height is in use.
    EXPECT_TRUE(inspector().layoutAlignmentSegment(1)->isChecked());
    EXPECT_TRUE(inspector().layerAlignmentOffsetButton()->isChecked());
    EXPECT_EQ(inspector().layerAlignmentOffsetButton()->toolTip(), QStringLiteral("Stop aligning at offset"));
    chooseSegment(3);
    EXPECT_EQ(alignment(), LayerAlignment::offset(250, LayoutAnchor::trailing));
    // Switching the offset off keeps the anchor.
    inspector().layerAlignmentOffsetButton()->setChecked(false);
    // The button is unchecked first and the handler called afterwards, as in chooseSegment. Offset
    // 250 at trailing becomes a plain trailing layout: the height is lost and the anchor kept.
    inspector().toggleLayerAlignmentOffsetTracking();
    EXPECT_EQ(alignment(), layout(LayoutAnchor::trailing));
    EXPECT_FALSE(inspector().layerAlignmentOffsetButton()->isChecked());
    EXPECT_EQ(inspector().layerAlignmentOffsetButton()->toolTip(), QStringLiteral("Align at offset\u2026"));

    // Option: the default of every glyph, this one's own dropped.
    chooseSegment(2, Qt::AltModifier);
    auto& defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.stringValue(key(keys::comparisonDefaultLayoutAlignmentAnchor)), QStringLiteral("center"));
    EXPECT_TRUE(defaults.boolValue(key(keys::comparisonDefaultLayerAlignmentEnabled)));
    EXPECT_EQ(alignment(), layout(LayoutAnchor::center));
    // Here "b" has no alignment of its own and follows the new default, while "a" matches it
    // because its own trailing alignment was dropped.
    EXPECT_EQ(alignment("b"), layout(LayoutAnchor::center));
    chooseSegment(0, Qt::AltModifier);
    // Option with "No alignment" clears just the flag and leaves the stored anchor at "center".
    // The last check of this test relies on that.
    EXPECT_EQ(defaults.stringValue(key(keys::comparisonDefaultLayoutAlignmentAnchor)), QStringLiteral("center"));
    EXPECT_FALSE(defaults.boolValue(key(keys::comparisonDefaultLayerAlignmentEnabled)));
    EXPECT_EQ(alignment("b"), layout(std::nullopt));
    // The inspector follows a default changed elsewhere.
    defaults.setValue(key(keys::comparisonDefaultLayerAlignmentEnabled), true);
    // No refresh() is called here: the inspector has to react to the changed default itself.
    // Segment 2 is expected because the anchor kept in the defaults is still "center".
    EXPECT_TRUE(inspector().layoutAlignmentSegment(2)->isChecked());
}

TEST_F(ComparisonInspectorTest, TrackingAnOffsetWithTheMouse) {
    window->show();
    // The offset is measured across the writing direction. For the same mouse point (150, 200),
    // horizontal text stores y, 200, and vertical text stores x, 150.
    struct Case {
        int writingDirection;
        QPointF mouse;
        LayerAlignment stored;
    };
    const std::vector<Case> cases{
        {0, {150, 200}, LayerAlignment::offset(200, LayoutAnchor::leading)},
        {4, {150, 200}, LayerAlignment::offset(150, LayoutAnchor::leading)},
    };
    for (const auto& c : cases) {
        // Drops the offset the previous case stored; otherwise the second case would not start
        // without alignment and the leading preview would prove nothing.
        session->setLayerAlignment(std::nullopt, *layer("a"), false);
        editView->setWritingDirection(c.writingDirection);
        // The system cursor is placed before tracking starts, since the first line position comes
        // from where the cursor already is and not from a mouse event.
        const QPointF start = view().transformForLayer(0).map(QPointF(300, 100));
        QCursor::setPos(view().mapToGlobal(start.toPoint()));
        inspector().layerAlignmentOffsetButton()->setChecked(true);
        inspector().toggleLayerAlignmentOffsetTracking();
        ASSERT_TRUE(tool->isTrackingLayerAlignmentOffset());
        // Without alignment, previewed at the leading edges; the line is under the mouse at once.
        EXPECT_EQ(alignment(), layout(LayoutAnchor::leading));
        ASSERT_TRUE(tool->layerAlignmentOffsetTrackingPoint());
        // A tolerance of 2 units covers the rounding of the cursor position to whole pixels.
        EXPECT_NEAR(tool->layerAlignmentOffsetTrackingPoint()->x(), 300, 2);
        EXPECT_EQ(view().cursor().shape(), Qt::CrossCursor);
        EXPECT_TRUE(tool->isPreviewingTrackingLayerAlignmentOffset());
        EXPECT_EQ(inspector().layerAlignmentOffsetButton()->toolTip(), QStringLiteral("Don\u2019t align at offset"));

        // The move carries the line to the new point and the click commits it; after the click
        // tracking is over, but the preview stays on for the flash.
        moveMouse(c.mouse);
        click(c.mouse);
        EXPECT_FALSE(tool->isTrackingLayerAlignmentOffset()) << "off at once";
        EXPECT_NE(view().cursor().shape(), Qt::CrossCursor);
        const auto stored = alignment();
        // Checked fatally because a plain layout has no offset value to dereference below.
        ASSERT_FALSE(stored.isLayout());
        EXPECT_EQ(stored.offsetAnchor(), c.stored.offsetAnchor());
        EXPECT_NEAR(*stored.offsetValue(), *c.stored.offsetValue(), 2) << c.writingDirection;
        // The committed line flashes, then goes.
        EXPECT_TRUE(tool->isPreviewingTrackingLayerAlignmentOffset());
        // The waits follow the flash in its order: the line goes off, comes on again, and then the
        // tracking point is cleared for good. They must stay in this order, since each starts from
        // the state the one before it reached.
        EXPECT_TRUE(processEventsUntil([&] { return !tool->isPreviewingTrackingLayerAlignmentOffset(); }));
        EXPECT_TRUE(processEventsUntil([&] { return tool->isPreviewingTrackingLayerAlignmentOffset(); }));
        EXPECT_TRUE(processEventsUntil([&] { return !tool->layerAlignmentOffsetTrackingPoint(); }));
        EXPECT_FALSE(tool->isPreviewingTrackingLayerAlignmentOffset());
    }
}

TEST_F(ComparisonInspectorTest, TheTrackedLineAlignsTheActiveLayerWhileTheMouseMoves) {
    // Horizontal text makes the tracked line horizontal, so boxes are lined up by their left edges
    // and the points below can be chosen by height.
    editView->setWritingDirection(0);
    EXPECT_EQ(at(0, {550, 200}), testing::blue) << "at its own coordinates";
    tool->beginLayerAlignmentOffsetTracking();
    // From here green marks the overlap of both boxes, blue the version's box alone, and white
    // empty paper.
    moveMouse({150, 200});
    // Both boxes cross the line at their left edges: the version's box lies on the current one.
    EXPECT_EQ(at(0, {200, 200}), testing::green);
    // The version's box has left x 550 in the first layer, whereas the second layer still shows it
    // there.
    EXPECT_EQ(at(0, {550, 150}), testing::white);
    EXPECT_EQ(at(1, {550, 150}), testing::blue) << "only the active layer";
    // The offset indicator draws the measuring line where the mouse is, outside the outlines.
    const QColor line = at(0, {550, 200});
    EXPECT_NE(line, testing::white);
    EXPECT_LT(line.red(), 200);
    moveMouse({150, 100});
    EXPECT_EQ(at(0, {550, 200}), testing::white) << "the line follows the mouse";
}

TEST_F(ComparisonInspectorTest, EndingTrackingStoresNothing) {
    // Tracking started through the tool behaves like tracking started with the button: the
    // button's state is checked below as well.
    tool->beginLayerAlignmentOffsetTracking();
    moveMouse({150, 200});
    // Escape ends it; the preview alignment goes with it.
    QTest::keyClick(&view(), Qt::Key_Escape);
    EXPECT_FALSE(tool->isTrackingLayerAlignmentOffset());
    EXPECT_FALSE(tool->layerAlignmentOffsetTrackingPoint());
    EXPECT_FALSE(tool->isPreviewingTrackingLayerAlignmentOffset());
    // Tracking had put a leading preview in force; after Escape the glyph is back at its own
    // coordinates, so the preview was never stored.
    EXPECT_EQ(alignment(), layout(std::nullopt));
    EXPECT_FALSE(inspector().layerAlignmentOffsetButton()->isChecked());
    EXPECT_FALSE(tool->cancelOperation()) << "Escape goes to the host when not tracking";

    // "No alignment" during tracking ends it and stores no alignment as the glyph's own.
    UserDefaults::standard().setValue(key(keys::comparisonDefaultLayerAlignmentEnabled), true);
    // The default was switched on without a stored anchor, and it then means leading, as the check
    // on "b" shows.
    tool->beginLayerAlignmentOffsetTracking();
    chooseSegment(0);
    EXPECT_FALSE(tool->isTrackingLayerAlignmentOffset());
    // The choice must be stored as the glyph's own. If it merely dropped the own alignment, "a"
    // would follow the default and be aligned at leading like "b".
    EXPECT_EQ(alignment(), layout(std::nullopt));
    EXPECT_EQ(alignment("b"), layout(LayoutAnchor::leading));

    // A commit without tracking is refused.
    tool->offsetTracking().commit();
    EXPECT_EQ(alignment(), layout(std::nullopt));

    // Switching the tool off ends tracking too, with its preview.
    tool->beginLayerAlignmentOffsetTracking();
    moveMouse({150, 200});
    // The tool's hooks are called directly, with the window's tool selection untouched. The
    // willActivate at the end pairs with this call, so the tool is active again when the fixture
    // is torn down.
    tool->willDeactivate();
    EXPECT_FALSE(tool->isTrackingLayerAlignmentOffset());
    EXPECT_FALSE(tool->isPreviewingTrackingLayerAlignmentOffset());
    EXPECT_EQ(alignment(), layout(std::nullopt));
    EXPECT_FALSE(inspector().layerAlignmentOffsetButton()->isChecked());
    tool->willActivate();
}

TEST_F(ComparisonInspectorTest, AnAnchorChosenWhileTrackingIsTheAnchorOfTheOffset) {
    tool->beginLayerAlignmentOffsetTracking();
    chooseSegment(2);
    // Unlike "No alignment", an anchor does not end tracking; it replaces the preview's leading
    // anchor and waits for the click.
    EXPECT_TRUE(tool->isTrackingLayerAlignmentOffset());
    EXPECT_EQ(alignment(), layout(LayoutAnchor::center)) << "temporary while tracking";
    moveMouse({150, 200});
    click({150, 200});
    // The click turns the temporary centre layout into an offset that carries the same anchor.
    ASSERT_FALSE(alignment().isLayout());
    EXPECT_EQ(alignment().offsetAnchor(), LayoutAnchor::center);
}

TEST_F(ComparisonInspectorTest, PointingAtTheAlignmentControlsPreviewsTheLine) {
    // The parent widget holds the segments, so pointing is noticed for the group as a whole; the
    // offset button stands on its own. The cast gives both list elements one type.
    for (QWidget* control : {inspector().layoutAlignmentSegment(0)->parentWidget(),
                             static_cast<QWidget*>(inspector().layerAlignmentOffsetButton())}) {
        // Enter and Leave are sent by hand, so the result does not depend on where the real
        // pointer is.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(control, &enter);
        EXPECT_TRUE(tool->isPreviewingQuickLookLayerAlignmentOffset());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(control, &leave);
        EXPECT_FALSE(tool->isPreviewingQuickLookLayerAlignmentOffset());
    }
}

TEST_F(ComparisonInspectorTest, TheLayerPickerListsTheVersionGlyphsLayers) {
    const auto versionGlyph = version->glyphForName("a");
    // The copy is stored under its own id "x1" but associated with master "m01", which makes it a
    // further layer of that master and not a master itself.
    auto backup = testing::layerOf(*version, "a")->copy();
    backup->setName("Before");
    backup->setAssociatedMasterId("m01");
    versionGlyph->setLayer(backup, "x1");
    // The cache has to be dropped before refresh(), or the picker would be filled from the list
    // without the new layer.
    core::removeQuorvelCaches(*versionGlyph); // the sorted layers were cached when the tab opened
    inspector().refresh();
    auto* picker = inspector().layerPicker();
    ASSERT_EQ(picker->count(), 2);
    const auto* model = qobject_cast<QStandardItemModel*>(picker->model());
    ASSERT_TRUE(model);
    EXPECT_EQ(picker->itemText(0), QStringLiteral("Regular"));
    EXPECT_EQ(model->item(0)->font().weight(), QFont::DemiBold) << "a master layer";
    EXPECT_EQ(model->item(1)->font().weight(), QFont::Normal);
    EXPECT_EQ(picker->currentIndex(), 0) << "the compared layer";
    // Another choice is taken back.
    picker->setCurrentIndex(1);
    // Changing the index from code does not emit activated in Qt, so the signal is raised by hand
    // as if the user had picked the row. The picker only displays the compared layer and returns
    // to row 0.
    Q_EMIT picker->activated(1);
    EXPECT_EQ(picker->currentIndex(), 0);
}

TEST_F(ComparisonInspectorTest, TheRestoreButtonOpensThePopoverAndLooksPressedMeanwhile) {
    window->show();
    // Opened through the inspector, the popover gets its restore info for the active glyph and its
    // graphic view from there; the window is shown beforehand.
    inspector().showRestorationPopover();
    auto* controller = inspector().restorationController();
    ASSERT_TRUE(controller);
    ASSERT_TRUE(controller->activeRestoreInfo());
    EXPECT_EQ(controller->activeRestoreInfo()->baseGlyphName(), "a");
    EXPECT_EQ(controller->graphicsView(), &view());
    EXPECT_TRUE(inspector().restoreButton()->isHighlightLocked());
    // Closing the popover itself, without going through the inspector, must still release the
    // button's lock and clear the restore info; the controller remains and can be queried.
    controller->presentingPopover()->close();
    EXPECT_FALSE(inspector().restoreButton()->isHighlightLocked());
    EXPECT_FALSE(controller->activeRestoreInfo());

    // Nothing to restore from: a beep.
    int beeps = 0;
    const auto beepHandler = installSystemBeepHandler([&] { ++beeps; });
    // With the info cleared there is no compared layer to restore, so the same call that opened
    // the popover above now beeps exactly once.
    inspector().setLayerComparisonInfo(std::nullopt);
    inspector().showRestorationPopover();
    EXPECT_EQ(beeps, 1);
}

} // namespace
} // namespace quorvel
