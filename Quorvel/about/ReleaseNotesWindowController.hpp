#pragma once

// The What's New window: one per process, floating above the document windows, its whole content the
// ReleaseNotes view. Posting "QuorvelCloseReleaseNotesWindow" (the Done button does) closes it; closing only hides
// it, so the view keeps its state (a finished translation) for the next showing.
//
//     ReleaseNotesWindowController::showShared();   // the menu items' action: show and centre
//
// Main thread only.

#include "Quorvel/about/WindowController.hpp"

namespace quorvel::about {

class ReleaseNotes;

class ReleaseNotesWindowController final : public WindowController {
    Q_OBJECT

public:
    /// The controller of the process, made on first use and deleted as the application ends; null without one.
    static ReleaseNotesWindowController* shared() { return WindowController::shared<ReleaseNotesWindowController>(); }
    /// The action of the menu items that open the window: shows the shared window and centres it on its screen.
    static void showShared();

    /// The view inside the window (makes the window).
    ReleaseNotes* releaseNotes();

private:
    friend class WindowController;
    ReleaseNotesWindowController();
    void windowDidLoad(QWidget& window) override;

    QPointer<ReleaseNotes> releaseNotes_;
};

} // namespace quorvel::about
