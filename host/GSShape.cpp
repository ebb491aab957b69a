#include "host/GSShape.hpp"

#include "host/GSComponent.hpp"
#include "host/GSPath.hpp"

namespace quorvel::host {

std::shared_ptr<GSShape> GSShape::fromPropertyList(const plist::Value& value, int formatVersion) {
    if (!value.isDictionary()) {
        return nullptr;
    }
    const bool isComponent = formatVersion >= 3 ? value.find("ref") != nullptr : value.find("nodes") == nullptr;
    if (isComponent) {
        return std::make_shared<GSComponent>(value, formatVersion);
    }
    return GSPath::make(value, formatVersion);
}

} // namespace quorvel::host
