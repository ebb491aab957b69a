#pragma once

// The comparison inspector's action button: a flat rounded rectangle in the plug-in's own colours in place of the
// style's bezel, which can keep its pressed look while what it opened (the restoration popover) is on screen.
//
//     auto* button = new InspectorActionButtonCell(tr("Restore…"));
//     button->setHighlightLocked(true);                   // while the popover is open
//
// Main thread only.

#include <QPushButton>

namespace quorvel {

class InspectorActionButtonCell : public QPushButton {
    Q_OBJECT

public:
    explicit InspectorActionButtonCell(const QString& text = {}, QWidget* parent = nullptr);

    /// Whether the highlighted fill shows although the button is not pressed; false at first.
    bool isHighlightLocked() const { return isHighlightLocked_; }
    /// Sets the lock and redraws the button.
    void setHighlightLocked(bool locked);

    /// Draws the bezel over `bounds`: the fill (highlighted while pressed or locked), then the outline on top of it.
    void drawBezel(QPainter& painter, const QRectF& bounds) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isHighlightLocked_ = false;
};

} // namespace quorvel
