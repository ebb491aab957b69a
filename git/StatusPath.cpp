/*
 * Answers which path a status row has in each place, based on the rename case held in the variant.
 * head() and workingTree() return nothing where the case stores no separate path for that place,
 * while handle() falls back to the index path.
 */
#include "git/StatusPath.hpp"

namespace quorvel::git {

std::optional<RelativeFilePath> StatusPath::head() const {
    if (const auto* c = as<RenamedXY>()) {
        return c->head;
    }
    if (const auto* c = as<RenamedX>()) {
        return c->head;
    }
    if (const auto* c = as<Common>()) {
        return c->path;
    }
    return std::nullopt;
}

const RelativeFilePath& StatusPath::index() const {
    // The explicit reference return type matters: a deduced one would copy the path and leave
    // index() returning a dangling reference.
    return std::visit(
        [](const auto& c) -> const RelativeFilePath& {
            if constexpr (std::is_same_v<std::decay_t<decltype(c)>, Common>) {
                return c.path;
            } else {
                return c.index;
            }
        },
        value_);
}

std::optional<RelativeFilePath> StatusPath::workingTree() const {
    if (const auto* c = as<RenamedXY>()) {
        return c->workingTree;
    }
    if (const auto* c = as<RenamedY>()) {
        return c->workingTree;
    }
    if (const auto* c = as<Common>()) {
        return c->path;
    }
    return std::nullopt;
}

const RelativeFilePath& StatusPath::handle(StatusArea area) const {
    struct Handle {
        StatusArea area;
        const RelativeFilePath& operator()(const RenamedXY& c) const {
            return area == StatusArea::head ? c.head : area == StatusArea::index ? c.index : c.workingTree;
        }
        const RelativeFilePath& operator()(const RenamedX& c) const {
            // For a rename from a to b, the working tree gives b here, although workingTree()
            // returns none.
            return area == StatusArea::head ? c.head : c.index;
        }
        const RelativeFilePath& operator()(const RenamedY& c) const {
            // HEAD shares the index path in this case, so both areas give c.index.
            return area == StatusArea::workingTree ? c.workingTree : c.index;
        }
        const RelativeFilePath& operator()(const Common& c) const { return c.path; }
    };
    return std::visit(Handle{area}, value_);
}

} // namespace quorvel::git
