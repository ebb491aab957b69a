#pragma once

// The plug-in interface of the host: how a plug-in module is found, made and started.
//
// A plug-in is a bundle folder "<Name>.glyphsPlugin" in one of the host's plug-ins folders:
//
//     <Name>.glyphsPlugin/Contents/Info.plist          OpenStep property list: CFBundleExecutable,
//                                                      CFBundleIdentifier, CFBundleVersion,
//                                                      CFBundleShortVersionString, …
//     <Name>.glyphsPlugin/Contents/Linux/<executable>  the shared library (CMake MODULE, quorvel_add_plugin)
//     <Name>.glyphsPlugin/Contents/Resources/          images, "<table>.strings" string tables, other files
//
// The library links the host's layers (shared libraries, so one font model, one notification centre and one set
// of registries serve host and plug-in) and exports one factory of its principal class:
//
//     class Plugin final : public quorvel::host::GSPlugin {
//         int interfaceVersion() const override { return 1; }
//         void loadPlugin() override {            // main thread, after bundle() is set
//             auto& roles = quorvel::host::PluginRegistry::shared();
//             roles.registerPalette("VersionsPalette", [] { return std::make_unique<Palette>(); });
//             quorvel::host::GSCallbackHandler::addCallback(drawBadge, quorvel::host::GSDrawFontViewCallbackName);
//             quorvel::host::GSApplication::shared().mainMenu().submenuWithTag(3) …
//         }
//     };
//     QUORVEL_PRINCIPAL_CLASS(Plugin)
//
// The host loads each bundle once at start, makes the principal class, checks that interfaceVersion() is
// GSPluginInterfaceVersion, hands it its bundle and calls loadPlugin(). A bundle that fails anywhere on the way is
// reported (PluginLoader::failures and the errors window) and skipped; the host keeps working. At quit the host calls
// willTerminate() on each loaded principal class, latest first, before it drains the background work and destroys
// the principal classes; the library is never unloaded.

#include <memory>

#include "host/shell/GSPluginBundle.hpp"

namespace quorvel::host {

/// The interface version the host speaks; a principal class answering another is not loaded.
inline constexpr int GSPluginInterfaceVersion = 1;

class GSPlugin {
public:
    virtual ~GSPlugin() = default;

    /// Must answer GSPluginInterfaceVersion.
    virtual int interfaceVersion() const = 0;
    /// Starts the plug-in: register roles, callbacks and menu items. Main thread; the bundle is set.
    virtual void loadPlugin() = 0;
    /// Stops the plug-in before the application quits: its sessions, coordinators and background work. Main thread;
    /// called once, before the principal class is destroyed.
    virtual void willTerminate() {}

    /// The plug-in's own bundle (resources, string tables, images, info values).
    const GSPluginBundle& bundle() const { return *bundle_; }
    void setBundle(std::shared_ptr<const GSPluginBundle> bundle) { bundle_ = std::move(bundle); }

private:
    std::shared_ptr<const GSPluginBundle> bundle_;
};

/// The factory each plug-in library exports (C linkage): returns a new principal class owned by the caller.
using GSPrincipalClassFactory = GSPlugin* (*)();
inline constexpr const char* GSPrincipalClassSymbol = "quorvelPrincipalClass";

} // namespace quorvel::host

/// Exports the factory of `Class`, a GSPlugin, from a plug-in library.
#define QUORVEL_PRINCIPAL_CLASS(Class)                                                                                 \
    extern "C" __attribute__((visibility("default"))) quorvel::host::GSPlugin* quorvelPrincipalClass() {               \
        return new Class();                                                                                            \
    }
