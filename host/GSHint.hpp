#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/LayerElement.hpp"

namespace quorvel::host {

class GSNode;

/// A hint of a layer; corner components are hints of the corner type that name a glyph and the node they sit on
/// ("origin": the path's and the node's index).
class GSHint final : public LayerElement {
public:
    GSHint(plist::Value dictionary, int formatVersion) : LayerElement(std::move(dictionary), formatVersion) {}
    std::shared_ptr<GSHint> copy() const { return std::shared_ptr<GSHint>(new GSHint(*this)); }

    bool isCorner() const;
    std::optional<std::string> name() const { return textForKey("name"); }
    void setName(std::string_view name) { writeText("name", name); }
    /// The node the hint is attached to, looked up in its layer's paths.
    std::shared_ptr<GSNode> originNode() const;
    /// Indexes are what the file stores; nothing to bring up to date.
    void updateIndexes() {}

private:
    GSHint(const GSHint& other) : LayerElement(other) {}
};

} // namespace quorvel::host
