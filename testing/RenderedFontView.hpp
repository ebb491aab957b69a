#pragma once

// A font view drawn to an image, and where two such images differ: inside one badge's rectangle or elsewhere.

#include <QImage>
#include <QRect>

#include "host/shell/GSFontViewController.hpp"

namespace quorvel::testing {

inline QImage renderFontView(host::GSFontIconView& view) {
    view.setNeedsDisplay();
    return view.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

struct BadgePixels {
    int inside = 0;  // differing pixels within the badge
    int outside = 0; // differing pixels anywhere else
};

/// Compares a view drawn with badges to the same view drawn without.
inline BadgePixels badgePixels(const QImage& badged, const QImage& plain, const QRect& badge) {
    BadgePixels pixels;
    for (int y = 0; y < badged.height(); ++y) {
        for (int x = 0; x < badged.width(); ++x) {
            if (badged.pixel(x, y) != plain.pixel(x, y)) {
                (badge.contains(x, y) ? pixels.inside : pixels.outside) += 1;
            }
        }
    }
    return pixels;
}

} // namespace quorvel::testing
