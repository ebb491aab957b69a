#pragma once

// The settings window: one per process, made on first use with its six panes (comparison, diff, Git, palette,
// profile pictures, status). Opening it again brings the same window forward with its tab and size as they were.
//
//     PreferencesWindowController::shared().showWindow();

#include <QMainWindow>

namespace quorvel {

class PreferencesTabViewController;
class Preferences;
class UserDefaults;

class PreferencesWindowController : public QMainWindow {
    Q_OBJECT

public:
    /// The window of the process over the standard store and the shared preferences (main thread).
    static PreferencesWindowController& shared();

    /// A window with every pane over the given store and preferences.
    PreferencesWindowController(UserDefaults& defaults, Preferences& preferences, QWidget* parent = nullptr);

    PreferencesTabViewController* tabViewController() const { return tabs_; }

    /// Shows the window and brings it forward.
    void showWindow();

private:
    PreferencesTabViewController* tabs_;
};

} // namespace quorvel
