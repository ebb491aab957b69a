/*
 * Accepts each press before calling the handler, so that by default it does not travel on to the
 * parent widget, even with no handler set.
 */
#include "Quorvel/ui-kit/breadcrumb/MouseDownResponder.hpp"

#include <QMouseEvent>

namespace quorvel {

MouseDownResponder::MouseDownResponder(std::function<void(QMouseEvent&)> handler, QWidget* parent)
    : QWidget(parent), handler_(std::move(handler)) {
    setAttribute(Qt::WA_NoSystemBackground);
    resize(10, 10);
}

void MouseDownResponder::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (handler_) {
        handler_(*event);
    }
}

} // namespace quorvel
