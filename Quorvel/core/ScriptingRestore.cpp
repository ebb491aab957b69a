#include "Quorvel/core/ScriptingRestore.hpp"

#include "Quorvel/ui-kit/MainActor.hpp"
#include "foundation/Precondition.hpp"

namespace quorvel::core::QuorvelInterface {

namespace {

void assertScriptingRestoreOnMainThread() {
    QUORVEL_PRECONDITION(isMainThread(), "the scripting interface is called on the main thread");
}

RestoreCalls& table() {
    static RestoreCalls calls;
    return calls;
}

template <class Call>
auto run(const Call& call, const QuorvelRestorationInfo& info, const QuorvelComponentIntegrationPlan& plan)
    -> decltype(call(info, plan.plan())) {
    assertScriptingRestoreOnMainThread();
    return call ? call(info, plan.plan()) : nullptr;
}

} // namespace

void setRestoreCalls(RestoreCalls calls) {
    table() = std::move(calls);
}

std::shared_ptr<QuorvelRestorationInfo> restorationInfoForLayer(const std::shared_ptr<host::GSLayer>& layer) {
    assertScriptingRestoreOnMainThread();
    return table().restorationInfoForLayer && layer ? table().restorationInfoForLayer(layer) : nullptr;
}

std::shared_ptr<host::GSGlyph> restoreGlyphAsReplacement(const QuorvelRestorationInfo& info,
                                                         const QuorvelComponentIntegrationPlan& plan) {
    return run(table().restoreGlyphAsReplacement, info, plan);
}

std::shared_ptr<host::GSGlyph> restoreGlyphAsAlternative(const QuorvelRestorationInfo& info,
                                                         const QuorvelComponentIntegrationPlan& plan) {
    return run(table().restoreGlyphAsAlternative, info, plan);
}

std::shared_ptr<host::GSLayer> restoreLayerAsReplacement(const QuorvelRestorationInfo& info,
                                                         const QuorvelComponentIntegrationPlan& plan) {
    return run(table().restoreLayerAsReplacement, info, plan);
}

std::shared_ptr<host::GSLayer> restoreLayerAsBackupLayer(const QuorvelRestorationInfo& info,
                                                         const QuorvelComponentIntegrationPlan& plan) {
    return run(table().restoreLayerAsBackupLayer, info, plan);
}

std::shared_ptr<host::GSLayer> restoreLayerAsBackground(const QuorvelRestorationInfo& info,
                                                        const QuorvelComponentIntegrationPlan& plan) {
    return run(table().restoreLayerAsBackground, info, plan);
}

} // namespace quorvel::core::QuorvelInterface
