/*
 * Reuses one label per window: show() looks for it among the window's direct children and creates
 * it only when there is none. The text is set before place() runs, because the label's height
 * comes from wrapping that text at the width the room allows. From then on the label filters the
 * events of the window and of the area, and is placed again when one of them changes.
 */
#include "Quorvel/ui-kit/WindowMessage.hpp"

#include <algorithm>

#include <QEvent>
#include <QMouseEvent>

namespace quorvel {

namespace {

constexpr int windowMessageInset = 8;

} // namespace

WindowMessage::WindowMessage(QWidget& window) : QLabel(&window) {
    setObjectName(QStringLiteral("QuorvelWindowMessage"));
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    setFrameShape(QFrame::StyledPanel);
    setMargin(4);
    hiding_.setSingleShot(true);
    connect(&hiding_, &QTimer::timeout, this, &QWidget::hide);
    window.installEventFilter(this);
}

WindowMessage* WindowMessage::show(QWidget& window, const QString& text, std::chrono::milliseconds duration,
                                   QWidget* area) {
    auto* message = window.findChild<WindowMessage*>(QString(), Qt::FindDirectChildrenOnly);
    if (!message) {
        message = new WindowMessage(window);
    }
    // The event filter moves only when the area changes. An area that does not lie inside the
    // window becomes null, and the message then uses the window's whole rectangle.
    if (message->area_ != area) {
        if (message->area_) {
            message->area_->removeEventFilter(message);
        }
        message->area_ = area && window.isAncestorOf(area) ? area : nullptr;
        if (message->area_) {
            message->area_->installEventFilter(message);
        }
    }
    message->setText(text);
    message->place();
    message->QLabel::show();
    message->raise();
    // Starting a running timer restarts it, so a replacing message gets its full duration.
    message->hiding_.start(duration);
    return message;
}

WindowMessage* WindowMessage::shown(const QWidget& window) {
    auto* message = window.findChild<WindowMessage*>(QString(), Qt::FindDirectChildrenOnly);
    return message && message->isVisible() ? message : nullptr;
}

bool WindowMessage::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if ((watched == parent() && type == QEvent::Resize) ||
        (watched == area_ && (type == QEvent::Resize || type == QEvent::Move || type == QEvent::Hide))) {
        place();
    }
    return QLabel::eventFilter(watched, event);
}

void WindowMessage::mousePressEvent(QMouseEvent* event) {
    hide();
    event->accept();
}

void WindowMessage::place() {
    const QWidget* window = parentWidget();
    const QRect room =
        area_ && area_->isVisible() ? QRect(area_->mapTo(window, QPoint(0, 0)), area_->size()) : window->rect();
    const int width = std::max(0, room.width() - 2 * windowMessageInset);
    const int height = std::min(heightForWidth(width), room.height());
    // QRect::bottom() is top + height - 1, hence the + 1. In a room of 300 by 200 at the origin, a
    // text 30 high gives x 8, y 200 - 8 - 30 = 162 and width 284.
    setGeometry(room.left() + windowMessageInset, room.bottom() + 1 - windowMessageInset - height, width, height);
}

} // namespace quorvel
