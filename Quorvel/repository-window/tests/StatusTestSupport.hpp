#pragma once

// A status source that answers from tables by glyph name and layer id, and a small font to ask about.

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "Quorvel/repository-window/StatusSource.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"

namespace quorvel::testing {

class TableStatusSource final : public StatusSource {
public:
    std::map<std::string, HeadDifference> glyphs;
    std::map<std::string, HeadDifference> layers; // by layer id
    FontSnapshotState snapshot;
    std::optional<std::string> filePath;
    std::shared_ptr<host::GSDocument> openDocument;

    HeadDifference headDifference(const host::GSGlyph& glyph) override {
        const auto found = glyphs.find(glyph.name().value_or(""));
        return found == glyphs.end() ? HeadDifference::unknown : found->second;
    }
    HeadDifference headDifference(const host::GSLayer& layer) override {
        const auto found = layers.find(layer.layerId());
        return found == layers.end() ? HeadDifference::unknown : found->second;
    }
    FontSnapshotState headSnapshotState() const override { return snapshot; }
    std::optional<std::string> documentFilePath() const override { return filePath; }
    std::shared_ptr<host::GSDocument> document() const override { return openDocument; }
    const core::WorkingDiff* workingDiff() const override { return identity.get(); }
    std::shared_ptr<core::Session> session() const override { return nullptr; }
    /// Stands for the session's working diff in notifications.
    std::shared_ptr<core::WorkingDiff> identity = core::WorkingDiff::make();
};

/// The file text of a format-3 font with one master "m01" and the named glyphs, each with one layer "m01" (width
/// 500) and a second layer "b" (width 600).
inline std::string smallFontText(std::initializer_list<const char*> names, const std::string& masterName = "Regular") {
    std::string text =
        "{\n.formatVersion = 3;\nfontMaster = (\n{\nid = m01;\nname = " + masterName + ";\n}\n);\nglyphs = (\n";
    bool first = true;
    for (const char* name : names) {
        text += first ? "" : ",\n";
        first = false;
        text += std::string("{\nglyphname = ") + name +
                ";\nlayers = (\n{\nlayerId = m01;\nwidth = 500;\n},\n{\nassociatedMasterId = m01;\nlayerId = b;\n"
                "name = Bold;\nwidth = 600;\n}\n);\n}";
    }
    text += "\n);\nunitsPerEm = 1000;\n}\n";
    return text;
}

/// The font of smallFontText.
inline std::shared_ptr<host::GSFont> smallFont(std::initializer_list<const char*> names,
                                               const std::string& masterName = "Regular") {
    return host::GSFont::fromFileText(smallFontText(names, masterName));
}

/// Installs a lookup that gives every font the source, for the life of the guard.
class SourceForEveryFont {
public:
    explicit SourceForEveryFont(std::shared_ptr<StatusSource> source)
        : installed_(installStatusSourceLookup([source](const host::GSFont&) { return source; })) {}

private:
    HookInstallation installed_;
};

} // namespace quorvel::testing
