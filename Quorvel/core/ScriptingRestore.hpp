#pragma once

// The restore calls of the scripting interface. The restoring layer sits above the core, so the plug-in hands its
// table in when it starts (installRestoreCalls); without one every call answers nothing, as for a missing session.
//
//     if (auto info = QuorvelInterface::restorationInfoForLayer(layer)) {
//         auto glyph = QuorvelInterface::restoreGlyphAsReplacement(*info, *plan);   // null: nothing was restored
//     }

#include <functional>
#include <memory>
#include <string>

#include "Quorvel/core/ScriptWrappers.hpp"
#include "foundation/Hook.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"

namespace quorvel::core::QuorvelInterface {

/// What a restore works on, as scripts see it: the open font's glyph and layer and the version's.
class QuorvelRestorationInfo {
public:
    virtual ~QuorvelRestorationInfo() = default;
    virtual std::shared_ptr<host::GSGlyph> baseGlyph() const = 0;
    virtual std::string baseGlyphName() const = 0;
    virtual std::shared_ptr<host::GSLayer> baseLayer() const = 0;
    virtual std::shared_ptr<host::GSFont> baseFont() const = 0;
    virtual std::shared_ptr<host::GSGlyph> restorationGlyph() const = 0;
    virtual std::string restorationGlyphName() const = 0;
    virtual std::shared_ptr<host::GSLayer> restorationLayer() const = 0;
    virtual std::shared_ptr<host::GSFont> restorationFont() const = 0;
};

struct RestoreCalls {
    using GlyphRestore =
        std::function<std::shared_ptr<host::GSGlyph>(const QuorvelRestorationInfo&, const ComponentIntegrationPlan&)>;
    using LayerRestore =
        std::function<std::shared_ptr<host::GSLayer>(const QuorvelRestorationInfo&, const ComponentIntegrationPlan&)>;
    std::function<std::shared_ptr<QuorvelRestorationInfo>(const std::shared_ptr<host::GSLayer>&)>
        restorationInfoForLayer;
    GlyphRestore restoreGlyphAsReplacement;
    GlyphRestore restoreGlyphAsAlternative;
    LayerRestore restoreLayerAsReplacement;
    LayerRestore restoreLayerAsBackupLayer;
    LayerRestore restoreLayerAsBackground;
};

/// Answers the calls with `calls` while the installation lasts (the plug-in's composition root; tests).
[[nodiscard]] HookInstallation installRestoreCalls(RestoreCalls calls);

/// Null without a registered table, or when the call answers none.
[[nodiscard]] std::shared_ptr<QuorvelRestorationInfo>
restorationInfoForLayer(const std::shared_ptr<host::GSLayer>& layer);
/// The restored glyph as the open font holds it; null when nothing was restored (the font is then unchanged).
std::shared_ptr<host::GSGlyph> restoreGlyphAsReplacement(const QuorvelRestorationInfo& info,
                                                         const QuorvelComponentIntegrationPlan& plan);
std::shared_ptr<host::GSGlyph> restoreGlyphAsAlternative(const QuorvelRestorationInfo& info,
                                                         const QuorvelComponentIntegrationPlan& plan);
/// The restored layer (the font holds a copy of it); null when nothing was restored.
std::shared_ptr<host::GSLayer> restoreLayerAsReplacement(const QuorvelRestorationInfo& info,
                                                         const QuorvelComponentIntegrationPlan& plan);
std::shared_ptr<host::GSLayer> restoreLayerAsBackupLayer(const QuorvelRestorationInfo& info,
                                                         const QuorvelComponentIntegrationPlan& plan);
std::shared_ptr<host::GSLayer> restoreLayerAsBackground(const QuorvelRestorationInfo& info,
                                                        const QuorvelComponentIntegrationPlan& plan);

} // namespace quorvel::core::QuorvelInterface
