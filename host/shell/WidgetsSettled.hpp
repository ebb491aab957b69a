#pragma once

// Whether what a change of widgets asked for has run: Qt lays widgets out and item views their rows on later turns
// of the event loop (a posted layout request, a zero timer, a scroll bar shown that narrows the rows again), and
// background work hands its results to the main thread. A window is settled when its shape stays the same over a
// few turns with no background work left.
//
//     whenSettled(*window, [window] { capture(*window).save(path); });

#include <QRect>

#include <functional>
#include <tuple>
#include <vector>

class QWidget;

namespace quorvel::host {

using WidgetShape = std::vector<std::tuple<const void*, QRect, bool>>;

/// Where every widget under `root` (itself included) stands and whether it shows, and where an item view has its
/// top-level rows.
WidgetShape widgetShape(const QWidget& root);

/// Calls `then` on the main thread once `window` is exposed, no background work runs and three turns of the event
/// loop in a row have changed its shape; at the latest after five minutes.
void whenSettled(QWidget& window, std::function<void()> then);

} // namespace quorvel::host
