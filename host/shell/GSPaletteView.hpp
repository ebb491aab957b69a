#pragma once

// A palette in the sidebar of a document window. The host makes one per window from each registered palette
// factory (PluginRegistry::registerPalette), orders them by sortID() and shows each under its title, at its current
// height within its minimum and maximum.

#include <string>

#include <QObject>
#include <QWidget>

namespace quorvel::host {

class GSWindowController;

class GSPaletteView : public QObject {
    Q_OBJECT

public:
    virtual int interfaceVersion() const { return 1; }
    virtual std::string title() const = 0;
    /// Smaller first.
    virtual int sortID() const { return 100; }
    virtual int minHeight() const { return 60; }
    virtual int maxHeight() const { return 600; }
    virtual int currentHeight() const { return 200; }
    /// The user dragged the palette's lower edge to `height`; a palette that keeps it signals heightDidChange.
    virtual void setCurrentHeight(int height) { (void)height; }
    /// The palette's view; the host reparents it into the sidebar.
    virtual QWidget* theView() = 0;

    /// Called once, before the view is shown; the controller outlives the palette.
    virtual void setWindowController(GSWindowController* controller) { windowController_ = controller; }
    GSWindowController* windowController() const { return windowController_; }

Q_SIGNALS:
    /// The palette asks the host to apply a new currentHeight().
    void heightDidChange();

private:
    GSWindowController* windowController_ = nullptr;
};

} // namespace quorvel::host
