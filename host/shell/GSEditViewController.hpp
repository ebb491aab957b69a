#pragma once

// One edit tab: the graphic view with its line of layers, and under it the inspector area (the glyph inspector and
// one of each registered inspector), told whenever the active layer changes.

#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

namespace quorvel::host {

class GSGraphicView;
class GSInspectorViewController;
class GSLayer;
class GSWindowController;
class GlyphsPathPlugin;
class InspectorViewGlyphController;

class GSEditViewController : public QWidget {
    Q_OBJECT

public:
    GSEditViewController(GSWindowController* windowController, std::vector<std::shared_ptr<GSLayer>> layers,
                         QWidget* parent = nullptr);
    ~GSEditViewController() override;

    GSGraphicView* graphicView() const { return graphicView_; }
    GSWindowController* windowController() const { return windowController_; }
    std::shared_ptr<GSLayer> activeLayer() const;
    /// The tab title: the glyph names of the layers.
    QString title() const;
    /// The window's current tool (none without a window).
    GlyphsPathPlugin* currentTool() const;

    InspectorViewGlyphController* glyphInspector() const { return glyphInspector_; }
    const std::vector<std::unique_ptr<GSInspectorViewController>>& inspectors() const { return inspectors_; }
    /// Adds inspectors registered since the tab was made.
    void addRegisteredInspectors();
    /// Tells the inspectors the active layer again (a tool changed what they should show).
    void updateInspector() { activeLayerDidChange(); }
    /// Shows the current tool's panes while the tab is in front and the tool has some, else the usual ones.
    void updateInspectorPanes();
    /// The current tool's panes shown in the inspector area (empty while the usual ones are).
    std::vector<QWidget*> toolInspectorPanes() const;
    /// The direction of the text: 0 left to right, 2 right to left, 4 top to bottom.
    int writingDirection() const { return writingDirection_; }
    void setWritingDirection(int direction) { writingDirection_ = direction; }

private:
    void activeLayerDidChange();
    /// Hands the tool's panes back, but those in `kept`.
    void releaseToolPanes(const std::vector<QWidget*>& kept);

    GSWindowController* windowController_;
    GSGraphicView* graphicView_;
    InspectorViewGlyphController* glyphInspector_;
    QWidget* inspectorArea_;
    std::vector<std::unique_ptr<GSInspectorViewController>> inspectors_;
    std::vector<std::string> inspectorNames_;
    /// Owned by the tool: handed back, never deleted, when the tab stops showing them.
    std::vector<QPointer<QWidget>> toolPanes_;
    int writingDirection_ = 0;
};

} // namespace quorvel::host
