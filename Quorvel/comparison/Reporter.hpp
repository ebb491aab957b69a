#pragma once

// The comparison drawn behind the layers of the edit view while another tool is current: the reporter the user
// shows with View ▸ Show Quorvel (Control-L). It draws what the comparison tool draws (no hand-tool mode, no lock
// symbol, no offset tracking), swaps the sides while Shift alone is held, and stays out of the way while the
// comparison tool itself is current.
//
//     PluginRegistry::shared().registerReporter(std::make_shared<Reporter>());
//
// Main thread only; one instance serves every window.

#include <memory>
#include <string>

#include <QObject>

#include "Quorvel/model/ComparisonTheme.hpp"
#include "host/shell/GSReporterPlugin.hpp"

namespace quorvel {
namespace core {
class Session;
}
class Reporter final : public QObject, public host::GSReporterPlugin {
    Q_OBJECT

public:
    Reporter();
    ~Reporter() override;

    /// The name kept in "visibleReporters"; the palette reads it there to leave the tool alone while it shows.
    std::string className() const override { return "Quorvel.Reporter"; }
    std::string title() const override;
    /// Control-L.
    QKeySequence keyEquivalent() const override;

    void willActivate() override;
    void willDeactivate() override;
    bool needsExtraMainOutlineDrawingForInactiveLayer(const host::GSLayer& layer) override;

    void drawBackgroundForLayer(QPainter& painter, const host::GSLayer& layer,
                                const host::GSGraphicView& view) override;
    void drawBackgroundForInactiveLayer(QPainter& painter, const host::GSLayer& layer,
                                        const host::GSGraphicView& view) override;

    bool isAlternativeMode() const { return isAlternativeMode_; }
    bool isMonitoringKeys() const { return monitoring_; }
    ComparisonTheme currentTheme() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void drawComparisonLayer(QPainter& painter, const host::GSLayer& layer, bool active,
                             const host::GSGraphicView& view);
    /// The session of the view's font, none while its window's current tool is the comparison tool.
    std::shared_ptr<core::Session> drawingSession(const host::GSGraphicView& view) const;
    static void redisplay();

    bool monitoring_ = false;
    bool isAlternativeMode_ = false;
};

} // namespace quorvel
