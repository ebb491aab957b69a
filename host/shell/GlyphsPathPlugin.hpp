#pragma once

// A tool of the edit view. Each window has its own instances (the built-in tools first, then one of each registered
// tool); the window's tool bar shows them and typing a tool's activation key while the edit view has focus makes
// it the current tool. The current tool receives the mouse in font units of the active layer and draws around it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QIcon>
#include <QObject>
#include <QPointF>

class QAction;
class QPainter;
class QWidget;

namespace quorvel::host {

class GSEditViewController;
class GSGraphicView;
class GSLayer;
class GSWindowController;

class GlyphsPathPlugin : public QObject {
    Q_OBJECT

public:
    virtual int interfaceVersion() const { return 1; }
    virtual std::string title() const = 0;
    /// The one-character key that selects the tool ("v"); empty for none. May change (a preference).
    virtual std::string trigger() const { return {}; }
    virtual QIcon toolBarIcon() const { return {}; }

    virtual void willActivate() {}
    virtual void willDeactivate() {}

    // Mouse, in font units relative to the active layer's origin.
    virtual void mouseDown(GSGraphicView&, QPointF, Qt::KeyboardModifiers) {}
    virtual void mouseDragged(GSGraphicView&, QPointF, Qt::KeyboardModifiers) {}
    virtual void mouseUp(GSGraphicView&, QPointF, Qt::KeyboardModifiers) {}
    /// A double click; false lets the view take it as another press.
    virtual bool mouseDoubleDown(GSGraphicView&, QPointF, Qt::KeyboardModifiers) { return false; }
    /// The mouse moved over the view with no button held.
    virtual void mouseMoved(GSGraphicView&, QPointF, Qt::KeyboardModifiers) {}
    /// Escape in the edit view; true when the tool took it.
    virtual bool cancelOperation() { return false; }

    // Drawing in font units, the painter translated to the active layer's origin.
    virtual void drawBackground(QPainter&, const GSLayer&, const GSGraphicView&) {}
    virtual void drawForeground(QPainter&, const GSLayer&, const GSGraphicView&) {}
    /// Draws a layer of the line (active or not) in place of the view's own drawing of its outline, nodes and
    /// anchors; false lets the view draw it as usual.
    virtual bool drawLayer(QPainter&, const std::shared_ptr<GSLayer>&, bool /*active*/, GSGraphicView&) {
        return false;
    }
    /// Draws the active layer's metrics in place of the view; false lets the view draw those of `layer`.
    virtual bool drawMetricsForLayer(QPainter&, const GSLayer&, GSGraphicView&) { return false; }
    /// The items of the edit view's context menu while the tool is current (owned by `parent`); none for no menu.
    virtual std::vector<QAction*> defaultContextMenu(QObject* /*parent*/) { return {}; }
    /// The panes of the edit tab's inspector area while the tool is current, in order; none keeps the host's usual
    /// panes. The tool owns them; the tab in front shows them and hands them back when it goes.
    virtual std::optional<std::vector<QWidget*>> inspectorViewControllers() { return std::nullopt; }

    /// The window the tool belongs to (set by the window when it makes the tool).
    GSWindowController* windowController() const { return windowController_; }
    void setWindowController(GSWindowController* controller) { windowController_ = controller; }
    /// The window's edit tab in front, or none.
    GSEditViewController* editViewController() const;

private:
    GSWindowController* windowController_ = nullptr;
};

} // namespace quorvel::host
