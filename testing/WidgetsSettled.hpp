#pragma once

// Waiting for what a change of widgets asked for: Qt lays widgets out and item views their rows on later turns of
// the event loop (a posted layout request, a zero timer, a scroll bar shown that narrows the rows again), so a test
// that measures or grabs a window serves the loop until those turns change nothing more.
//
//     view->resize(236, 150);
//     ASSERT_TRUE(quorvel::testing::waitForWidgetsSettled(*window));
//     EXPECT_FALSE(view->horizontalScrollBar()->isVisible());

#include <QCoreApplication>
#include <QWidget>

#include "host/shell/WidgetsSettled.hpp"
#include "testing/EventLoop.hpp"

namespace quorvel::testing {

/// Serves the event loop until two turns in a row change no widget's geometry or visibility under `root`, nor an
/// item view's rows; false only at the five-minute ceiling.
inline bool waitForWidgetsSettled(const QWidget& root) {
    auto last = host::widgetShape(root);
    int unchangedTurns = 0;
    return waitUntil([&] {
        QCoreApplication::sendPostedEvents();
        auto now = host::widgetShape(root);
        unchangedTurns = now == last ? unchangedTurns + 1 : 0;
        last = std::move(now);
        // The first look comes before any turn of the loop.
        return unchangedTurns >= 3;
    });
}

} // namespace quorvel::testing
