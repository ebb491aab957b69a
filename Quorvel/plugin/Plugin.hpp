#pragma once

// The principal class of the plug-in bundle: the one object the host makes when it loads the bundle. loadPlugin()
// defers the start-up by one turn of the event loop, then prepares the Git library, the settings defaults, the
// user notifications, the font view's status badges, the glyph inspector's status indicator, the repository
// window and the plug-in's menus, and keeps a session for every open document.
//
//     auto* plugin = loader.loadBundle(pluginsFolder / "Quorvel.glyphsPlugin");   // the host's loader
//     // one turn later: the File menu holds "Quorvel", every open document has a session
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QObject>
#include <QPointer>

#include "Quorvel/core/BuildVersions.hpp"
#include "Quorvel/core/WorkingDiff.hpp"
#include "Quorvel/plugin/DocumentSessions.hpp"
#include "foundation/Hook.hpp"
#include "host/shell/GSPlugin.hpp"

namespace quorvel::host {
class GSDocument;
}

namespace quorvel::core {
class Session;
}

namespace quorvel::plugin {

class Plugin final : public QObject, public host::GSPlugin {
    Q_OBJECT

public:
    /// The actions of the plug-in's menus, named as the host names menu actions.
    enum class Action {
        showRepository,
        openTabWithAddedGlyphs,
        openTabWithModifiedGlyphs,
        openTabWithChangedGlyphs,
        openTabWithAddedLayers,
        openTabWithModifiedLayers,
        openTabWithChangedLayers,
        showPreferences,
        showAboutWindow,
        showReleaseNotes,
    };
    /// "showRepository:", "openTabWithAddedGlyphs:" ….
    static std::string_view actionName(Action action);

    Plugin();
    ~Plugin() override;
    /// The plug-in object of the process (the latest made); null before one exists.
    static Plugin* shared();

    int interfaceVersion() const override { return 1; }
    /// Reads the versions of the plug-in and the host and schedules the start-up; returns at once.
    void loadPlugin() override;
    /// Stops the sessions (and so their coordinators) and the changeset indexing; the host drains the pools after.
    void willTerminate() override;

    const core::BuildVersions& versions() const { return versions_; }
    bool hasStarted() const { return started_; }
    DocumentSessions& sessions() { return sessions_; }

    // Menus

    /// The session of the key window's document; null when any link is missing.
    static std::shared_ptr<core::Session> frontSession();
    /// Runs a menu action; a missing window, document, font, session or coordinator ends it with a beep.
    void perform(Action action);
    /// Whether the menu item of the action is enabled.
    bool validate(Action action) const;
    QAction* productMenuItem() const { return productItem_; }
    QAction* navigationMenuItem() const { return navigationItem_; }

private:
    void setUp();
    /// Opens the repository windows for the menu and lets them follow the sessions' coordinators.
    void installRepositoryWindow();
    /// Registers the versions palette, one in every document window.
    void installPalette();
    void installComparison();
    void installMenus();
    void openTab(bool layers, const std::vector<core::WorkingDiff::HeadDifference>& kept);
    void windowDidBecomeKey(QWidget* window);

    core::BuildVersions versions_;
    bool started_ = false;
    DocumentSessions sessions_;
    QPointer<QAction> productItem_;
    QPointer<QAction> navigationItem_;
    /// Opens the repository window of a coordinator; without one the command beeps.
    std::function<void(const std::shared_ptr<GitCoordinator>&)> openRepositoryWindow_;
    /// Whether a window is a repository window (the navigation menu shows while one is key).
    std::function<bool(const QWidget&)> isRepositoryWindow_;
    /// What this plug-in handed to the layers below it; they let go when the plug-in ends.
    std::vector<HookInstallation> installations_;
};

} // namespace quorvel::plugin
