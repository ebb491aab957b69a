#pragma once

// Restoring a glyph or a layer of an older version into the open font, five ways: the glyph in place of the
// current glyph or beside it as an alternative; the layer in place of the current layer (which stays as a dated
// backup), as a backup layer, or as the current layer's background. Component glyphs come along by a plan: keep
// the open font's glyph of that name, bring the version's glyph along under a free name, or decompose to paths.
//
//     auto glyph = co_await VersionRestorer::restoreGlyphAsReplacement(info);   // null: cancelled or failed
//     auto layer = VersionRestorer::restoreLayer(info, plan, VersionRestorer::Action::background);
//
// A restore is one undo step of the open font (named for the layer restores). It either happens whole or not at
// all: a plan that needs a component glyph the version lacks is refused before anything changes, and any other
// failure takes back what was done. The version's font is never changed: the restore works on copies. Main thread
// only; the only suspension is the components dialog.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>

#include <QCoro/QCoroTask>
#include <QDateTime>

#include "Quorvel/core/ScriptWrappers.hpp"
#include "Quorvel/restoration/RestorationInfo.hpp"
#include "Quorvel/restoration/RestorationStrings.hpp"
#include "foundation/Hook.hpp"

class QWidget;

namespace quorvel::host {
class GSComponent;
class GSHint;
} // namespace quorvel::host

namespace quorvel {

using core::ComponentIntegrationPlan;

using core::rawValue;
using core::strategyFromRawValue;
/// "{strategies: [name: case, ...], fallback: case}".
std::string debugDescription(const ComponentIntegrationPlan& plan);

/// A component glyph that a plan brings along is missing in the version's font.
class MissingComponentGlyph : public std::runtime_error {
public:
    explicit MissingComponentGlyph(const std::string& name)
        : std::runtime_error("missingComponentGlyph(" + name + ")"), name_(name) {}
    const std::string& name() const noexcept { return name_; }

private:
    std::string name_;
};

/// Where a restore reads (the version's font) and writes (the open font, or a preview's scratch font).
struct IntegrationThread {
    std::shared_ptr<host::GSFont> source;
    std::shared_ptr<host::GSFont> destination;
};

/// One per restore operation or preview: what it has integrated so far.
struct IntegrationContext {
    std::set<std::string> integratedGlyphNames;
    /// Name the component glyph was made available under -> the name the version used.
    std::map<std::string, std::string> integratedComponentGlyphs;
};

/// The dates in the names of restored layers, in the user's locale.
QString restorationDateText(const QDateTime& date);

/// What a restore brings along: a glyph or a layer, and whether backgrounds stay out of the plan.
struct ComponentsRestorationSubject {
    std::variant<std::shared_ptr<host::GSGlyph>, std::shared_ptr<host::GSLayer>> object;
    bool ignoresBackgroundLayers = false;

    /// The component glyph names (components and corner components) in the order met, each once.
    std::vector<std::string> componentGlyphNames() const;
};

/// The answer of the components dialog.
struct PlanRequestOutcome {
    enum class Kind { cancelled, notNeeded, plan };
    Kind kind = Kind::notNeeded;
    ComponentIntegrationPlan plan;
};

class VersionRestorer {
public:
    VersionRestorer() = delete;

    enum class Action { glyphAsReplacement, glyphAsAlternative, layerAsReplacement, layerAsBackupLayer, background };

    // MARK: The five restores (asynchronous: they ask for a plan first)

    static QCoro::Task<std::shared_ptr<host::GSGlyph>> restoreGlyphAsReplacement(std::shared_ptr<RestorationInfo> info);
    static QCoro::Task<std::shared_ptr<host::GSGlyph>> restoreGlyphAsAlternative(std::shared_ptr<RestorationInfo> info);
    static QCoro::Task<std::shared_ptr<host::GSLayer>> restoreLayerAsReplacement(std::shared_ptr<RestorationInfo> info);
    static QCoro::Task<std::shared_ptr<host::GSLayer>> restoreLayerAsBackupLayer(std::shared_ptr<RestorationInfo> info);
    static QCoro::Task<std::shared_ptr<host::GSLayer>> restoreLayerAsBackground(std::shared_ptr<RestorationInfo> info);

    /// Asks for the plan of a subject with components (the components dialog, unless one is installed).
    class PlanRequester {
    public:
        virtual ~PlanRequester() = default;
        virtual QCoro::Task<PlanRequestOutcome> requestPlan(const ComponentsRestorationSubject& subject,
                                                            const IntegrationThread& thread, QWidget* window) = 0;
    };
    /// Replaces the components dialog while the answer lasts (tests).
    [[nodiscard]] static HookInstallation installPlanRequester(std::shared_ptr<PlanRequester> requester);

    // MARK: The restores with a plan given (the scripting interface; no dialog)

    /// The restored glyph as the open font holds it; null after a failure (logged, beeped, nothing changed).
    static std::shared_ptr<host::GSGlyph>
    restoreGlyph(const RestorationInfo& info, const std::optional<ComponentIntegrationPlan>& plan, Action action);
    /// The restored layer (the open font holds a copy); null after a failure (logged, beeped, nothing changed).
    static std::shared_ptr<host::GSLayer>
    restoreLayer(const RestorationInfo& info, const std::optional<ComponentIntegrationPlan>& plan, Action action);

    // MARK: Integration steps

    using GlyphStep = std::function<void(const std::shared_ptr<host::GSGlyph>& copy,
                                         const std::shared_ptr<host::GSGlyph>& superseded)>;

    /// Adds a copy of a version's glyph (parented to the version's font) to the thread's destination: applies the
    /// plan to its layers (and backgrounds unless ignored), settles code points and masters. A copy without a name
    /// or whose name this operation already integrated is skipped. Throws MissingComponentGlyph.
    static void integrateGlyph(const std::shared_ptr<host::GSGlyph>& copy,
                               const std::shared_ptr<host::GSGlyph>& superseded, const IntegrationThread& thread,
                               bool ignoringBackgroundLayers, IntegrationContext& context,
                               const std::optional<ComponentIntegrationPlan>& plan,
                               const std::optional<std::string>& suffix, const GlyphStep& prepare,
                               const GlyphStep& finish);

    /// Carries a plan out on one layer in place. With a temporary font (a preview) references point into it.
    /// Throws MissingComponentGlyph.
    static void applyComponentIntegrationPlan(const std::shared_ptr<host::GSLayer>& layer,
                                              const std::shared_ptr<host::GSFont>& temporaryFont,
                                              const IntegrationThread& thread, IntegrationContext& context,
                                              const std::optional<std::string>& suffix,
                                              const ComponentIntegrationPlan& plan);

    /// Throws MissingComponentGlyph when carrying the plan out on the layers would need a glyph the source lacks;
    /// changes nothing.
    static void checkComponentGlyphs(const std::vector<std::shared_ptr<host::GSLayer>>& layers,
                                     const host::GSFont& source, const ComponentIntegrationPlan& plan);

    /// The restored glyph takes the code points it shares with the superseded glyph; a code point another glyph
    /// of the destination has is dropped from it.
    static void removeClashingCodePoints(host::GSGlyph& subject, host::GSGlyph* superseded,
                                         const host::GSFont& destination);
    /// Re-keys the glyph's master layers to the destination's masters (by id, else by name), adds empty layers
    /// for masters it lacks, and turns layers of masters the destination lacks into dated backup layers.
    static void adaptLayersToMasters(host::GSGlyph& glyph, const host::GSFont& destination);
};

} // namespace quorvel
