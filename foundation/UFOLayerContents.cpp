/*
 * Turns a JSON array of name pairs into an ordered list and back, and looks entries up by layer
 * name. The list is a plain vector searched from the front, so its order survives a round trip.
 * Decoding stores each pair through setFolder, which is what keeps a layer name from appearing
 * twice; code that writes to definitions directly has to keep that rule itself.
 */
#include "foundation/UFOLayerContents.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "foundation/DecodingError.hpp"
#include "foundation/HashCombine.hpp"

namespace quorvel::UFO {
namespace {

// Names an array position in the path of a DecodingError: the folder of the third pair is reported
// under "Index 2", "Index 1".
std::string indexKey(std::size_t index) {
    return "Index " + std::to_string(index);
}

} // namespace

std::optional<std::string_view> LayerContents::folder(std::string_view layerName) const noexcept {
    const auto found = std::find_if(definitions.begin(), definitions.end(),
                                    [&](const auto& entry) { return entry.first == layerName; });
    if (found == definitions.end()) {
        return std::nullopt;
    }
    // The view points into the stored string, so it must not outlive this object or a change to
    // definitions.
    return found->second;
}

void LayerContents::setFolder(std::string layerName, std::string folderName) {
    const auto found = std::find_if(definitions.begin(), definitions.end(),
                                    [&](const auto& entry) { return entry.first == layerName; });
    if (found != definitions.end()) {
        found->second = std::move(folderName);
    } else {
        definitions.emplace_back(std::move(layerName), std::move(folderName));
    }
}

LayerContents LayerContents::decode(const nlohmann::json& coded) {
    if (!coded.is_array()) {
        throw DecodingError(DecodingError::Kind::typeMismatch, {}, "Expected an array of layers.");
    }
    LayerContents contents;
    contents.definitions.reserve(coded.size());
    for (std::size_t index = 0; index < coded.size(); ++index) {
        const auto& entry = coded[index];
        if (!entry.is_array()) {
            throw DecodingError(DecodingError::Kind::typeMismatch, {indexKey(index)},
                                "Expected an array of a layer name and a folder name.");
        }
        // Checked one position at a time, so a pair that holds only a number reports the wrong
        // type at position 0, not the missing folder at position 1.
        for (std::size_t position = 0; position < 2; ++position) {
            if (position >= entry.size()) {
                throw DecodingError(DecodingError::Kind::valueNotFound, {indexKey(index), indexKey(position)},
                                    "Unkeyed container is at end.");
            }
            if (!entry[position].is_string()) {
                throw DecodingError(DecodingError::Kind::typeMismatch, {indexKey(index), indexKey(position)},
                                    "Expected a text.");
            }
        }
        contents.setFolder(entry[0].get<std::string>(), entry[1].get<std::string>());
    }
    return contents;
}

nlohmann::json LayerContents::encode() const {
    // Starts as an array, not as null, so that no layers encode to [], which decode accepts.
    nlohmann::json coded = nlohmann::json::array();
    for (const auto& [layer, folder] : definitions) {
        coded.push_back(nlohmann::json::array({layer, folder}));
    }
    return coded;
}

void from_json(const nlohmann::json& coded, LayerContents& value) {
    // Decoding finishes before the assignment, so a throw leaves value as it was.
    value = LayerContents::decode(coded);
}
void to_json(nlohmann::json& coded, const LayerContents& value) {
    coded = value.encode();
}

} // namespace quorvel::UFO

std::size_t
std::hash<quorvel::UFO::LayerContents>::operator()(const quorvel::UFO::LayerContents& value) const noexcept {
    // Mixes the pairs in list order, in keeping with operator==, which also tells two orders of
    // the same layers apart.
    std::size_t seed = value.definitions.size();
    for (const auto& [layer, folder] : value.definitions) {
        quorvel::detail::hashCombine(seed, std::hash<std::string>{}(layer));
        quorvel::detail::hashCombine(seed, std::hash<std::string>{}(folder));
    }
    return seed;
}
