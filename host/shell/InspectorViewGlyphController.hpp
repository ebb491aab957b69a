#pragma once

// The glyph inspector under the edit view: name, code point, layer and width of the active layer. Plug-ins extend
// it through its two hookable methods instead of exchanging method implementations: a hook gets the inspector and
// the previous implementation, which it may call (hooks chain in the order they were installed).
//
//     InspectorViewGlyphController::exchangeSetRepresentedObject([](auto& inspector, auto* layer, auto original) {
//         original();                                   // the host's own update
//         badge->setStatus(statusOf(layer));           // then the plug-in's
//     });

#include <functional>
#include <memory>

#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace quorvel::host {

class GSLayer;

class InspectorViewGlyphController : public QWidget {
    Q_OBJECT

public:
    using AwakeHook = std::function<void(InspectorViewGlyphController&, const std::function<void()>& original)>;
    using RepresentedObjectHook =
        std::function<void(InspectorViewGlyphController&, GSLayer* layer, const std::function<void()>& original)>;

    explicit InspectorViewGlyphController(QWidget* parent = nullptr);

    /// Called once after the view is built (runs the installed hooks).
    void awakeFromNib();
    /// Shows `layer` (nullptr: nothing); runs the installed hooks.
    void setRepresentedObject(std::shared_ptr<GSLayer> layer);
    GSLayer* representedObject() const { return layer_.get(); }
    /// The layers beside the shown one on its line (none at a line's end), the context of its kerning.
    void setPreviousLayer(std::shared_ptr<GSLayer> layer) { previousLayer_ = std::move(layer); }
    void setNextLayer(std::shared_ptr<GSLayer> layer) { nextLayer_ = std::move(layer); }
    const std::shared_ptr<GSLayer>& previousLayer() const { return previousLayer_; }
    const std::shared_ptr<GSLayer>& nextLayer() const { return nextLayer_; }

    /// A row where plug-ins put views of their own (a status badge).
    QHBoxLayout* accessoryLayout() const { return accessories_; }
    QString displayedText() const;

    static void exchangeAwakeFromNib(AwakeHook hook);
    static void exchangeSetRepresentedObject(RepresentedObjectHook hook);
    /// Removes every hook (tests).
    static void resetHooks();

private:
    void hostAwakeFromNib() {}
    void hostSetRepresentedObject();

    std::shared_ptr<GSLayer> layer_;
    std::shared_ptr<GSLayer> previousLayer_;
    std::shared_ptr<GSLayer> nextLayer_;
    QLabel* label_;
    QHBoxLayout* accessories_;
};

} // namespace quorvel::host
