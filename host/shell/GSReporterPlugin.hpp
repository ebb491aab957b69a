#pragma once

// A reporter draws into the edit view whatever tool is current. Reporters are shared by all windows; the user turns
// each on or off in View ▸ Show …, and the visible ones are kept by class name in the user default
// "visibleReporters".

#include <string>

#include <QKeySequence>

class QPainter;

namespace quorvel::host {

class GSGraphicView;
class GSLayer;

class GSReporterPlugin {
public:
    virtual ~GSReporterPlugin() = default;
    virtual int interfaceVersion() const { return 1; }
    /// The name kept in "visibleReporters".
    virtual std::string className() const = 0;
    /// The menu title ("Show …" is put before it).
    virtual std::string title() const = 0;
    virtual QKeySequence keyEquivalent() const { return {}; }

    /// Told when the user shows (activate) or hides (deactivate) the reporter.
    virtual void willActivate() {}
    virtual void willDeactivate() {}
    /// Whether the view still fills an inactive layer's outline after the reporter drew behind it.
    virtual bool needsExtraMainOutlineDrawingForInactiveLayer(const GSLayer&) { return true; }

    // Drawing in font units, the painter translated to the layer's origin.
    virtual void drawBackgroundForLayer(QPainter&, const GSLayer&, const GSGraphicView&) {}
    virtual void drawForegroundForLayer(QPainter&, const GSLayer&, const GSGraphicView&) {}
    virtual void drawBackgroundForInactiveLayer(QPainter&, const GSLayer&, const GSGraphicView&) {}
};

} // namespace quorvel::host
