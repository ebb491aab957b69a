/*
 * Compares two parsed versions of a glyph entry and records what the newer one adds or alters. The
 * source is the older version and may be null, in which case everything found counts as added.
 * layerChanges indexes the source's layers by id, walks the target's, and hands each differing
 * match to info, so the recorded colour is the older one. Layers found only in the source are not
 * reported.
 */
#include "Quorvel/changesets/GlyphRecords.hpp"

#include "glyphs-format/NumberText.hpp"

#include <unordered_map>

namespace quorvel::GlyphRecords {

namespace {

constexpr std::uint8_t colorLabelCount = 12;

FontChangeset::Info added() noexcept {
    return {FontChangeset::Status::added, FontChangeset::Color(FontChangeset::Color::none)};
}

} // namespace

std::optional<std::string_view> glyphName(const PropertyList& glyph) noexcept {
    return glyph.stringAt("glyphname");
}

FontChangeset::Info info(const PropertyList* source) noexcept {
    if (!source) {
        return added();
    }
    FontChangeset::Info result{FontChangeset::Status::modified, FontChangeset::Color(FontChangeset::Color::none)};
    // A color of "4" gives label 4, while "12" or text that is no number leaves the 15 set above.
    if (const auto color = source->stringAt("color")) {
        if (const auto number = number_text::parseUnsigned(*color, 255); number && *number < colorLabelCount) {
            result.sourceColor = FontChangeset::Color(static_cast<std::uint8_t>(*number));
        }
    }
    return result;
}

FontChangeset::Layers layerChanges(const PropertyList* source, const PropertyList& target) {
    FontChangeset::Layers changes;
    const auto* targetLayers = target.find("layers");
    if (!targetLayers || !targetLayers->isArray()) {
        return changes;
    }
    const auto* sourceLayers = source ? source->find("layers") : nullptr;
    if (!sourceLayers || !sourceLayers->isArray()) {
        for (const auto& layer : targetLayers->elements()) {
            if (const auto id = layer.stringAt("layerId")) {
                changes.insert_or_assign(LayerID(std::string(*id)), added());
            }
        }
        return changes;
    }
    // The keys are views, so the source must stay alive and unchanged while the index is used. Of
    // source layers sharing an id, the last one wins.
    std::unordered_map<std::string_view, const PropertyList*> sourceIndex;
    for (const auto& layer : sourceLayers->elements()) {
        if (const auto id = layer.stringAt("layerId")) {
            sourceIndex.insert_or_assign(*id, &layer);
        }
    }
    for (const auto& layer : targetLayers->elements()) {
        const auto id = layer.stringAt("layerId");
        if (!id) {
            continue;
        }
        const auto found = sourceIndex.find(*id);
        if (found == sourceIndex.end()) {
            changes.insert_or_assign(LayerID(std::string(*id)), added());
        } else if (!layer.valueEquals(*found->second)) {
            changes.insert_or_assign(LayerID(std::string(*id)), info(found->second));
        }
    }
    return changes;
}

} // namespace quorvel::GlyphRecords
