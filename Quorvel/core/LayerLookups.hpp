#pragma once

// Relating a layer of the open font to the layer of the same glyph in a version's font (the same id under the same
// name, else by name and master, then by master name, then by id), with the lookup tables cached in the glyph's user
// data. The tables are only built on glyphs of versions, which nobody edits, and removed before such a glyph is copied
// into a document.
//
//     if (auto versionLayer = matchingLayer(*versionGlyph, *openLayer)) { compare(*openLayer, *versionLayer); }

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/GSGlyph.hpp"
#include "host/GSInstance.hpp"
#include "host/GSLayer.hpp"

namespace quorvel::core {

using LayerTable = std::map<std::string, std::shared_ptr<host::GSLayer>, std::less<>>;

/// The user-data and temporary-data key: the bundle identifier, a dot and the suffix.
std::string quorvelKey(std::string_view suffix);

// Each cache is made by its first reader and lives until removeQuorvelCaches; a stored value of another type
// counts as absent and is made again.
std::vector<std::shared_ptr<host::GSLayer>> cachedSortedLayers(const host::GSGlyph& glyph);
/// layerId → layer.
LayerTable cachedLayersByID(const host::GSGlyph& glyph);
/// name → layer; unnamed layers are left out; of a repeated name the later layer in sorted order stays.
LayerTable cachedLayersByName(const host::GSGlyph& glyph);
/// name "\n" associated master id → layer.
LayerTable cachedLayersByNameAndMasterId(const host::GSGlyph& glyph);

/// This glyph's layer that corresponds to `layer` of another glyph; nothing when none does.
std::shared_ptr<host::GSLayer> matchingLayer(const host::GSGlyph& glyph, const host::GSLayer& layer);

/// Removes the lookup tables and the comparison path caches of every layer.
void removeQuorvelCaches(const host::GSGlyph& glyph);

/// The name under which the layer is stored in the file: in a UFO the empty text for master layers and their
/// backgrounds, else its name (or id); in every other file its layer id.
std::string storageLayerName(const host::GSLayer& layer, const std::optional<std::filesystem::path>& file);
/// The layer stored under `name`; nothing when none is.
std::shared_ptr<host::GSLayer> layerForStorageName(const host::GSGlyph& glyph, std::string_view name,
                                                   const std::optional<std::filesystem::path>& file);

/// The Font Proofer identifier from the user data, else from the temporary data (moved into the user data when
/// `store` is set); nothing when neither holds text.
std::optional<std::string> fontProoferID(host::GSInstance& instance, bool store);

} // namespace quorvel::core
