#include "host/GSShape.hpp"

#include "host/GSComponent.hpp"
#include "host/GSPath.hpp"
#include "host/ObjectMemory.hpp"

namespace quorvel::host {

std::shared_ptr<GSShape> GSShape::fromPropertyList(const plist::Value& value, int formatVersion,
                                                   std::optional<Type> type) {
    // A value that is no dictionary stays in its place as a path without nodes, so that writing the layer keeps it.
    const bool isComponent =
        value.isDictionary() && (type                 ? *type == Type::component
                                 : formatVersion >= 3 ? value.find("ref") != nullptr
                                                      : value.find("name") != nullptr && !value.find("nodes"));
    if (isComponent) {
        return ObjectMemory::make<GSComponent>(value, formatVersion);
    }
    return GSPath::make(value, formatVersion);
}

} // namespace quorvel::host
