#pragma once

// The plug-in's values as scripts and other plug-ins see them: read-only views of a signature, a commit, a record
// and a version, and a component integration plan built from integer codes. Each holds a copy of its value; an
// object property makes a new wrapper on every read. Only the plug-in makes the views.
//
//     auto plan = QuorvelComponentIntegrationPlan::planWithStrategies({{"acute", 2}}, 3);
//     record->commit()->description();   // "<QuorvelCommit 1234567 \"Fix the acute\">"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Quorvel/core/Version.hpp"
#include "Quorvel/model/Record.hpp"

namespace quorvel::core {

/// How a restore treats the components of a restored glyph or layer, per component glyph name.
struct ComponentIntegrationPlan {
    enum class Strategy { useBaseComponentGlyph, integrateComponentGlyph, integrateAsPaths };
    std::map<std::string, Strategy> strategies;
    Strategy fallback = Strategy::useBaseComponentGlyph;

    /// The entry of the name, else the fallback.
    Strategy strategy(const std::string& componentGlyphName) const;
};

/// The strategy's code: 1, 2, 3 in declaration order, for scripts and the strategy menus' item tags alike.
[[nodiscard]] int rawValue(ComponentIntegrationPlan::Strategy strategy);
/// The strategy of a code; none for any code but 1, 2 or 3.
[[nodiscard]] std::optional<ComponentIntegrationPlan::Strategy> strategyFromRawValue(std::int64_t raw);

class QuorvelSignature {
public:
    explicit QuorvelSignature(Record::Commit::Signature signature) : signature_(std::move(signature)) {}
    const std::string& name() const { return signature_.name; }
    const std::string& emailAddress() const { return signature_.emailAddress; }
    std::chrono::sys_seconds date() const { return signature_.time; }
    /// "<QuorvelSignature name <address> 2024-03-01 09:30:00 +0000>", the date in UTC.
    std::string description() const;

private:
    Record::Commit::Signature signature_;
};

class QuorvelCommit {
public:
    explicit QuorvelCommit(Record::Commit commit) : commit_(std::move(commit)) {}
    /// 40 lower-case hexadecimal digits.
    std::string id() const { return commit_.id.description(); }
    const std::string& summary() const { return commit_.summary; }
    std::shared_ptr<QuorvelSignature> author() const;
    std::shared_ptr<QuorvelSignature> committer() const;
    /// "<QuorvelCommit 1234567 \"summary\">", the summary quoted with escapes.
    std::string description() const;

private:
    Record::Commit commit_;
};

class QuorvelRecord {
public:
    explicit QuorvelRecord(Record record) : record_(std::move(record)) {}
    std::shared_ptr<QuorvelCommit> commit() const;
    std::string filePath() const { return record_.filePath.string(); }
    /// "<QuorvelRecord 1234567 path>".
    std::string description() const;
    const Record& record() const { return record_; }

private:
    Record record_;
};

class QuorvelVersion {
public:
    explicit QuorvelVersion(Version version) : version_(std::move(version)) {}
    /// The version's font, shared with every holder of the version.
    const Immutable<host::GSFont>& font() const { return version_.font; }
    std::shared_ptr<QuorvelRecord> record() const;
    /// "<QuorvelVersion 1234567 path Immutable<GSFont>(0x…)>".
    std::string description() const;
    const Version& version() const { return version_; }

private:
    Version version_;
};

class QuorvelComponentIntegrationPlan {
public:
    /// Codes 1, 2 and 3 name the strategies in declaration order; an entry with another code is dropped (the
    /// fallback applies to its name), and another fallback code means useBaseComponentGlyph.
    static std::shared_ptr<QuorvelComponentIntegrationPlan>
    planWithStrategies(const std::map<std::string, std::int64_t>& strategies, std::int64_t fallbackStrategy);
    const ComponentIntegrationPlan& plan() const { return plan_; }

private:
    explicit QuorvelComponentIntegrationPlan(ComponentIntegrationPlan plan) : plan_(std::move(plan)) {}
    ComponentIntegrationPlan plan_;
};

} // namespace quorvel::core
