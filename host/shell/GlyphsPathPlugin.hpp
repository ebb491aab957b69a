#pragma once

// A tool of the edit view. Each window has its own instances (the built-in tools first, then one of each registered
// tool); the window's tool bar shows them and typing a tool's activation key while the edit view has focus makes
// it the current tool. The current tool receives the mouse in font units of the active layer and draws around it.

#include <string>

#include <QIcon>
#include <QObject>
#include <QPointF>

class QPainter;

namespace quorvel::host {

class GSGraphicView;
class GSLayer;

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

    // Drawing in font units, the painter translated to the active layer's origin.
    virtual void drawBackground(QPainter&, const GSLayer&, const GSGraphicView&) {}
    virtual void drawForeground(QPainter&, const GSLayer&, const GSGraphicView&) {}
};

} // namespace quorvel::host
