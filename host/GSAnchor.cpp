/*
 * Reads and writes an anchor's values directly in its property-list dictionary; nothing is cached
 * here, so a getter sees what the last setter stored. The format version picks the position key on
 * every access.
 */
#include "host/GSAnchor.hpp"

#include "host/ObjectMemory.hpp"

namespace quorvel::host {

GSAnchor::GSAnchor(std::string_view name, QPointF position, int formatVersion)
    : LayerElement(plist::makeDictionary(), formatVersion) {
    plist::setValueForKey(dict_, "name", plist::makeString(name));
    // Format 2 writes its position even at the origin, format 3 leaves it out there. position()
    // answers (0, 0) for a missing key, so both read back the same.
    if (formatVersion < 3 || !position.isNull()) {
        plist::setValueForKey(dict_, formatVersion >= 3 ? "pos" : "position",
                              plist::makePoint(position.x(), position.y(), formatVersion));
    }
}

std::shared_ptr<GSAnchor> GSAnchor::fromPropertyList(const plist::Value& value, int formatVersion) {
    return ObjectMemory::make<GSAnchor>(value, formatVersion);
}

QPointF GSAnchor::position() const {
    auto value = valueForKey(formatVersion_ >= 3 ? "pos" : "position");
    auto point = value ? plist::point(*value) : std::nullopt;
    return point ? QPointF(point->first, point->second) : QPointF();
}

void GSAnchor::setPosition(QPointF position) {
    // QPointF compares approximately, so a move no larger than rounding noise writes nothing.
    if (position == this->position()) {
        return;
    }
    if (formatVersion_ >= 3) {
        writeKey("pos",
                 position.isNull() ? std::nullopt : std::optional(plist::makePoint(position.x(), position.y(), 3)));
    } else {
        writeKey("position", plist::makePoint(position.x(), position.y(), 2));
    }
}

int GSAnchor::orientation() const {
    auto text = textForKey("orientation");
    if (text == "center") {
        return center;
    }
    if (text == "right") {
        return right;
    }
    // A missing or unknown text reads as left, which matches setOrientation giving no text for
    // left or an unknown number.
    return left;
}

void GSAnchor::setOrientation(int orientation) {
    writeText("orientation", orientation == center  ? std::optional<std::string_view>("center")
                             : orientation == right ? std::optional<std::string_view>("right")
                                                    : std::nullopt);
}

} // namespace quorvel::host
