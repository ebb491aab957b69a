/*
 * Shows the shared release notes window, fills it with the view when it is first made, and closes
 * it when the close notification is posted.
 */
#include "Quorvel/about/ReleaseNotesWindowController.hpp"

#include <QVBoxLayout>
#include <QWidget>

#include "Quorvel/about/AboutStrings.hpp"
#include "Quorvel/about/ReleaseNotes.hpp"
#include "host/NotificationCenter.hpp"

namespace quorvel::about {

void ReleaseNotesWindowController::showShared() {
    if (auto* controller = shared()) {
        // Showing comes first because the frame that center() measures is reliable only once the
        // window is on screen.
        controller->showWindow();
        controller->center();
    }
}

ReleaseNotesWindowController::ReleaseNotesWindowController()
    : WindowController(Qt::Window | Qt::WindowStaysOnTopHint) {}

ReleaseNotes* ReleaseNotesWindowController::releaseNotes() {
    // Called for its side effect: windowDidLoad sets releaseNotes_, which is null until then.
    window();
    return releaseNotes_;
}

void ReleaseNotesWindowController::windowDidLoad(QWidget& window) {
    window.setObjectName(QStringLiteral("ReleaseNotesWindow"));
    window.setWindowTitle(strings::whatIsNewTitle());
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    releaseNotes_ = new ReleaseNotes(&window);
    layout->addWidget(releaseNotes_);
    // The window takes its size from the view.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    host::NotificationCenter::defaultCenter().addObserver(std::string(ReleaseNotes::closeWindowNotification), this,
                                                          [this](const host::Notification&) {
                                                              // Without the check, window() would make a window
                                                              // just to close it. The call is qualified because
                                                              // the parameter hides the method's name.
                                                              if (isWindowLoaded()) {
                                                                  WindowController::window()->close();
                                                              }
                                                          });
}

} // namespace quorvel::about
