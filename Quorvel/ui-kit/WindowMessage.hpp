#pragma once

// A short message along the bottom edge of a window for a while, over its content: a status bar the window made
// room for would push the content up, and a message must never move what the designer is looking at. Given the
// area the designer acted in, it sits along that area's bottom instead, so that it covers no control beside it
// (a discard's message once hid "Create Version" below the outline it came from).
//
//     WindowMessage::show(window, text, std::chrono::seconds(20), outline);

#include <chrono>

#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace quorvel {

class WindowMessage final : public QLabel {
    Q_OBJECT
public:
    /// Shows `text` over the bottom of `window`, or of `area` (a widget inside it) while that is shown, replacing
    /// the message it showed, until `duration` has passed.
    static WindowMessage* show(QWidget& window, const QString& text, std::chrono::milliseconds duration,
                               QWidget* area = nullptr);
    /// The message the window shows now; null when none.
    static WindowMessage* shown(const QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// A click sets aside the message, and what lies under it is in reach again.
    void mousePressEvent(QMouseEvent* event) override;

private:
    explicit WindowMessage(QWidget& window);
    void place();

    QTimer hiding_;
    QPointer<QWidget> area_;
};

} // namespace quorvel
