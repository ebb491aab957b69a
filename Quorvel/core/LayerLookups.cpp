/*
 * Finds the counterpart of a layer in another glyph, and converts between layers and the names
 * they are stored under. Matching goes from the strictest test to the loosest, using tables built
 * from the glyph's sorted layers and kept in its user data. These tables are snapshots: a layer
 * added or renamed later is not seen until removeQuorvelCaches has run. The storage names depend
 * on whether the file is a UFO and use no cache.
 */
#include "Quorvel/core/LayerLookups.hpp"

#include "Quorvel/core/ComparisonPaths.hpp"

#include "Quorvel/ui-kit/Bundle.hpp"
#include "foundation/FilePath.hpp"
#include "foundation/Unicode.hpp"
#include "foundation/WellKnownFileType.hpp"
#include "host/GSBackgroundLayer.hpp"
#include "host/GSFont.hpp"
#include "host/GSFontMaster.hpp"

namespace quorvel::core {

namespace {

using Layers = std::vector<std::shared_ptr<host::GSLayer>>;

// The caches are not edits: a version's glyph is read-only, yet keeps its lookup tables beside its values (the
// host's user data keeps such values in memory, under its own lock).
host::GSGlyph& cacheHolder(const host::GSGlyph& glyph) {
    return const_cast<host::GSGlyph&>(glyph);
}

// Builds the table on a miss and stores a copy of it; the caller gets its own copy either way. A
// layer for which keyOf gives nothing is left out, and on equal keys the later layer replaces the
// earlier. The suffix must be unique to one key rule, since a table found under it is returned
// without a check of how it was made.
template <class KeyOf> LayerTable cachedTable(const host::GSGlyph& glyph, std::string_view suffix, KeyOf keyOf) {
    const auto key = quorvelKey(suffix);
    if (auto table = glyph.userDataForKey<LayerTable>(key)) {
        return *table;
    }
    LayerTable table;
    for (const auto& layer : cachedSortedLayers(glyph)) {
        if (auto entry = keyOf(*layer)) {
            table.insert_or_assign(std::move(*entry), layer);
        }
    }
    cacheHolder(glyph).setUserData(key, std::any(table));
    return table;
}

std::shared_ptr<host::GSLayer> find(const LayerTable& table, std::string_view key) {
    auto found = table.find(key);
    return found == table.end() ? nullptr : found->second;
}

// Without a file the answer is false, so layers are then stored under their ids.
bool isUFO(const std::optional<std::filesystem::path>& file) {
    return file && matchesNameRule(WellKnownFileType::ufo, FilePath(file->string()));
}

} // namespace

std::string quorvelKey(std::string_view suffix) {
    return std::string(bundleIdentifier) + "." + std::string(suffix);
}

Layers cachedSortedLayers(const host::GSGlyph& glyph) {
    const auto key = quorvelKey("sortedLayers");
    if (auto layers = glyph.userDataForKey<Layers>(key)) {
        return *layers;
    }
    auto layers = glyph.sortedLayers();
    cacheHolder(glyph).setUserData(key, std::any(layers));
    return layers;
}

LayerTable cachedLayersByID(const host::GSGlyph& glyph) {
    return cachedTable(glyph, "layerForId", [](const host::GSLayer& layer) { return std::optional(layer.layerId()); });
}

LayerTable cachedLayersByName(const host::GSGlyph& glyph) {
    return cachedTable(glyph, "layerForName", [](const host::GSLayer& layer) { return layer.name(); });
}

LayerTable cachedLayersByNameAndMasterId(const host::GSGlyph& glyph) {
    return cachedTable(glyph, "layerForNameAndMasterId", [](const host::GSLayer& layer) -> std::optional<std::string> {
        const auto name = layer.name();
        const auto masterId = layer.associatedMasterId();
        if (!name || masterId.empty()) {
            return std::nullopt;
        }
        // The separator keeps the two parts apart: without it, name "A" with master "B1" and name
        // "AB" with master "1" would share a key. matchingLayer must join its keys the same way.
        return *name + "\n" + masterId;
    });
}

// The order of the steps matters: an id counts at once only if the name agrees too, and a layer
// with the same id but another name is the last resort, after every search by name has failed. An
// unnamed layer skips straight from the first test to the last.
std::shared_ptr<host::GSLayer> matchingLayer(const host::GSGlyph& glyph, const host::GSLayer& layer) {
    // Layers made within one minute share their date name; only the id tells them apart.
    if (auto same = find(cachedLayersByID(glyph), layer.layerId()); same && same->name() == layer.name()) {
        return same;
    }
    if (const auto name = layer.name()) {
        const auto masterId = layer.associatedMasterId();
        if (masterId.empty()) {
            if (auto found = find(cachedLayersByName(glyph), *name)) {
                return found;
            }
        } else {
            const auto byNameAndMaster = cachedLayersByNameAndMasterId(glyph);
            if (auto found = find(byNameAndMaster, *name + "\n" + masterId)) {
                return found;
            }
            // A master recreated with a new id keeps its name.
            const auto layerFont = layer.font();
            // Translates the master through its name: the id is looked up in the layer's own font,
            // and the master of that name in the glyph's font supplies the id for a second lookup.
            // If "Bold" is m1 there and m7 here, the key "Name\nm1" is retried as "Name\nm7". This
            // needs both the layer and the glyph to belong to a font.
            const auto master = layerFont ? layerFont->fontMasterForId(masterId) : nullptr;
            const auto glyphFont = glyph.font();
            if (master && glyphFont) {
                const auto masterName = master->name();
                for (const auto& candidate : glyphFont->fontMasters()) {
                    if (unicode::canonicallyEquivalent(candidate->name(), masterName)) {
                        if (auto found = find(byNameAndMaster, *name + "\n" + candidate->id())) {
                            return found;
                        }
                        // Only the first master with an equivalent name is tried; if it has no
                        // such layer, the search falls through to the id.
                        break;
                    }
                }
            }
        }
    }
    return find(cachedLayersByID(glyph), layer.layerId());
}

void removeQuorvelCaches(const host::GSGlyph& glyph) {
    for (const auto& layer : glyph.layers()) {
        removeComparisonPathCaches(*layer);
    }
    // The list must hold every suffix the cached functions above use. A new table whose suffix is
    // missing here would survive the removal and travel with the glyph.
    for (const char* suffix : {"sortedLayers", "layerForNameAndMasterId", "layerForName", "layerForId"}) {
        cacheHolder(glyph).removeUserDataForKey(quorvelKey(suffix));
    }
}

std::string storageLayerName(const host::GSLayer& layer, const std::optional<std::filesystem::path>& file) {
    if (!isUFO(file)) {
        return layer.layerId();
    }
    if (layer.isMasterLayer()) {
        return {};
    }
    // A background is judged by its foreground. One without a foreground is stored like an
    // ordinary layer, under its name or id.
    if (const auto* background = dynamic_cast<const host::GSBackgroundLayer*>(&layer)) {
        const auto foreground = background->foreground();
        if (foreground ? foreground->isMasterLayer() : layer.isMasterLayer()) {
            return {};
        }
    }
    return layer.name().value_or(layer.layerId());
}

std::shared_ptr<host::GSLayer> layerForStorageName(const host::GSGlyph& glyph, std::string_view name,
                                                   const std::optional<std::filesystem::path>& file) {
    if (!isUFO(file)) {
        return glyph.layerForId(name);
    }
    // Runs storageLayerName over the layers, so lookup follows the same rule as naming. Several
    // layers can share a name in a UFO, above all the empty one of the masters; the first in the
    // glyph's own layer order is returned.
    for (const auto& layer : glyph.layers()) {
        if (storageLayerName(*layer, file) == name) {
            return layer;
        }
    }
    return nullptr;
}

std::optional<std::string> fontProoferID(host::GSInstance& instance, bool store) {
    if (auto stored = instance.userDataForKey<std::string>("fpID")) {
        return stored;
    }
    auto temporary = instance.tempDataForKey<std::string>("fpID");
    // The identifier is written to the user data only on request, so a call with store unset
    // leaves the instance unchanged. Once stored, the user data answers first on later calls.
    if (temporary && store) {
        instance.setUserData("fpID", std::any(*temporary));
    }
    return temporary;
}

} // namespace quorvel::core
