#pragma once

// Waiting for what a change of widgets asked for: Qt lays widgets out and item views their rows on later turns of
// the event loop (a posted layout request, a zero timer, a scroll bar shown that narrows the rows again), so a test
// that measures or grabs a window serves the loop until those turns change nothing more.
//
//     view->resize(236, 150);
//     ASSERT_TRUE(quorvel::testing::waitForWidgetsSettled(*window));
//     EXPECT_FALSE(view->horizontalScrollBar()->isVisible());

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QRect>
#include <QWidget>

#include <tuple>
#include <vector>

#include "testing/EventLoop.hpp"

namespace quorvel::testing {

namespace widgets_settled {

/// Where every widget under `root` (itself included) stands, whether it shows, and where an item view has its
/// top-level rows.
inline std::vector<std::tuple<const void*, QRect, bool>> shape(const QWidget& root) {
    std::vector<std::tuple<const void*, QRect, bool>> result;
    auto widgets = root.findChildren<const QWidget*>();
    widgets.prepend(&root);
    for (const auto* widget : widgets) {
        result.emplace_back(widget, widget->geometry(), widget->isVisible());
        const auto* view = qobject_cast<const QAbstractItemView*>(widget);
        if (const auto* model = view ? view->model() : nullptr) {
            for (int row = 0; row < model->rowCount(); ++row) {
                result.emplace_back(model, view->visualRect(model->index(row, 0)), true);
            }
        }
    }
    return result;
}

} // namespace widgets_settled

/// Serves the event loop until two turns in a row change no widget's geometry or visibility under `root`, nor an
/// item view's rows; false only at the five-minute ceiling.
inline bool waitForWidgetsSettled(const QWidget& root) {
    auto last = widgets_settled::shape(root);
    int unchangedTurns = 0;
    return waitUntil([&] {
        QCoreApplication::sendPostedEvents();
        auto now = widgets_settled::shape(root);
        unchangedTurns = now == last ? unchangedTurns + 1 : 0;
        last = std::move(now);
        // The first look comes before any turn of the loop.
        return unchangedTurns >= 3;
    });
}

} // namespace quorvel::testing
