#pragma once

// A palette's place in a document window's sidebar: a header (its first child: the title, and at its trailing end
// what the palette puts there) over the palette's view, and under the view a grip that sets the palette's height.
//
//     auto* section = new GSPaletteSection(palette, sidebar);
//     sidebarLayout->addWidget(section);   // the view is palette.currentHeight() high, within its limits
//
// Dragging the grip asks the palette for the height the mouse points at (the height at the press plus the mouse's
// travel since), held to the palette's minimum and maximum, so the grip stays under the mouse up to the maximum.

#include <QWidget>

#include "host/shell/GSPaletteView.hpp"

namespace quorvel::host {

class GSPaletteSection : public QWidget {
public:
    GSPaletteSection(GSPaletteView& palette, QWidget* parent);

    QWidget* view() const { return view_; }
    /// The bar under the view that the mouse drags; null when the palette has no view.
    QWidget* grip() const { return grip_; }
    GSPaletteView& palette() const { return palette_; }
    /// The palette's current height held to its limits: the view's height once laid out.
    int heightWithinLimits() const;

private:
    void applyHeight();

    GSPaletteView& palette_;
    QWidget* view_ = nullptr;
    QWidget* grip_ = nullptr;
};

} // namespace quorvel::host
