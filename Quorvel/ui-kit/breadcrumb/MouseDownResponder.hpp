#pragma once

// A transparent layer that calls its handler on every mouse-down inside it and keeps the event to itself.

#include <QWidget>

#include <functional>

namespace quorvel {

class MouseDownResponder final : public QWidget {
    Q_OBJECT

public:
    explicit MouseDownResponder(std::function<void(QMouseEvent&)> handler, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void(QMouseEvent&)> handler_;
};

} // namespace quorvel
