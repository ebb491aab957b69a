#pragma once

// The registries of plug-in roles: palettes, tools and inspectors (made per window from a factory), reporters
// (one shared instance each) and tool-bar delegates (made per window, each in front of the one before). Registration
// may happen at any time on the main thread: open windows add what was registered after them (rolesDidChange).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "host/shell/GSInspectorViewController.hpp"
#include "host/shell/GSPaletteView.hpp"
#include "host/shell/GSReporterPlugin.hpp"
#include "host/shell/GSToolbar.hpp"
#include "host/shell/GlyphsPathPlugin.hpp"

namespace quorvel::host {

class PluginRegistry : public QObject {
    Q_OBJECT

public:
    template <class T> struct Entry {
        std::string name;
        std::function<std::unique_ptr<T>()> make;
    };

    static PluginRegistry& shared();

    /// Each registration is kept under a unique name; a second one under the same name is ignored (false).
    bool registerPalette(std::string name, std::function<std::unique_ptr<GSPaletteView>()> make);
    bool registerTool(std::string name, std::function<std::unique_ptr<GlyphsPathPlugin>()> make);
    bool registerInspector(std::string name, std::function<std::unique_ptr<GSInspectorViewController>()> make);
    bool registerReporter(std::shared_ptr<GSReporterPlugin> reporter);
    /// A delegate for each document window's tool bar, made with the delegate it stands in front of (the window's
    /// own, or the one registered before); the window's items become the new delegate's default ones.
    using ToolbarDelegateFactory =
        std::function<std::shared_ptr<GSToolbarDelegate>(std::weak_ptr<GSToolbarDelegate> wrapped)>;
    struct ToolbarDelegateEntry {
        std::string name;
        ToolbarDelegateFactory make;
    };
    bool registerToolbarDelegate(std::string name, ToolbarDelegateFactory make);

    const std::vector<Entry<GSPaletteView>>& palettes() const { return palettes_; }
    const std::vector<Entry<GlyphsPathPlugin>>& tools() const { return tools_; }
    const std::vector<Entry<GSInspectorViewController>>& inspectors() const { return inspectors_; }
    const std::vector<std::shared_ptr<GSReporterPlugin>>& reporters() const { return reporters_; }
    const std::vector<ToolbarDelegateEntry>& toolbarDelegates() const { return toolbarDelegates_; }

    /// Drops every registration (tests).
    void reset();

Q_SIGNALS:
    void rolesDidChange();

private:
    std::vector<Entry<GSPaletteView>> palettes_;
    std::vector<Entry<GlyphsPathPlugin>> tools_;
    std::vector<Entry<GSInspectorViewController>> inspectors_;
    std::vector<std::shared_ptr<GSReporterPlugin>> reporters_;
    std::vector<ToolbarDelegateEntry> toolbarDelegates_;
};

} // namespace quorvel::host
