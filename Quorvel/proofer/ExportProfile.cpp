/*
 * Expands a style choice into the masters or instances to export, labelled with family and style
 * names, and builds the export's errors with their texts. A profile stores its kind and, for a
 * single style, the object itself; the font and the current master are handed in when the list is
 * made, so one profile can give another list once the font has changed. An error composes its text
 * at construction, and what() and errorDescription() then read that one stored string.
 */
#include "Quorvel/proofer/ExportProfile.hpp"

#include "Quorvel/proofer/ProoferStrings.hpp"
#include "Quorvel/ui-kit/StringTables.hpp"
#include "host/GSFont.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSInstance.hpp"

namespace quorvel::proofer {

namespace {

// Serves masters and instances alike, since both offer font(). A style that belongs to no font
// gets an empty family name and still yields a definition.
template <class Element> std::string familyNameOf(const Element& element) {
    const auto font = element.font();
    return font ? font->fontName() : std::string();
}

} // namespace

// The pointer must not be null, as the labels are read through it at once. The definition shares
// ownership, so the style lives at least as long as the definition does.
ExportDefinition ExportDefinition::of(const std::shared_ptr<host::GSFontMaster>& master) {
    return {master, familyNameOf(*master), master->name()};
}

ExportDefinition ExportDefinition::of(const std::shared_ptr<host::GSInstance>& instance) {
    return {instance, familyNameOf(*instance), instance->name()};
}

ExportProfile ExportProfile::forMaster(std::shared_ptr<host::GSFontMaster> master) {
    ExportProfile profile(Kind::master);
    profile.master = std::move(master);
    return profile;
}

ExportProfile ExportProfile::forInstance(std::shared_ptr<host::GSInstance> instance) {
    ExportProfile profile(Kind::instance);
    profile.instance = std::move(instance);
    return profile;
}

std::vector<ExportDefinition>
ExportProfile::definitions(const host::GSFont& font, const std::shared_ptr<host::GSFontMaster>& currentMaster) const {
    std::vector<ExportDefinition> result;
    switch (kind) {
    case Kind::master:
        if (master) {
            result.push_back(ExportDefinition::of(master));
        }
        break;
    case Kind::instance:
        if (instance) {
            result.push_back(ExportDefinition::of(instance));
        }
        break;
    case Kind::selectedMaster:
        if (currentMaster) {
            result.push_back(ExportDefinition::of(currentMaster));
        }
        break;
    case Kind::allMasters:
        for (const auto& each : font.fontMasters()) {
            result.push_back(ExportDefinition::of(each));
        }
        break;
    // Both kinds share one loop: with instances A, B and C, of which B does not export,
    // allInstances gives A, B, C and allActiveInstances gives A, C.
    case Kind::allInstances:
    case Kind::allActiveInstances:
        for (const auto& each : font.instances()) {
            if (kind == Kind::allInstances || each->exports()) {
                result.push_back(ExportDefinition::of(each));
            }
        }
        break;
    }
    return result;
}

FontProoferExportError::FontProoferExportError(Kind kind, std::string instanceName)
    : kind_(kind), instanceName_(std::move(instanceName)) {
    // Reads the member instanceName_, because the parameter has already been moved from when the
    // body runs.
    const auto described = [&](std::string_view key) {
        return quorvel::strings::formatted(strings::text(key), instanceName_);
    };
    switch (kind_) {
    case Kind::missingInstanceId:
        description_ = described("error.missing-font-proofer-id.title");
        break;
    case Kind::invalidExportFilePath:
        description_ = described("error.invalid-export-file-path.title");
        break;
    case Kind::cannotExportInstance:
        description_ = described("error.cannot-export-instance.title");
        break;
    case Kind::noInstancesInVersion:
        description_ = strings::text("error.no-instance.title");
        break;
    }
}

FontProoferExportError FontProoferExportError::missingInstanceId(std::string instanceName) {
    return {Kind::missingInstanceId, std::move(instanceName)};
}

FontProoferExportError FontProoferExportError::invalidExportFilePath(std::string instanceName) {
    return {Kind::invalidExportFilePath, std::move(instanceName)};
}

FontProoferExportError FontProoferExportError::cannotExportInstance(std::string instanceName) {
    return {Kind::cannotExportInstance, std::move(instanceName)};
}

FontProoferExportError FontProoferExportError::noInstancesInVersion() {
    return {Kind::noInstancesInVersion, {}};
}

std::optional<std::string> FontProoferExportError::recoverySuggestion() const {
    if (kind_ == Kind::missingInstanceId) {
        return strings::text("error.missing-font-proofer-id.recovery-suggestion");
    }
    return std::nullopt;
}

} // namespace quorvel::proofer
