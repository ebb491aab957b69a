#pragma once

#include <optional>
#include <string>

#include "host/FontElement.hpp"

namespace quorvel::host {

/// A design axis of a font. Format 3 stores "name", "tag" and "hidden"; format 2 fonts describe their axes in the
/// "Axes" custom parameter ("Name", "Tag"), or have the axes Weight and Width.
class GSAxis final : public FontElement {
public:
    GSAxis(plist::Value dictionary, int formatVersion, std::string axisId)
        : FontElement(std::move(dictionary), formatVersion), axisId_(std::move(axisId)) {}

    /// The axis's identifier within its font (made when the font is read: "a01", "a02", …).
    const std::string& axisId() const { return axisId_; }
    std::optional<std::string> name() const { return textForKey(formatVersion_ >= 3 ? "name" : "Name"); }
    std::optional<std::string> axisTag() const { return textForKey(formatVersion_ >= 3 ? "tag" : "Tag"); }
    /// The registered tag of a well-known axis name, else "XXXX".
    std::string axisTagDefault() const;

private:
    std::string axisId_;
};

} // namespace quorvel::host
