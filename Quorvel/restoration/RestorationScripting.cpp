#include "Quorvel/restoration/RestorationScripting.hpp"

#include "Quorvel/core/ScriptingRestore.hpp"
#include "Quorvel/restoration/IntegrationCoordinator.hpp"

namespace quorvel {

namespace {

using Action = IntegrationCoordinator::Action;
namespace api = core::QuorvelInterface;

/// Scripts hand back the infos the interface gave them; another kind restores nothing.
const RestorationInfo* ours(const api::QuorvelRestorationInfo& info) {
    return dynamic_cast<const RestorationInfo*>(&info);
}

api::RestoreCalls::GlyphRestore glyphRestore(Action action) {
    return [action](const api::QuorvelRestorationInfo& info, const ComponentIntegrationPlan& plan) {
        const auto* restoration = ours(info);
        return restoration ? IntegrationCoordinator::restoreGlyph(*restoration, plan, action) : nullptr;
    };
}

api::RestoreCalls::LayerRestore layerRestore(Action action) {
    return [action](const api::QuorvelRestorationInfo& info, const ComponentIntegrationPlan& plan) {
        const auto* restoration = ours(info);
        return restoration ? IntegrationCoordinator::restoreLayer(*restoration, plan, action) : nullptr;
    };
}

} // namespace

void installRestoreCalls() {
    api::setRestoreCalls(api::RestoreCalls{
        [](const std::shared_ptr<host::GSLayer>& layer) -> std::shared_ptr<api::QuorvelRestorationInfo> {
            return RestorationInfo::forLayer(layer);
        },
        glyphRestore(Action::glyphAsReplacement),
        glyphRestore(Action::glyphAsAlternative),
        layerRestore(Action::layerAsReplacement),
        layerRestore(Action::layerAsBackupLayer),
        layerRestore(Action::background),
    });
}

} // namespace quorvel
