/*
 * Reads a layer guide's position and angle from its stored dictionary at each call, with the
 * format version choosing the position's key.
 */
#pragma once

#include <memory>

#include <QPointF>

#include "host/FormatConversion.hpp"
#include "host/LayerElement.hpp"

namespace quorvel::host {

/// A guide line of a layer ("pos" in format 3, "position" in format 2, and "angle" in degrees).
class GSGuide final : public LayerElement {
public:
    GSGuide(plist::Value dictionary, int formatVersion) : LayerElement(std::move(dictionary), formatVersion) {}
    std::shared_ptr<GSGuide> copy() const { return std::shared_ptr<GSGuide>(new GSGuide(*this)); }

    QPointF position() const {
        // A missing or unreadable position gives the origin, (0, 0).
        auto value = valueForKey(formatVersion_ >= 3 ? "pos" : "position");
        auto point = value ? plist::point(*value) : std::nullopt;
        return point ? QPointF(point->first, point->second) : QPointF();
    }
    double angle() const { return numberForKey("angle").value_or(0); }

    void adoptFormatVersion(int formatVersion) override {
        // The conversion needs the version the dictionary is still in, so formatVersion_ changes
        // only afterwards; swapped, it would convert from the new version to itself.
        dict_ = formats::guide(dict_, formatVersion_, formatVersion);
        formatVersion_ = formatVersion;
    }

private:
    GSGuide(const GSGuide& other) : LayerElement(other) {}
};

} // namespace quorvel::host
