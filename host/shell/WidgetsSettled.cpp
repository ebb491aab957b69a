/*
 * A window counts as settled once repeated snapshots of its widgets agree while it is exposed and
 * the background work is done. A timer takes the snapshots, and its callback keeps the previous
 * one and the count of quiet turns between ticks.
 */
#include "host/shell/WidgetsSettled.hpp"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <memory>

#include "foundation/BackgroundWork.hpp"

namespace quorvel::host {

WidgetShape widgetShape(const QWidget& root) {
    WidgetShape result;
    auto widgets = root.findChildren<const QWidget*>();
    // findChildren() leaves out the root itself.
    widgets.prepend(&root);
    for (const auto* widget : widgets) {
        result.emplace_back(widget, widget->geometry(), widget->isVisible());
        const auto* view = qobject_cast<const QAbstractItemView*>(widget);
        if (const auto* model = view ? view->model() : nullptr) {
            // Item rows are not widgets, so their rectangles are recorded separately; scrolling or
            // a new layout can move them while the widget geometry stays the same.
            for (int row = 0; row < model->rowCount(); ++row) {
                result.emplace_back(model, view->visualRect(model->index(row, 0)), true);
            }
        }
    }
    return result;
}

// The timer is a child of the window, so if the window is destroyed first, the callback is never
// called.
void whenSettled(QWidget& window, std::function<void()> then) {
    // A look every few milliseconds: each one is a turn of the event loop in between.
    auto* poll = new QTimer(&window);
    poll->setInterval(std::chrono::milliseconds(10));
    const auto start = std::chrono::steady_clock::now();
    QObject::connect(
        poll, &QTimer::timeout, &window,
        [poll, &window, start, then = std::move(then), last = widgetShape(window), unchangedTurns = 0]() mutable {
            auto now = widgetShape(window);
            const bool exposed = window.windowHandle() && window.windowHandle()->isExposed();
            const bool idle = BackgroundWork::shared().waitForDone(std::chrono::milliseconds(0));
            // One change, or a moment hidden or busy, starts the count again. The third quiet tick
            // in a row ends the wait, after about 30 milliseconds at the earliest; after five
            // minutes the callback runs regardless.
            unchangedTurns = now == last && exposed && idle ? unchangedTurns + 1 : 0;
            last = std::move(now);
            if (unchangedTurns < 3 && std::chrono::steady_clock::now() - start < std::chrono::minutes(5)) {
                return;
            }
            // Stopped before the callback, which could run an event loop and let the timer fire
            // again. Deletion is deferred because this lambda belongs to the timer's connection.
            poll->stop();
            poll->deleteLater();
            then();
        });
    poll->start();
}

} // namespace quorvel::host
