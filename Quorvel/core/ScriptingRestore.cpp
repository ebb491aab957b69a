/*
 * Forwards restore calls to a table of functions that another layer installs, so the core needs no
 * dependency on the code that restores. Every call fetches the current table, asserts the main
 * thread and invokes the matching entry. A missing table, an empty entry or a null layer leads to
 * a null answer rather than an exception.
 */
#include "Quorvel/core/ScriptingRestore.hpp"

#include "Quorvel/ui-kit/MainActor.hpp"
#include "foundation/Precondition.hpp"

namespace quorvel::core::QuorvelInterface {

namespace {

// The hook is created on first use, so installing does not depend on the order in which static
// objects are initialised.
Hook<const RestoreCalls>& restoreCalls() {
    static Hook<const RestoreCalls> hook;
    return hook;
}

/// The installed table, or an empty one.
std::shared_ptr<const RestoreCalls> installedRestoreCalls() {
    // A table of empty functions stands in for none, so callers can look at entries without first
    // testing for a table.
    static const auto none = std::make_shared<const RestoreCalls>();
    auto calls = restoreCalls().get();
    return calls ? calls : none;
}

// Shared by the glyph and the layer restores; the return type follows from the entry, so the same
// body answers with either kind of pointer.
template <class Call>
auto run(const Call& call, const QuorvelRestorationInfo& info, const QuorvelComponentIntegrationPlan& plan)
    -> decltype(call(info, plan.plan())) {
    QUORVEL_ASSERT_MAIN_THREAD();
    // Calling an empty std::function would throw, so the entry is tested first. The script wrapper
    // is unwrapped here, as the table works with the plain plan.
    return call ? call(info, plan.plan()) : nullptr;
}

} // namespace

// The table is moved into a const object: a change of entries takes a new installation, not an
// edit of the current one.
HookInstallation installRestoreCalls(RestoreCalls calls) {
    return restoreCalls().install(std::make_shared<const RestoreCalls>(std::move(calls)));
}

std::shared_ptr<QuorvelRestorationInfo> restorationInfoForLayer(const std::shared_ptr<host::GSLayer>& layer) {
    QUORVEL_ASSERT_MAIN_THREAD();
    const auto calls = installedRestoreCalls();
    // Takes a layer instead of an info and a plan, so it cannot go through run and repeats the
    // check for an empty entry.
    return calls->restorationInfoForLayer && layer ? calls->restorationInfoForLayer(layer) : nullptr;
}

std::shared_ptr<host::GSGlyph> restoreGlyphAsReplacement(const QuorvelRestorationInfo& info,
                                                         const QuorvelComponentIntegrationPlan& plan) {
    // The temporary pointer to the table lives until run has returned, so the entry passed by
    // reference stays valid even if the installation ends during the restore.
    return run(installedRestoreCalls()->restoreGlyphAsReplacement, info, plan);
}

std::shared_ptr<host::GSGlyph> restoreGlyphAsAlternative(const QuorvelRestorationInfo& info,
                                                         const QuorvelComponentIntegrationPlan& plan) {
    return run(installedRestoreCalls()->restoreGlyphAsAlternative, info, plan);
}

std::shared_ptr<host::GSLayer> restoreLayerAsReplacement(const QuorvelRestorationInfo& info,
                                                         const QuorvelComponentIntegrationPlan& plan) {
    return run(installedRestoreCalls()->restoreLayerAsReplacement, info, plan);
}

std::shared_ptr<host::GSLayer> restoreLayerAsBackupLayer(const QuorvelRestorationInfo& info,
                                                         const QuorvelComponentIntegrationPlan& plan) {
    return run(installedRestoreCalls()->restoreLayerAsBackupLayer, info, plan);
}

std::shared_ptr<host::GSLayer> restoreLayerAsBackground(const QuorvelRestorationInfo& info,
                                                        const QuorvelComponentIntegrationPlan& plan) {
    return run(installedRestoreCalls()->restoreLayerAsBackground, info, plan);
}

} // namespace quorvel::core::QuorvelInterface
