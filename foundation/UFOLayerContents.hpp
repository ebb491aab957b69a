#pragma once

// layercontents.plist of a UFO font source: which folder holds the glyphs of which layer, in layer order.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quorvel::UFO {

struct LayerContents {
    /// Layer name and folder name, in the order of the file; each layer name once.
    using Definitions = std::vector<std::pair<std::string, std::string>>;

    Definitions definitions;

    friend bool operator==(const LayerContents&, const LayerContents&) = default;

    /// The folder of a layer.
    std::optional<std::string_view> folder(std::string_view layerName) const noexcept;
    /// Sets the layer's folder; a layer already present keeps its position.
    void setFolder(std::string layerName, std::string folderName);

    /// Reads an array of [layer name, folder name] arrays (texts after the second are not read); a layer
    /// name that comes again keeps its first position and takes the later folder. Throws DecodingError.
    static LayerContents decode(const nlohmann::json& coded);
    nlohmann::json encode() const;
};

void from_json(const nlohmann::json& coded, LayerContents& value);
void to_json(nlohmann::json& coded, const LayerContents& value);

} // namespace quorvel::UFO

template <> struct std::hash<quorvel::UFO::LayerContents> {
    std::size_t operator()(const quorvel::UFO::LayerContents& value) const noexcept;
};
