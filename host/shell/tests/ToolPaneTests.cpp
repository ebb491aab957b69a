// What a tool gets of the edit view beyond clicks and drags: mouse moves, Escape, and inspector panes of its own.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>

#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSEditViewController.hpp"
#include "host/shell/GSGraphicView.hpp"
#include "host/shell/GSInspectorViewController.hpp"
#include "host/shell/GSWindowController.hpp"
#include "host/shell/GlyphsPathPlugin.hpp"
#include "host/shell/InspectorViewGlyphController.hpp"
#include "host/shell/PluginRegistry.hpp"
#include "testing/ShellTestSupport.hpp"

namespace quorvel::host {
namespace {

// Tests what the window and its edit view ask of the tool in hand. The fixture registers PaneTool,
// opens an untitled document whose window then holds an instance of it, and shows glyph a in a
// tab. PaneTool answers as its two flags say and records what reaches it, so a test switches
// tools, edits or sends an event and then reads the records. The last test stands apart and makes
// an inspector by class name.
class PaneTool final : public GlyphsPathPlugin {
public:
    // QPointer turns null when the pane died with a parent widget, so this deletes it only while
    // it still exists.
    ~PaneTool() override { delete pane; }
    std::string title() const override { return "Pane Tool"; }
    void mouseMoved(GSGraphicView&, QPointF point, Qt::KeyboardModifiers) override { moves.push_back(point); }
    bool cancelOperation() override {
        ++escapes;
        return takesEscape;
    }
    // No value asks for the usual panes, a list replaces them. The counter rises in both cases, so
    // it shows that the tool was asked, not what it answered.
    std::optional<std::vector<QWidget*>> inspectorViewControllers() override {
        ++asked;
        return showsPane ? std::optional(std::vector<QWidget*>{pane.data()}) : std::nullopt;
    }

    QPointer<QWidget> pane = new QLabel(QStringLiteral("Pane"));
    bool showsPane = true;
    bool takesEscape = true;
    int escapes = 0;
    int asked = 0;
    std::vector<QPointF> moves;
};

class ToolPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        PluginRegistry::shared().registerTool("PaneTool", [] { return std::make_unique<PaneTool>(); });
        const auto font = GSFont::fromFileText("{\n.formatVersion = 3;\nfontMaster = (\n{\nid = m01;\n}\n);\n"
                                               "glyphs = (\n{\nglyphname = a;\nlayers = (\n{\nlayerId = m01;\n"
                                               "width = 500;\n}\n);\n}\n);\nunitsPerEm = 1000;\n}\n");
        document = GSDocument::untitled(font, "Panes");
        GSApplication::shared().addDocument(document, false);
        window = document->windowController();
        // The last instance is taken to be the registered tool. If the cast gives null, the
        // assertion ends SetUp and the test body does not run.
        tool = dynamic_cast<PaneTool*>(window->toolInstances().back());
        ASSERT_TRUE(tool);
        tab = window->addTabWithGlyphs({document->font()->glyphForName("a")});
    }
    void TearDown() override {
        PluginRegistry::shared().reset();
        GSApplication::shared().closeDocument(*document, false);
        testing::deleteClosedWindows();
    }

    void selectPaneTool() { window->setSelectedToolIndex(int(window->toolInstances().size()) - 1); }

    std::shared_ptr<GSDocument> document;
    GSWindowController* window = nullptr;
    PaneTool* tool = nullptr;
    GSEditViewController* tab = nullptr;
};

TEST_F(ToolPaneTest, TheCurrentToolsPanesTakeThePlaceOfTheUsualOnes) {
    EXPECT_TRUE(tab->toolInspectorPanes().empty()) << "not the current tool";
    selectPaneTool();
    EXPECT_EQ(tab->toolInspectorPanes(), std::vector<QWidget*>{tool->pane});
    EXPECT_FALSE(tab->glyphInspector()->isVisibleTo(tab));
    EXPECT_TRUE(tool->pane->isVisibleTo(tab));

    // A tool may show the usual panes for some layers.
    tool->showsPane = false;
    // The flag changes nothing by itself; the tool has to be asked again for its answer to count.
    tab->updateInspector();
    EXPECT_TRUE(tab->toolInspectorPanes().empty());
    EXPECT_TRUE(tab->glyphInspector()->isVisibleTo(tab));
    tool->showsPane = true;
    tab->updateInspector();

    // Only the tab in front shows them; closing it hands them back to the tool.
    auto* second = window->addTabWithGlyphs({document->font()->glyphForName("a")});
    EXPECT_EQ(second->toolInspectorPanes().size(), 1u);
    EXPECT_TRUE(tab->toolInspectorPanes().empty());
    // A widget deletes its children, so a pane still inside this tab would die with it. The
    // assertion on the QPointer catches that before the pane is used again.
    delete second;
    ASSERT_TRUE(tool->pane);
    EXPECT_EQ(tab->toolInspectorPanes().size(), 1u) << "the tab in front again";

    window->setSelectedToolIndex(0);
    EXPECT_TRUE(tab->toolInspectorPanes().empty());
    EXPECT_TRUE(tab->glyphInspector()->isVisibleTo(tab));
    // Without a parent the pane belongs to the tool alone, whose destructor deletes it.
    EXPECT_FALSE(tool->pane->parent());
}

// The panes show values of the active layer: an edit (a glyph renamed by a restore, say) and its undo ask the
// current tool for them again, as they refresh the usual inspector.
TEST_F(ToolPaneTest, AnEditAndItsUndoRefreshTheCurrentToolsPanes) {
    selectPaneTool();
    const int before = tool->asked;
    document->font()->glyphForName("a")->setName("a.001");
    EXPECT_TRUE(testing::processEventsUntil([&] { return tool->asked > before; }));
    const int edited = tool->asked;
    document->undoStack()->undo();
    // No events are processed here, unlike after the rename, so the refresh has to happen within
    // undo() itself.
    EXPECT_GT(tool->asked, edited);
    EXPECT_EQ(tab->toolInspectorPanes(), std::vector<QWidget*>{tool->pane});
}

// A save that puts a glyph's stamp back (an edit saved, then undone and saved) changes the glyph without an undo step:
// it refreshes the panes too, which showed the glyph still modified.
TEST_F(ToolPaneTest, ASaveRefreshesTheCurrentToolsPanes) {
    QTemporaryDir folder;
    document->saveToURL(std::filesystem::path(folder.path().toStdString()) / "Panes.glyphs", false);
    selectPaneTool();
    auto layer = document->font()->glyphForName("a")->layers().front();
    layer->setWidth(510);
    document->save();
    // The file now holds width 510 and the undo brings back 500, so the document counts as edited
    // although its last change was undone.
    document->undoStack()->undo();
    ASSERT_TRUE(document->isDocumentEdited());
    // Counted after the undo, so that the requests made up to here cannot pass for the save's.
    const int before = tool->asked;
    document->save();
    EXPECT_TRUE(testing::processEventsUntil([&] { return tool->asked > before; }));
}

TEST_F(ToolPaneTest, TheToolFollowsTheMouseAndMayTakeEscape) {
    selectPaneTool();
    auto* view = tab->graphicView();
    view->resize(600, 400);
    // Takes the layer point (100, 200) into view coordinates. The tool should get it back in layer
    // coordinates, within one unit.
    const QPointF at = view->transformForLayer(0).map(QPointF(100, 200));
    QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(view, &move);
    ASSERT_EQ(tool->moves.size(), 1u);
    EXPECT_NEAR(tool->moves[0].x(), 100, 1);
    EXPECT_NEAR(tool->moves[0].y(), 200, 1);

    const auto escape = [&] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(view, &key);
        // sendEvent returns after delivery, so the flag already tells whether the key was taken.
        return key.isAccepted();
    };
    EXPECT_TRUE(escape());
    EXPECT_EQ(tool->escapes, 1);
    tool->takesEscape = false;
    EXPECT_FALSE(escape()) << "left to the view";
    EXPECT_EQ(tool->escapes, 2);
}

TEST(HostInspectors, TheGlyphInspectorIsMadeByItsClassName) {
    auto inspector = makeHostInspector("InspectorViewGlyphController");
    EXPECT_TRUE(qobject_cast<InspectorViewGlyphController*>(inspector.get()));
    // A name it does not know, the empty one included, gives a null pointer.
    EXPECT_FALSE(makeHostInspector("InspectorViewIconController"));
    EXPECT_FALSE(makeHostInspector(""));
}

} // namespace
} // namespace quorvel::host
