#pragma once

// Which styles of the open font a proof compares (the choice of the accessory's style menu), the list of styles
// it makes of that choice, and the export's own error.
//
//     const auto definitions = profile.definitions(*openFont, currentMaster);   // in proof order
//
// Main thread: definitions are made from the open font's live masters and instances.

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <QMetaType>

#include "Quorvel/ui-kit/LocalizedError.hpp"

namespace quorvel::host {
class GSFont;
class GSFontMaster;
class GSInstance;
} // namespace quorvel::host

namespace quorvel::proofer {

/// One style of the open font to compare: a master or an instance, with the labels of its exported font.
struct ExportDefinition {
    using Style = std::variant<std::shared_ptr<host::GSFontMaster>, std::shared_ptr<host::GSInstance>>;
    Style style;
    /// The fontName of the font the master or instance belongs to.
    std::string familyName;
    /// The master's or instance's name.
    std::string styleName;

    static ExportDefinition of(const std::shared_ptr<host::GSFontMaster>& master);
    static ExportDefinition of(const std::shared_ptr<host::GSInstance>& instance);
};

struct ExportProfile {
    enum class Kind { master, instance, selectedMaster, allMasters, allInstances, allActiveInstances };
    ExportProfile() = default;
    /// A choice of several styles (or of the current master).
    explicit ExportProfile(Kind kind) : kind(kind) {}

    Kind kind = Kind::selectedMaster;
    std::shared_ptr<host::GSFontMaster> master; ///< Kind::master only.
    std::shared_ptr<host::GSInstance> instance; ///< Kind::instance only.

    static ExportProfile forMaster(std::shared_ptr<host::GSFontMaster> master);
    static ExportProfile forInstance(std::shared_ptr<host::GSInstance> instance);

    /// The definitions in proof order; currentMaster is the master that was current when the export began.
    /// Never fails: a missing master or instance gives no definition.
    [[nodiscard]] std::vector<ExportDefinition>
    definitions(const host::GSFont& font, const std::shared_ptr<host::GSFontMaster>& currentMaster) const;

    friend bool operator==(const ExportProfile&, const ExportProfile&) = default;
};

class FontProoferExportError : public std::exception, public LocalizedError {
public:
    enum class Kind { missingInstanceId, invalidExportFilePath, cannotExportInstance, noInstancesInVersion };

    static FontProoferExportError missingInstanceId(std::string instanceName);
    static FontProoferExportError invalidExportFilePath(std::string instanceName);
    static FontProoferExportError cannotExportInstance(std::string instanceName);
    static FontProoferExportError noInstancesInVersion();

    Kind kind() const { return kind_; }
    /// The instance the error names; empty for noInstancesInVersion.
    const std::string& instanceName() const { return instanceName_; }

    const char* what() const noexcept override { return description_.c_str(); }
    std::string errorDescription() const override { return description_; }
    std::optional<std::string> recoverySuggestion() const override;

private:
    FontProoferExportError(Kind kind, std::string instanceName);
    Kind kind_;
    std::string instanceName_;
    std::string description_;
};

} // namespace quorvel::proofer

Q_DECLARE_METATYPE(quorvel::proofer::ExportProfile)
