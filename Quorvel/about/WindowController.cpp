#include "Quorvel/about/WindowController.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QWidget>

#include <vector>

namespace quorvel::about {

WindowController::WindowController(Qt::WindowFlags flags) : flags_(flags) {}

WindowController::~WindowController() = default;

QWidget* WindowController::window() {
    if (!window_) {
        window_ = std::make_unique<QWidget>(nullptr, flags_);
        // Escape closes it, as it closes a dialog; Ctrl+W comes from the application's menu.
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window_.get());
        escape->setContext(Qt::WindowShortcut);
        QObject::connect(escape, &QShortcut::activated, window_.get(), &QWidget::close);
        windowDidLoad(*window_);
    }
    return window_.get();
}

void WindowController::showWindow() {
    auto* shown = window();
    shown->show();
    shown->raise();
    shown->activateWindow();
}

void WindowController::center() {
    QWidget& shown = *window();
    const QScreen* screen = shown.screen() ? shown.screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    QRect frame = shown.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    shown.move(frame.topLeft());
}

// Post routines run while the application still has its widget machinery; widgets deleted with the application
// object's children come too late and leave Qt's widget data behind.
void WindowController::deleteBeforeApplicationEnds(QObject* owner) {
    static std::vector<QPointer<QObject>> owners;
    if (owners.empty()) {
        qAddPostRoutine([] {
            for (auto& remaining : owners) {
                delete remaining.data();
            }
            owners.clear();
        });
    }
    owners.emplace_back(owner);
}

} // namespace quorvel::about
