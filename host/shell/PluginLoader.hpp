#pragma once

// Finds plug-in bundles ("*.glyphsPlugin" folders) and loads them: library, principal class, interface version,
// bundle, loadPlugin(). Every failure is kept with its reason and the loader goes on with the next bundle.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/shell/GSPlugin.hpp"

namespace quorvel::host {

class PluginLoader {
public:
    struct Failure {
        std::filesystem::path bundlePath;
        std::string reason;
    };
    struct LoadedPlugin {
        std::shared_ptr<const GSPluginBundle> bundle;
        std::unique_ptr<GSPlugin> principal;
    };

    PluginLoader();
    /// Terminates the plug-ins first.
    ~PluginLoader();

    /// Loads the bundles of each folder in turn (within a folder by name); missing folders are skipped.
    /// Returns the number loaded.
    std::size_t loadPlugins(const std::vector<std::filesystem::path>& folders);
    /// Loads one bundle; nullptr (and a failure recorded) when it cannot be loaded.
    GSPlugin* loadBundle(const std::filesystem::path& bundlePath);
    /// Calls willTerminate() of each loaded plug-in, latest first, once; a failure is reported on stderr and the
    /// others are still told. Later loads are refused.
    void terminatePlugins();

    const std::vector<LoadedPlugin>& plugins() const { return plugins_; }
    const std::vector<Failure>& failures() const { return failures_; }

private:
    GSPlugin* fail(const std::filesystem::path& bundlePath, std::string reason);

    std::vector<LoadedPlugin> plugins_;
    std::vector<Failure> failures_;
    bool terminated_ = false;
    // Principal classes whose loadPlugin failed: what they registered may still refer to them.
    std::vector<std::unique_ptr<GSPlugin>> failedPrincipals_;
};

} // namespace quorvel::host
