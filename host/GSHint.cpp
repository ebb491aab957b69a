#include "host/GSHint.hpp"

#include "host/GSLayer.hpp"
#include "host/GSPath.hpp"

namespace quorvel::host {

namespace {
constexpr int cornerTypeFormat2 = 16;
}

bool GSHint::isCorner() const {
    if (formatVersion_ >= 3) {
        auto type = textForKey("type");
        return type && (*type == "Corner" || *type == "corner");
    }
    return numberForKey("type") == cornerTypeFormat2;
}

std::shared_ptr<GSNode> GSHint::originNode() const {
    auto layer = parent();
    auto origin = valueForKey("origin");
    if (!layer || !origin) {
        return nullptr;
    }
    auto indexes = plist::numbers(*origin);
    if (indexes.size() < 2 || indexes[0] < 0 || indexes[1] < 0) {
        return nullptr;
    }
    std::size_t pathIndex = static_cast<std::size_t>(indexes[0]);
    for (const auto& shape : layer->shapes()) {
        auto path = std::dynamic_pointer_cast<GSPath>(shape);
        if (!path) {
            continue;
        }
        if (pathIndex-- == 0) {
            return path->nodeAtIndex(static_cast<std::size_t>(indexes[1]));
        }
    }
    return nullptr;
}

} // namespace quorvel::host
