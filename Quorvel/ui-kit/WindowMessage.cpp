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

WindowMessage* WindowMessage::show(QWidget& window, const QString& text, std::chrono::milliseconds duration) {
    auto* message = window.findChild<WindowMessage*>(QString(), Qt::FindDirectChildrenOnly);
    if (!message) {
        message = new WindowMessage(window);
    }
    message->setText(text);
    message->place();
    message->QLabel::show();
    message->raise();
    message->hiding_.start(duration);
    return message;
}

WindowMessage* WindowMessage::shown(const QWidget& window) {
    auto* message = window.findChild<WindowMessage*>(QString(), Qt::FindDirectChildrenOnly);
    return message && message->isVisible() ? message : nullptr;
}

bool WindowMessage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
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
    const int width = std::max(0, window->width() - 2 * windowMessageInset);
    const int height = std::min(heightForWidth(width), window->height());
    setGeometry(windowMessageInset, window->height() - windowMessageInset - height, width, height);
}

} // namespace quorvel
