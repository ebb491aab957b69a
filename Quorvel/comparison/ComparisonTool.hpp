#pragma once

// The comparison tool of the edit view: while it is the current tool, every layer of the line is drawn against the
// same layer in the version chosen in the versions palette (added, deleted and unchanged areas, both outlines). It
// edits nothing. Space held over the edit view turns it into a hand that scrolls the line and shows a plain fill;
// Shift alone swaps the two sides; a double click makes the glyph under the mouse active; the context menu offers
// the actions on the version with the five restores.
//
//     PluginRegistry::shared().registerTool("QuorvelComparisonTool", [] { return std::make_unique<ComparisonTool>();
//     }); auto installed = ComparisonTool::installRecordActions(paletteActions);   // the palette's, on a version
//
// Main thread only. One instance per document window.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QPointF>
#include <QPointer>

#include "Quorvel/comparison/LayerPlacement.hpp"
#include "Quorvel/model/ComparisonTheme.hpp"
#include "Quorvel/model/LayerAlignment.hpp"
#include "Quorvel/model/Record.hpp"
#include "foundation/Hook.hpp"
#include "host/shell/GlyphsPathPlugin.hpp"

namespace quorvel {
class ComparisonInspector;
class LayerAlignmentOffsetTracking;
struct LayerComparisonInfo;
class RestoreMenuActions;
struct RestorationInfo;
namespace core {
class ComparisonToolRecognizer;
class Session;
} // namespace core

class ComparisonTool final : public host::GlyphsPathPlugin {
    Q_OBJECT

public:
    ComparisonTool();
    ~ComparisonTool() override;

    /// The actions on a version of the session's file, without the restores (the palette's, above this layer).
    class RecordActions {
    public:
        virtual ~RecordActions() = default;
        /// New actions owned by `parent`.
        virtual std::vector<QAction*> actions(const std::shared_ptr<core::Session>& session, const Record& record,
                                              QObject* parent) const = 0;
    };
    /// Offers `actions` before the restores while the answer lasts (the plug-in's composition root); none leaves
    /// only the restores.
    [[nodiscard]] static HookInstallation installRecordActions(std::shared_ptr<const RecordActions> actions);
    /// What lets sessions recognise the tool among a window's tools (activation from the palette, the reporter);
    /// the composition root hands it to the sessions.
    static std::shared_ptr<const core::ComparisonToolRecognizer> recognizer();

    // Plug-in properties
    static constexpr int groupID = 35;
    std::string title() const override;
    /// The activation key of the preferences ("d" by default), read at each call.
    std::string trigger() const override;
    /// The modifier keys that select the tool while held (none by default), read at each call.
    std::uint64_t tempTrigger() const;
    QIcon toolBarIcon() const override;
    /// Whether the host may switch to `toolClassName` temporarily: never to the selection or hand tools.
    static bool willSelectTempTool(std::string_view toolClassName);

    void willActivate() override;
    void willDeactivate() override;

    void mouseDown(host::GSGraphicView& view, QPointF point, Qt::KeyboardModifiers modifiers) override;
    void mouseDragged(host::GSGraphicView& view, QPointF point, Qt::KeyboardModifiers modifiers) override;
    void mouseUp(host::GSGraphicView& view, QPointF point, Qt::KeyboardModifiers modifiers) override;
    bool mouseDoubleDown(host::GSGraphicView& view, QPointF point, Qt::KeyboardModifiers modifiers) override;
    void mouseMoved(host::GSGraphicView& view, QPointF point, Qt::KeyboardModifiers modifiers) override;
    bool cancelOperation() override;

    bool drawLayer(QPainter& painter, const std::shared_ptr<host::GSLayer>& layer, bool active,
                   host::GSGraphicView& view) override;
    bool drawMetricsForLayer(QPainter& painter, const host::GSLayer& layer, host::GSGraphicView& view) override;
    std::vector<QAction*> defaultContextMenu(QObject* parent) override;

    /// The session of the window's font; none without an edit tab, document or session.
    std::shared_ptr<core::Session> session() const;
    /// What a restore of the edited layer (a background stands for its layer) from the active version works on.
    std::shared_ptr<RestorationInfo> restorationInfo() const;
    /// The target of the restore items and commands, made on first use for the edit tab in front then.
    RestoreMenuActions* restorationHandler();
    /// The colours and outlines of the drawing in the current modes.
    ComparisonTheme currentTheme() const;

    bool isAlternativeMode() const { return isAlternativeMode_; }
    bool isHandToolMode() const { return isHandToolMode_; }
    bool isHandToolDragging() const { return isHandToolDragging_; }
    // Offset tracking (see LayerAlignmentOffsetTracking)
    LayerAlignmentOffsetTracking& offsetTracking() const { return *offsetTracking_; }
    bool isTrackingLayerAlignmentOffset() const;
    std::optional<QPointF> layerAlignmentOffsetTrackingPoint() const;
    /// The offset indicator shows the measuring line of the active layer's offset alignment while either is on:
    /// the offset is being picked (or its committed line flashes), or the mouse is over the inspector's alignment
    /// controls. Each change redraws.
    bool isPreviewingTrackingLayerAlignmentOffset() const;
    void setPreviewingTrackingLayerAlignmentOffset(bool on);
    bool isPreviewingQuickLookLayerAlignmentOffset() const;
    void setPreviewingQuickLookLayerAlignmentOffset(bool on);
    void beginLayerAlignmentOffsetTracking();
    void endLayerAlignmentOffsetTracking();

    // Inspector panes
    /// The glyph inspector (read-only; the compared layer in the alternative mode) and the comparison inspector
    /// while the active layer has a counterpart in the version; none otherwise.
    std::optional<std::vector<QWidget*>> inspectorViewControllers() override;
    /// Made on first use and kept.
    ComparisonInspector& comparisonInspector();
    /// Refreshes the comparison inspector's alignment controls.
    void refreshComparisonInspector();
    /// The layer before (-1) or after (+1) the active one on its line of text; none at a line's end.
    std::shared_ptr<host::GSLayer> neighbourLayer(int offset) const;
    /// The host's glyph inspector set up for the comparison, its controls disabled; none when the host has none.
    QWidget* layerInspector(const LayerComparisonInfo& info);
    /// Disables every control in the view's tree.
    static void disableControls(QWidget& view);

    /// Redraws the edit view in front.
    void redisplay() const;
    void updateCursor() const;
    /// Whether the key monitor is installed (between activation and deactivation).
    bool isMonitoringKeys() const { return monitoring_; }
    /// The localized tooltip of a locked glyph's lock symbol.
    const QString& lockedGlyphMessage() const { return lockedGlyphMessage_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateInspector() const;
    void setAlternativeMode(bool on);
    void resetDrag();
    void beginHandToolDragging(host::GSGraphicView& view, QPointF viewPoint);
    void removeKeyMonitor();
    void drawLockSymbol(QPainter& painter, const host::GSLayer& layer, host::GSGraphicView& view) const;
    void drawOffsetIndicator(QPainter& painter, const LayerPlacement& placement, const LayerAlignment& alignment,
                             LayoutDirection direction, const host::GSGraphicView& view, bool isActive) const;

    bool monitoring_ = false;
    std::vector<QMetaObject::Connection> settingsSubscriptions_;
    QPointer<RestoreMenuActions> restorationHandler_;
    bool isAlternativeMode_ = false;
    bool isHandToolMode_ = false;
    bool isHandToolDragging_ = false;
    /// View point where the hand drag began, and the line's scroll position then.
    std::optional<QPointF> dragStart_;
    std::optional<QPointF> handOriginPosition_;
    LayerAlignmentOffsetTracking* offsetTracking_;
    std::unique_ptr<ComparisonInspector> comparisonInspector_;
    /// The host's inspectors by class name: not yet tried, made, or unavailable (null).
    std::map<std::string, std::optional<QPointer<QWidget>>, std::less<>> hostInspectors_;
    QString lockedGlyphMessage_;
};

} // namespace quorvel
