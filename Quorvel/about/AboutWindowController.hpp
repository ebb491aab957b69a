#pragma once

// The About window: one per process, its whole content the AboutView with the plug-in's version values as they
// are when the window is made.
//
//     AboutWindowController::showShared();   // the menu items' action: show, 350 points high, centred
//
// Main thread only.

#include "Quorvel/about/WindowController.hpp"

namespace quorvel::about {

class AboutView;

class AboutWindowController final : public WindowController {
    Q_OBJECT

public:
    static constexpr int windowHeight = 350;

    /// The controller of the process, made on first use and deleted as the application ends; null without one.
    static AboutWindowController* shared() { return WindowController::shared<AboutWindowController>(); }
    /// The action of the menu items that open the window: shows it, makes it 350 points high at its current width
    /// and centres it on its screen.
    static void showShared();

    AboutView* aboutView();

private:
    friend class WindowController;
    AboutWindowController();
    void windowDidLoad(QWidget& window) override;

    QPointer<AboutView> aboutView_;
};

} // namespace quorvel::about
