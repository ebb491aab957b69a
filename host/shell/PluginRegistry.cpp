/*
 * Each role has its own list in registration order, and the register methods refuse an empty
 * factory, a null reporter or a name already present. A successful registration emits
 * rolesDidChange() after the entry is stored, so a directly connected slot already finds it in the
 * list; a refused one emits nothing.
 */
#include "host/shell/PluginRegistry.hpp"

#include <algorithm>

namespace quorvel::host {
namespace {

// The lookup is linear and case-sensitive, and the first entry under a name stays. Names need to
// be unique only within one list, so a tool and a palette may share one.
template <class Entries, class Make> bool add(Entries& entries, std::string name, Make make) {
    if (!make || std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; })) {
        return false;
    }
    entries.push_back({std::move(name), std::move(make)});
    return true;
}

} // namespace

// The registry is never destroyed, so it can still be reached during static destruction.
PluginRegistry& PluginRegistry::shared() {
    static auto* registry = new PluginRegistry();
    return *registry;
}

bool PluginRegistry::registerPalette(std::string name, std::function<std::unique_ptr<GSPaletteView>()> make) {
    const bool added = add(palettes_, std::move(name), std::move(make));
    if (added) {
        Q_EMIT rolesDidChange();
    }
    return added;
}

bool PluginRegistry::registerTool(std::string name, std::function<std::unique_ptr<GlyphsPathPlugin>()> make) {
    const bool added = add(tools_, std::move(name), std::move(make));
    if (added) {
        Q_EMIT rolesDidChange();
    }
    return added;
}

bool PluginRegistry::registerInspector(std::string name,
                                       std::function<std::unique_ptr<GSInspectorViewController>()> make) {
    const bool added = add(inspectors_, std::move(name), std::move(make));
    if (added) {
        Q_EMIT rolesDidChange();
    }
    return added;
}

// Reporters carry no separate name; their className() serves as the unique key.
bool PluginRegistry::registerReporter(std::shared_ptr<GSReporterPlugin> reporter) {
    if (!reporter || std::any_of(reporters_.begin(), reporters_.end(),
                                 [&](const auto& r) { return r->className() == reporter->className(); })) {
        return false;
    }
    reporters_.push_back(std::move(reporter));
    Q_EMIT rolesDidChange();
    return true;
}

bool PluginRegistry::registerToolbarDelegate(std::string name, ToolbarDelegateFactory make) {
    const bool added = add(toolbarDelegates_, std::move(name), std::move(make));
    if (added) {
        Q_EMIT rolesDidChange();
    }
    return added;
}

// All lists are emptied before the single signal, so listeners never see a half-cleared registry.
void PluginRegistry::reset() {
    palettes_.clear();
    tools_.clear();
    inspectors_.clear();
    reporters_.clear();
    toolbarDelegates_.clear();
    Q_EMIT rolesDidChange();
}

} // namespace quorvel::host
