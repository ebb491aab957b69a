/*
 * Fits a window into what the screen leaves once the frame's margins are taken off. screenPlace()
 * reads the screen and the frame, keptOnScreen() computes the rectangle from plain values, and
 * keepOnScreen() joins the two and sets the geometry only when it differs.
 */
#include "Quorvel/ui-kit/WindowPlacement.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace quorvel {

QRect keptOnScreen(const QRect& window, const QRect& available, const QMargins& frame) {
    if (!available.isValid()) {
        return window;
    }
    const QRect inside = available.marginsRemoved(frame);
    const int width = std::min(window.width(), inside.width());
    const int height = std::min(window.height(), inside.height());
    // The size is cut first, so the upper bound cannot fall below the lower one, which std::clamp
    // requires. With an inside 1000 wide from 0, a window 400 wide at x 800 moves to 600.
    const int x = std::clamp(window.x(), inside.left(), inside.left() + inside.width() - width);
    const int y = std::clamp(window.y(), inside.top(), inside.top() + inside.height() - height);
    return {x, y, width, height};
}

std::pair<QRect, QMargins> screenPlace(const QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    if (window.isVisible() && window.frameGeometry() != window.geometry()) {
        // Like edges are subtracted, so QRect's inclusive right and bottom need no correction.
        const QRect outer = window.frameGeometry(), inner = window.geometry();
        return {available, QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                                    outer.right() - inner.right(), outer.bottom() - inner.bottom())};
    }
    return {available, QMargins(0, window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window), 0, 0)};
}

void keepOnScreen(QWidget& window) {
    const auto [available, frame] = screenPlace(window);
    const QRect kept = keptOnScreen(window.geometry(), available, frame);
    if (kept != window.geometry()) {
        window.setGeometry(kept);
    }
}

} // namespace quorvel
