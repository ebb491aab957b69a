/*
 * A bundle passes through a fixed sequence of checks, and only one that passes them all joins the
 * list of loaded plug-ins, which owns its principal object. A failing step records the path and
 * reason through fail() and returns null, so a folder scan simply goes on. Shutdown walks the
 * loaded list backwards and closes the loader for good.
 */
#include "host/shell/PluginLoader.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>

#include <QLibrary>
#include <QString>

#include "host/shell/GSScripting.hpp"

namespace quorvel::host {

PluginLoader::PluginLoader() = default;

PluginLoader::~PluginLoader() {
    terminatePlugins();
}

void PluginLoader::terminatePlugins() {
    if (terminated_) {
        return;
    }
    // Set before the calls, so a plug-in that triggers another termination, or the destructor
    // afterwards, does not tell anyone twice.
    terminated_ = true;
    for (auto plugin = plugins_.rbegin(); plugin != plugins_.rend(); ++plugin) {
        try {
            plugin->principal->willTerminate();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "quorvel-host: plug-in %s failed to terminate: %s\n",
                         plugin->bundle->bundleIdentifier().c_str(), error.what());
        }
    }
}

std::size_t PluginLoader::loadPlugins(const std::vector<std::filesystem::path>& folders) {
    std::size_t loaded = 0;
    for (const auto& folder : folders) {
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) {
            continue;
        }
        std::vector<std::filesystem::path> bundles;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            if (entry.path().extension() == ".glyphsPlugin" && entry.is_directory(ec)) {
                bundles.push_back(entry.path());
            }
        }
        // Directory iteration has no defined order. Sorting makes the load order repeatable, and
        // with it which of two bundles with the same identifier wins: the first loads, the second
        // is recorded as a failure.
        std::sort(bundles.begin(), bundles.end());
        for (const auto& bundle : bundles) {
            loaded += loadBundle(bundle) ? 1 : 0;
        }
    }
    return loaded;
}

// Returns null so that callers can record the failure and leave in one statement.
GSPlugin* PluginLoader::fail(const std::filesystem::path& bundlePath, std::string reason) {
    failures_.push_back({bundlePath, std::move(reason)});
    return nullptr;
}

GSPlugin* PluginLoader::loadBundle(const std::filesystem::path& bundlePath) {
    if (terminated_) {
        return fail(bundlePath, "the application is quitting");
    }
    std::shared_ptr<GSPluginBundle> bundle;
    try {
        bundle = GSPluginBundle::read(bundlePath);
    } catch (const std::exception& error) {
        return fail(bundlePath, error.what());
    }
    const auto identifier = bundle->bundleIdentifier();
    // Checked before the library is opened, so none of a duplicate's code runs. Bundles with an
    // empty identifier are not compared, and several of them can be loaded.
    if (std::any_of(plugins_.begin(), plugins_.end(),
                    [&](const auto& p) { return !identifier.empty() && p.bundle->bundleIdentifier() == identifier; })) {
        return fail(bundlePath, "a plug-in with the identifier \"" + identifier + "\" is loaded already");
    }

    QLibrary library(QString::fromStdString(bundle->executablePath().string()));
    // Resolving all symbols now turns a missing one into a load failure here instead of a crash at
    // its first use. The library stays in memory when the local QLibrary goes out of scope, since
    // QLibrary unloads only on an explicit unload().
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library.load()) {
        return fail(bundlePath, "the library cannot be loaded: " + library.errorString().toStdString());
    }
    auto factory = reinterpret_cast<GSPrincipalClassFactory>(library.resolve(GSPrincipalClassSymbol));
    if (!factory) {
        return fail(bundlePath, std::string("the library exports no ") + GSPrincipalClassSymbol);
    }

    std::unique_ptr<GSPlugin> principal;
    try {
        principal.reset(factory());
    } catch (const std::exception& error) {
        return fail(bundlePath, std::string("the principal class failed to start: ") + error.what());
    }
    if (!principal) {
        return fail(bundlePath, "the principal class factory returned nothing");
    }
    const int version = principal->interfaceVersion();
    // The version must match exactly. On a mismatch the principal is destroyed on return, before
    // it has received a bundle or run loadPlugin().
    if (version != GSPluginInterfaceVersion) {
        return fail(bundlePath, "interface version " + std::to_string(version) + " is not supported (the host speaks " +
                                    std::to_string(GSPluginInterfaceVersion) + ")");
    }
    // The bundle is set first so that it is in place while loadPlugin() runs.
    principal->setBundle(bundle);
    try {
        principal->loadPlugin();
    } catch (const std::exception& error) {
        failedPrincipals_.push_back(std::move(principal));
        return fail(bundlePath, std::string("loadPlugin failed: ") + error.what());
    }
    // The bundle's Python modules can be imported by scripts.
    if (std::error_code ec; std::filesystem::is_directory(bundle->resourcesPath(), ec)) {
        GSScripting::shared().addModuleFolder(bundle->resourcesPath());
    }
    // The pointer is taken before the move and stays valid when the vector grows, because only the
    // owning unique_ptr is relocated.
    GSPlugin* result = principal.get();
    plugins_.push_back({std::move(bundle), std::move(principal)});
    return result;
}

} // namespace quorvel::host
