#pragma once

// A comparison whose version has both the glyph and the layer: what the inspector shows and what restores are made
// from. None exists for a glyph the version lacks, or a layer (a master) it lacks.
//
//     if (auto pair = LayerComparisonInfo::make(*session->comparisonInfo(layer).first)) {
//         auto info = pair->restorationInfo();           // none when either glyph has no name
//     }

#include <memory>
#include <optional>

#include "Quorvel/core/Session.hpp"

namespace quorvel {

struct RestorationInfo;

struct LayerComparisonInfo {
    /// The same fields, the version's glyph and layer present.
    core::ComparisonInfo comparison;

    /// None when the comparison lacks the version's glyph or layer.
    [[nodiscard]] static std::optional<LayerComparisonInfo> make(const core::ComparisonInfo& comparison);
    /// What a restore works on; none when the current or the version's glyph has no name.
    [[nodiscard]] std::shared_ptr<RestorationInfo> restorationInfo() const;

    const std::shared_ptr<host::GSGlyph>& compGlyph() const { return comparison.compGlyph; }
    const std::shared_ptr<host::GSLayer>& compLayer() const { return comparison.compLayer; }
};

} // namespace quorvel
