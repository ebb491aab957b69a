/*
 * Turns values of the plug-in into what scripts read: description texts, nested wrappers and
 * strategy codes. The wrappers copy the part they expose out of the value they hold, so a commit
 * obtained from a record outlives that record. Strategy codes pass through one pair of
 * conversions, which keeps the numbering in a single place. A plan is built once from codes and
 * afterwards answers lookups by component glyph name.
 */
#include "Quorvel/core/ScriptWrappers.hpp"

#include <ctime>
#include <optional>
#include <sstream>

#include "foundation/DebugText.hpp"

namespace quorvel::core {

namespace {

std::string utcText(std::chrono::sys_seconds time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    // gmtime_r fills the caller's struct instead of a shared static one, so calls on several
    // threads do not overwrite each other's result.
    gmtime_r(&seconds, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

} // namespace

// The code follows the declaration order of the enumerators: integrateAsPaths has the value 2 and
// gives 3. Reordering them would change the meaning of codes that scripts pass.
int rawValue(ComponentIntegrationPlan::Strategy strategy) {
    return static_cast<int>(strategy) + 1;
}

std::optional<ComponentIntegrationPlan::Strategy> strategyFromRawValue(std::int64_t raw) {
    // The range is tested on the full 64-bit value before the cast, so a large code cannot be
    // narrowed into a valid one. A 2 passes and becomes enumerator 1, integrateComponentGlyph.
    if (raw < 1 || raw > 3) {
        return std::nullopt;
    }
    return static_cast<ComponentIntegrationPlan::Strategy>(raw - 1);
}

ComponentIntegrationPlan::Strategy ComponentIntegrationPlan::strategy(const std::string& componentGlyphName) const {
    const auto found = strategies.find(componentGlyphName);
    return found != strategies.end() ? found->second : fallback;
}

std::string QuorvelSignature::description() const {
    return "<QuorvelSignature " + signature_.name + " <" + signature_.emailAddress + "> " + utcText(signature_.time) +
           ">";
}

std::shared_ptr<QuorvelSignature> QuorvelCommit::author() const {
    return std::make_shared<QuorvelSignature>(commit_.author);
}

std::shared_ptr<QuorvelSignature> QuorvelCommit::committer() const {
    return std::make_shared<QuorvelSignature>(commit_.committer);
}

std::string QuorvelCommit::description() const {
    return "<QuorvelCommit " + commit_.id.displayCode() + " " + debugQuoted(commit_.summary) + ">";
}

std::shared_ptr<QuorvelCommit> QuorvelRecord::commit() const {
    return std::make_shared<QuorvelCommit>(record_.commit);
}

std::string QuorvelRecord::description() const {
    return "<QuorvelRecord " + record_.commit.id.displayCode() + " " + record_.filePath.string() + ">";
}

std::shared_ptr<QuorvelRecord> QuorvelVersion::record() const {
    return std::make_shared<QuorvelRecord>(version_.record);
}

std::string QuorvelVersion::description() const {
    std::ostringstream holder;
    // The identity goes through a stream because it is written in the stream's own format for its
    // type, which string concatenation does not offer.
    holder << "Immutable<GSFont>(" << version_.font.identity() << ")";
    return "<QuorvelVersion " + version_.record.commit.id.displayCode() + " " + version_.record.filePath.string() +
           " " + holder.str() + ">";
}

std::shared_ptr<QuorvelComponentIntegrationPlan>
QuorvelComponentIntegrationPlan::planWithStrategies(const std::map<std::string, std::int64_t>& strategies,
                                                    std::int64_t fallbackStrategy) {
    ComponentIntegrationPlan plan;
    for (const auto& [name, code] : strategies) {
        // With acute 2, grave 7 and fallback 3, acute is stored as integrateComponentGlyph and
        // grave is skipped, so a later lookup of grave yields integrateAsPaths.
        if (const auto strategy = strategyFromRawValue(code)) {
            plan.strategies.emplace(name, *strategy);
        }
    }
    plan.fallback =
        strategyFromRawValue(fallbackStrategy).value_or(ComponentIntegrationPlan::Strategy::useBaseComponentGlyph);
    // The constructor is private and out of reach for make_shared, hence the plain new.
    return std::shared_ptr<QuorvelComponentIntegrationPlan>(new QuorvelComponentIntegrationPlan(std::move(plan)));
}

} // namespace quorvel::core
