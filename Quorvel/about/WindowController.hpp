#pragma once

// The part the About and What's New windows' controllers share: one controller per process, made on first use and
// deleted as the application ends (while widgets can still be deleted); its window made and set up on first use,
// closed by Escape; showing it in front and centred on its screen.
//
//     class AboutWindowController final : public WindowController { … void windowDidLoad(QWidget&) override; };
//     WindowController::shared<AboutWindowController>()->showCentered();
//
// Main thread only.

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <memory>

#include "Quorvel/ui-kit/MainActor.hpp"
#include "foundation/Precondition.hpp"

class QWidget;

namespace quorvel::about {

class WindowController : public QObject {
    Q_OBJECT

public:
    ~WindowController() override;

    /// The window, made and set up on first use.
    QWidget* window();
    /// Whether the window has been made.
    bool isWindowLoaded() const { return window_ != nullptr; }
    /// Shows the window and brings it to the front.
    void showWindow();
    /// Moves the window to the centre of its screen's available area.
    void center();

protected:
    explicit WindowController(Qt::WindowFlags flags);
    /// Sets up a window just made.
    virtual void windowDidLoad(QWidget& window) = 0;

    /// The one controller of a class; null without an application.
    template <class Controller> static Controller* shared() {
        QUORVEL_PRECONDITION(isMainThread(), "the plug-in's windows are used on the main thread");
        static QPointer<Controller> controller;
        if (!controller && qApp) {
            controller = new Controller();
            deleteBeforeApplicationEnds(controller);
        }
        return controller;
    }

private:
    static void deleteBeforeApplicationEnds(QObject* owner);

    Qt::WindowFlags flags_;
    std::unique_ptr<QWidget> window_;
};

} // namespace quorvel::about
